/*
 * Makes random secrets from the system generator and turns secrets into SHA-256 digests. Tokens
 * and one-time passwords are returned as text, while salts and password digests stay raw bytes.
 * hashPassword draws a new salt and stores it beside the digest, and passwordMatches repeats the
 * same calculation with that salt.
 */
#include "auth/Secrets.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace quorvel::devserver {

namespace {

QByteArray bytesOf(std::string_view s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Salt first, then password: changing the order would make stored digests stop matching.
std::string digestOf(std::string_view salt, std::string_view password)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(bytesOf(salt));
    hash.addData(bytesOf(password));
    return hash.result().toStdString();
}

} // namespace

std::string randomBytes(std::size_t count)
{
    std::string out(count, '\0');
    auto *generator = QRandomGenerator::system();
    for (auto &c : out)
        c = static_cast<char>(generator->bounded(256));
    return out;
}

std::string newToken()
{
    return bytesOf(randomBytes(32))
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

std::string sha256Hex(std::string_view data)
{
    return QCryptographicHash::hash(bytesOf(data), QCryptographicHash::Sha256).toHex().toStdString();
}

std::string newOneTimePassword()
{
    // Leaves out i, l, o, I, O, 0 and 1, which are easily misread.
    static constexpr std::string_view alphabet = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    auto *generator = QRandomGenerator::system();
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i > 0 && i % 4 == 0)
            out += '-';
        out += alphabet[generator->bounded(static_cast<quint32>(alphabet.size()))];
    }
    return out;
}

PasswordHash hashPassword(std::string_view password)
{
    PasswordHash hash{randomBytes(16), {}};
    hash.digest = digestOf(hash.salt, password);
    return hash;
}

bool passwordMatches(const PasswordHash &hash, std::string_view password)
{
    // A record without a digest matches no password, not even an empty one.
    if (hash.digest.empty())
        return false;
    const std::string candidate = digestOf(hash.salt, password);
    // The loop does not stop at the first difference, so the time taken does not show where the
    // digests part. The stored digest must be 32 bytes long, like the candidate.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < candidate.size(); ++i)
        diff |= static_cast<unsigned char>(candidate[i] ^ hash.digest[i]);
    return diff == 0;
}

} // namespace quorvel::devserver
