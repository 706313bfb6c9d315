// Stand-in for the platform's property list tool where it does not exist: reads one
// key of an XML property list's top-level dictionary, as the installer asks for it.
//   plutil -extract KEY raw -o - PLIST
#include <QFile>
#include <QXmlStreamReader>

#include <iostream>
#include <optional>
#include <string>

namespace {

// The value of `key` among the children of the <dict> the reader stands on, or none.
// Nested dictionaries and arrays are skipped whole: only their own keys are in them.
std::optional<QString> topLevelValue(QXmlStreamReader &xml, const QString &key)
{
    bool matched = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"key") {
            matched = xml.readElementText() == key;
            continue;
        }
        if (!matched) {
            xml.skipCurrentElement();
            continue;
        }
        if (xml.name() == u"string" || xml.name() == u"integer" || xml.name() == u"real")
            return xml.readElementText();
        if (xml.name() == u"true" || xml.name() == u"false")
            return xml.name().toString();
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 7 || std::string(argv[1]) != "-extract" || std::string(argv[3]) != "raw" ||
        std::string(argv[4]) != "-o" || std::string(argv[5]) != "-") {
        std::cerr << "usage: plutil -extract KEY raw -o - PLIST\n";
        return 2;
    }
    const QString key = QString::fromUtf8(argv[2]);
    QFile file(QString::fromLocal8Bit(argv[6]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::cerr << argv[6] << ": " << file.errorString().toStdString() << '\n';
        return 1;
    }
    QXmlStreamReader xml(&file);
    std::optional<QString> value;
    // <plist> holds one value; only a dictionary there has keys.
    if (xml.readNextStartElement() && xml.name() == u"plist" && xml.readNextStartElement() &&
        xml.name() == u"dict")
        value = topLevelValue(xml, key);
    if (value) {
        std::cout << value->toStdString() << '\n';
        return 0;
    }
    if (xml.hasError())
        std::cerr << argv[6] << ": " << xml.errorString().toStdString() << '\n';
    else
        std::cerr << "No value at that key path or invalid key path: " << argv[2] << '\n';
    return 1;
}
