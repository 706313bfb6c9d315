// The server's own rules: limits and lifetimes the protocol leaves to the server.
#pragma once

#include <chrono>
#include <cstddef>

namespace quorvel::devserver::rules {

using namespace std::chrono_literals;

inline constexpr auto sessionIdle = 30min;
inline constexpr auto sessionLifetime = 12h;
// A first sign-in is meant to be finished in one sitting.
inline constexpr auto restrictedSessionIdle = 15min;
inline constexpr auto restrictedSessionLifetime = 1h;

inline constexpr int failuresBeforeLock = 5;
inline constexpr auto lockDuration = 15min;

inline constexpr auto enrolmentOfferLifetime = 10min;
inline constexpr auto approvalLifetime = 72h;

inline constexpr int maxPeoplePage = 200;
inline constexpr int maxRequestsPage = 200;
inline constexpr int maxAuditPage = 100;
inline constexpr std::size_t maxExportChunk = 64 * 1024;
inline constexpr int minPasswordLength = 12;
inline constexpr int maxPasswordLength = 128;
inline constexpr int maxDisplayName = 80;
inline constexpr int maxNote = 1000;
inline constexpr long long whoAmICacheSeconds = 60;

inline constexpr char serverVersion[] = "1.0.0-dev";

inline constexpr char consoleApp[] = "quorvel";
inline constexpr char adminRole[] = "identity-admin";
inline constexpr char auditorRole[] = "identity-auditor";

} // namespace quorvel::devserver::rules
