/*
 * Writes one line per call to stderr with the UTC time, under a mutex so that threads do not mix
 * their lines.
 */
#include "Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace quorvel::devserver {

void logLine(std::string_view line)
{
    static std::mutex mutex;
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char when[32];
    std::strftime(when, sizeof when, "%H:%M:%S", &utc);
    std::scoped_lock lock(mutex);
    // A string_view need not end in a null byte, so its length goes along.
    std::fprintf(stderr, "devserver %s  %.*s\n", when, static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
}

} // namespace quorvel::devserver
