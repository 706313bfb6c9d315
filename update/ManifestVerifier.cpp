/*
 * Turns fetched bytes into a Manifest through a fixed chain of checks: envelope shape, key lookup,
 * base64 decoding, the detached Ed25519 signature, then the payload's own shape. The payload
 * travels as a base64 string inside the envelope, so the signature covers its exact decoded bytes
 * and no JSON re-serialisation takes part. A check that fails in verify() goes through refuse(),
 * whose exception ends the call, so later lines rely on what earlier ones established.
 */
#include "update/ManifestVerifier.h"

#include "quorvel/BuildConfig.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <limits>

namespace quorvel::update {

using nlohmann::json;

namespace {

// Because it is [[noreturn]], callers may dereference an optional or an iterator right after a
// refusing check, and parse() needs no return after its catch.
[[noreturn]] void refuse(const QString &message)
{
    throw ManifestException(message);
}

// Compares as a double, so 1 and 1.0 both pass. A missing key, the string "1" or true gives false
// without a json exception, since get() runs only on a number.
bool isOne(const json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_number() && found->get<double>() == 1.0;
}

json parse(const QByteArray &bytes, const QString &notJson)
{
    // Strict UTF-8 is the parser's own check: invalid sequences throw as well.
    try {
        return json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const json::exception &) {
        refuse(notJson);
    }
}

} // namespace

std::optional<QByteArray> decodeStrictBase64(const QByteArray &text)
{
    // sodium_init() returns 1 when the library is already initialised, so repeated calls are fine
    // and only a negative result is a failure.
    if (sodium_init() < 0)
        return std::nullopt;
    // Four characters carry three bytes: the 44 characters of a 32-byte key reserve 44 / 4 * 3 + 3
    // = 36 bytes. The extra 3 cover what the integer division drops.
    QByteArray bytes(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    size_t length = 0;
    const char *end = nullptr;
    // With no characters to ignore, decoding stops at the first foreign one. Because `end` is
    // passed, the call can still succeed there, so only the comparison with the end of the text
    // rejects leftovers.
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(bytes.data()), size_t(bytes.size()),
                          text.constData(), size_t(text.size()), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.constData() + text.size())
        return std::nullopt;
    // The buffer was sized by an upper bound; verify() compares the result's size with exact key
    // and signature lengths.
    bytes.truncate(qsizetype(length));
    return bytes;
}

ManifestVerifier::ManifestVerifier()
    : ManifestVerifier({{QStringLiteral("apps-1"), QString::fromLatin1(build::manifestKeyApps1)}})
{
}

ManifestVerifier::ManifestVerifier(TrustedKeys trustedKeys) : m_trustedKeys(std::move(trustedKeys))
{
}

Manifest ManifestVerifier::verify(const QByteArray &text) const
{
    const json envelope = parse(text, QStringLiteral("The update manifest is not valid JSON."));
    if (!envelope.is_object())
        refuse(QStringLiteral("The update manifest is not an object."));
    if (!isOne(envelope, "schema"))
        refuse(QStringLiteral("The update manifest has an unknown schema."));
    // operator[] on a const json needs the key to exist, so contains() is asked first. The string
    // test lets the get<std::string>() calls below run without a type error.
    for (const char *key : {"key_id", "payload", "sig"})
        if (!envelope.contains(key) || !envelope[key].is_string())
            refuse(QStringLiteral("The update manifest is incomplete."));

    const QString keyId = QString::fromStdString(envelope["key_id"].get<std::string>());
    const auto trusted = m_trustedKeys.constFind(keyId);
    if (trusted == m_trustedKeys.constEnd())
        refuse(QStringLiteral("The update manifest is signed with an unknown key (%1).").arg(keyId));
    // Tested before decoding, because the placeholder's underscores are outside the standard
    // alphabet and would otherwise be reported as bad base64.
    if (*trusted == placeholderKey)
        refuse(
            QStringLiteral("The update signing key is not configured in this build; updates are refused."));

    // Each decoding runs only if the one before succeeded, so a present `payload` means that key
    // and signature are present too and one test covers all three.
    const auto key = decodeStrictBase64(trusted->toLatin1());
    const auto signature =
        key ? decodeStrictBase64(QByteArray::fromStdString(envelope["sig"].get<std::string>()))
            : std::nullopt;
    const auto payload =
        signature ? decodeStrictBase64(QByteArray::fromStdString(envelope["payload"].get<std::string>()))
                  : std::nullopt;
    if (!payload)
        refuse(QStringLiteral("The update manifest is not valid base64."));
    // Both lengths must be settled before the signature call, which takes bare pointers and reads
    // a fixed 32 bytes of key and 64 of signature.
    if (key->size() != crypto_sign_PUBLICKEYBYTES)
        refuse(QStringLiteral("The trusted key %1 is not 32 bytes.").arg(keyId));
    if (signature->size() != crypto_sign_BYTES)
        refuse(QStringLiteral("The update signature has the wrong length."));
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature->constData()),
                                    reinterpret_cast<const unsigned char *>(payload->constData()),
                                    size_t(payload->size()),
                                    reinterpret_cast<const unsigned char *>(key->constData())) != 0)
        refuse(QStringLiteral("The update manifest signature is wrong; it was not trusted."));

    const json body = parse(*payload, QStringLiteral("The update payload is not valid JSON."));
    if (!body.is_object())
        refuse(QStringLiteral("The update payload is not an object."));
    if (!isOne(body, "schema"))
        refuse(QStringLiteral("The update payload has an unknown schema."));
    const auto seq = body.find("seq");
    const auto apps = body.find("apps");
    if (seq == body.end() || !seq->is_number_integer() || apps == body.end() || !apps->is_object())
        refuse(QStringLiteral("The update payload is incomplete."));
    // A number such as 9223372036854775808 is held as unsigned and would turn negative in the
    // conversion below, so it is refused first.
    if (seq->is_number_unsigned() &&
        seq->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        refuse(QStringLiteral("The update payload is incomplete."));
    return Manifest(seq->get<std::int64_t>(), *apps);
}

} // namespace quorvel::update
