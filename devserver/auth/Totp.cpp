/*
 * Computes six-digit one-time codes from a shared secret and the time, and checks the codes people
 * enter. stepAt turns a time into a step number, code turns secret and step into digits, and
 * matchingStep compares the input with the codes around now.
 */
#include "auth/Totp.h"

#include <QByteArray>
#include <QMessageAuthenticationCode>

namespace quorvel::devserver::totp {

std::int64_t stepAt(TimePoint t)
{
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count() / period;
}

std::string code(std::string_view secret, std::int64_t step)
{
    // The step goes in as eight bytes, highest first, so the loop fills from the end: step 258
    // ends in the bytes 1, 2.
    QByteArray counter(8, '\0');
    for (int i = 7; i >= 0; --i) {
        counter[i] = static_cast<char>(step & 0xff);
        step >>= 8;
    }
    const QByteArray mac = QMessageAuthenticationCode::hash(
        counter, QByteArray(secret.data(), static_cast<qsizetype>(secret.size())), QCryptographicHash::Sha1);
    // The low four bits of the last of the 20 bytes pick an offset from 0 to 15, so the four bytes
    // read below end at index 18 at the latest.
    const int offset = mac[19] & 0x0f;
    const std::uint32_t binary =
        (static_cast<std::uint32_t>(mac[offset] & 0x7f) << 24) |
        (static_cast<std::uint32_t>(static_cast<unsigned char>(mac[offset + 1])) << 16) |
        (static_cast<std::uint32_t>(static_cast<unsigned char>(mac[offset + 2])) << 8) |
        static_cast<std::uint32_t>(static_cast<unsigned char>(mac[offset + 3]));
    std::string digits = std::to_string(binary % 1'000'000);
    // Leading zeros are part of the code: 1234 becomes "001234".
    return std::string(6 - digits.size(), '0') + digits;
}

std::optional<std::int64_t> matchingStep(std::string_view secret, std::string_view given, TimePoint now)
{
    if (given.size() != 6 || given.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const std::int64_t current = stepAt(now);
    // One step either way allows for clock drift: at 95 seconds the current step is 3, and the
    // codes for 2, 3 and 4 match.
    for (std::int64_t step : {current - 1, current, current + 1})
        if (code(secret, step) == given)
            return step;
    return std::nullopt;
}

std::string otpauthUri(std::string_view username, std::string_view secret)
{
    // Algorithm, digits and period restate what code() and stepAt() use and must change with them.
    return "otpauth://totp/Veltrin:" + std::string(username) + "?secret=" + base32(secret) +
           "&issuer=Veltrin&algorithm=SHA1&digits=6&period=30";
}

std::string base32(std::string_view bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char byte : bytes) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            out += alphabet[(buffer >> (bits - 5)) & 0x1f];
            bits -= 5;
        }
    }
    // Leftover bits are filled with zeros on the right: the single byte 0xff gives 31 and then 28,
    // so "74".
    if (bits > 0)
        out += alphabet[(buffer << (5 - bits)) & 0x1f];
    return out;
}

} // namespace quorvel::devserver::totp
