/*
 * Turns one reply's metadata into the build numbers and the refusal it carries. fromMetadata looks
 * up the keys and hands their values to small parsers, which yield nothing for text they cannot
 * read. A malformed build number therefore leaves its own field empty without disturbing the
 * others.
 */
#include "api/ServerSignals.h"

#include <QLatin1StringView>

namespace quorvel::api {

namespace {

// A build number: decimal digits only, within int.
std::optional<int> buildNumber(QByteArrayView text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const char c : text) {
        // toInt alone would also accept a sign, so "-57" is turned away here.
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    bool ok = false;
    const int value = text.toByteArray().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<int> latestBuildFrom(const QByteArray &value)
{
    const QByteArray text = value.trimmed();
    const qsizetype plus = text.lastIndexOf('+');
    // -1 means there is no plus sign and 0 means nothing stands before it; both give none. In
    // "1.4.0+57" the plus is at 5, and "57" becomes 57.
    if (plus <= 0)
        return std::nullopt;
    return buildNumber(QByteArrayView(text).sliced(plus + 1));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// gRPC's message encoding: "%" and two hex digits per escaped byte.
std::optional<QByteArray> percentDecoded(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.append(text[i]);
            continue;
        }
        // Both digits must exist: "%4" has size 2 and fails at i = 0, while "%41" yields 4 * 16 +
        // 1 = 65, the letter A.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexDigit(text[i + 1]);
        const int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.append(char(high * 16 + low));
        i += 2;
    }
    return out;
}

} // namespace

std::optional<QString> ServerSignals::refusalFrom(const QByteArray &grpcMessage)
{
    static constexpr QLatin1StringView marker("app-update-required:");
    // If an escape is malformed, the message is read undecoded, so plain text with a stray percent
    // sign can still match the marker.
    const QString text = QString::fromUtf8(percentDecoded(grpcMessage).value_or(grpcMessage));
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    if (!QStringView(text).sliced(start).startsWith(marker))
        return std::nullopt;
    // An empty string here still counts as a refusal, one without text.
    return text.sliced(start + marker.size()).trimmed();
}

ServerSignals ServerSignals::fromMetadata(const MetadataMap &metadata)
{
    ServerSignals result;
    if (const auto latest = metadata.constFind("x-veltrin-app-latest"); latest != metadata.cend())
        result.latestBuild = latestBuildFrom(latest.value());
    if (const auto minimum = metadata.constFind("x-veltrin-app-minimum"); minimum != metadata.cend())
        result.minimumBuild = buildNumber(minimum.value().trimmed());
    if (metadata.value("grpc-status") == "9")
        result.refusal = refusalFrom(metadata.value("grpc-message"));
    return result;
}

} // namespace quorvel::api
