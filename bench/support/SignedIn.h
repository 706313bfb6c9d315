#pragma once

#include "bench/support/Stats.h"
#include "tests/widget/app/ConsoleHarness.h"

namespace quorvel::bench {

// Launches `console` against `server` and signs in as the seed's first admin; false when
// the sign-in has not finished within `timeoutMs`.
inline bool launchSignedIn(test::ConsoleHarness &console, test::DevServer &server, int timeoutMs = 30000)
{
    console.launch();
    console.signIn(server, QStringLiteral("admin"));
    return runUntil([&] { return console.signedIn(); }, timeoutMs);
}

} // namespace quorvel::bench
