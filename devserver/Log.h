// One line at a time on stderr. Never given a password, token, code or secret.
#pragma once

#include <string_view>

namespace quorvel::devserver {

void logLine(std::string_view line);

} // namespace quorvel::devserver
