// Random secrets and digests: tokens, one-time passwords, password hashes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::devserver {

std::string randomBytes(std::size_t count);
// 32 random bytes, base64url without padding.
std::string newToken();
std::string sha256Hex(std::string_view data);
// Four groups of four unambiguous letters and digits, e.g. "k7Qm-2xRt-...".
std::string newOneTimePassword();

// Salted digest of a password; the password itself is not kept.
struct PasswordHash {
    std::string salt;
    std::string digest;
};

PasswordHash hashPassword(std::string_view password);
bool passwordMatches(const PasswordHash &hash, std::string_view password);

} // namespace quorvel::devserver
