/*
 * Decides whether a chosen password is acceptable and gives the sentence to show when it is not.
 * The checks run in a fixed order: length, the list of common passwords, the user name, then the
 * current password. The first one that fails decides the answer.
 */
#include "auth/PasswordPolicy.h"

#include "model/Rules.h"

#include <QString>

#include <array>

namespace quorvel::devserver {

namespace {

// Only passwords long enough to pass the length rule need to be listed.
constexpr std::array commonPasswords = {
    "123456789012",
    "1234567890123",
    "12345678901234",
    "123456789101",
    "111111111111",
    "000000000000",
    "123123123123",
    "1q2w3e4r5t6y",
    "1qaz2wsx3edc",
    "qwertyuiop12",
    "qwerty123456",
    "qwertyuiopasdf",
    "qwertyuiopasdfgh",
    "asdfghjkl123",
    "zxcvbnm12345",
    "password1234",
    "password12345",
    "password123456",
    "passwordpassword",
    "password123!",
    "passw0rd1234",
    "p@ssw0rd1234",
    "iloveyou1234",
    "letmein12345",
    "welcome12345",
    "welcome123456",
    "changeme1234",
    "changeme12345",
    "administrator",
    "administrator1",
    "admin1234567",
    "adminadmin123",
    "sunshine1234",
    "football1234",
    "baseball1234",
    "princess1234",
    "monkey123456",
    "dragon123456",
    "trustno1trustno1",
    "superman1234",
    "starwars1234",
    "abcdefghijkl",
    "abcdefgh1234",
    "abc123abc123",
    "mypassword123",
    "secretpassword",
    "correcthorsebatterystaple",
    "winter2024!!",
    "summer2024!!",
    "spring2025!!",
    "autumn2025!!",
    "veltrin12345",
    "quorvel12345",
};

} // namespace

std::string passwordRefusal(std::string_view password, std::string_view username, std::string_view current)
{
    const QString text = QString::fromUtf8(password.data(), static_cast<qsizetype>(password.size()));
    // QString counts UTF-16 units, not bytes, so "é" adds one to the length although it takes two
    // bytes in UTF-8.
    if (text.size() < rules::minPasswordLength || text.size() > rules::maxPasswordLength)
        return "Choose a password of 12 to 128 characters.";
    // Folding makes the next two checks ignore case: "Password1234" becomes "password1234" and is
    // refused. Entries in the list must therefore be lower case, or they would match nothing.
    const QString folded = text.toCaseFolded();
    for (const char *common : commonPasswords)
        if (folded == QString::fromLatin1(common))
            return "That password is too common. Choose one that others are unlikely to use.";
    // Any string contains the empty one, so without this test an empty user name would refuse
    // every password.
    if (!username.empty() &&
        folded.contains(
            QString::fromUtf8(username.data(), static_cast<qsizetype>(username.size())).toCaseFolded()))
        return "The password cannot contain your user name.";
    if (password == current)
        return "Choose a new password, not the one you were given or use now.";
    return {};
}

} // namespace quorvel::devserver
