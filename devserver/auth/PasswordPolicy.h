// Which passwords a person may choose.
#pragma once

#include <string>
#include <string_view>

namespace quorvel::devserver {

// The sentence refusing `password` for `username`, or "" when it is acceptable.
// `current` is the password the person has now (the one they were given, at a
// first sign-in).
std::string passwordRefusal(std::string_view password, std::string_view username, std::string_view current);

} // namespace quorvel::devserver
