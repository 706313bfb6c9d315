// The people a new server starts with. Names, roles and states are fixed;
// passwords and authenticator secrets are new on every run.
#pragma once

#include "model/Directory.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::devserver {

struct SeedChoice {
    enum class Kind { Demo, Empty, Large };
    Kind kind = Kind::Demo;
    int count = 0;              // people for Large
    int auditEntries = 100'000; // bulk audit entries for Large
    std::string text;
};

// "demo", "empty", "large:N" (N people from 1 to 1,000,000, with 100,000 audit
// entries) or "large:N:A" (A audit entries, from 1 to 10,000,000).
std::optional<SeedChoice> parseSeed(std::string_view text);
void seedDirectory(Directory &directory, const SeedChoice &choice);

} // namespace quorvel::devserver
