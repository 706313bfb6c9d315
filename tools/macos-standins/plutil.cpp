// Stand-in for the platform's property list tool where it does not exist: reads one
// top-level key of an XML property list, as the installer asks for it.
//   plutil -extract KEY raw -o - PLIST
#include <QFile>
#include <QXmlStreamReader>

#include <iostream>
#include <string>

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
    int depth = 0; // of <dict> elements
    bool matched = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == u"dict")
            --depth;
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"dict") {
            ++depth;
            continue;
        }
        if (depth != 1)
            continue;
        if (xml.name() == u"key") {
            matched = xml.readElementText() == key;
            continue;
        }
        if (!matched)
            continue;
        if (xml.name() == u"string" || xml.name() == u"integer" || xml.name() == u"real") {
            std::cout << xml.readElementText().toStdString() << '\n';
            return 0;
        }
        if (xml.name() == u"true" || xml.name() == u"false") {
            std::cout << xml.name().toString().toStdString() << '\n';
            return 0;
        }
        break;
    }
    if (xml.hasError())
        std::cerr << argv[6] << ": " << xml.errorString().toStdString() << '\n';
    else
        std::cerr << "No value at that key path or invalid key path: " << argv[2] << '\n';
    return 1;
}
