/*
 * Converts between clock instants and protobuf Timestamps and writes them as UTC text. Both text
 * forms go through one strftime call, which knows whole seconds only, so formatRfc3339 appends the
 * milliseconds itself.
 */
#include "model/Time.h"

#include <cstdio>
#include <ctime>

namespace quorvel::devserver {

google::protobuf::Timestamp toTimestamp(TimePoint t)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    google::protobuf::Timestamp ts;
    // 1,500,000,000 ns splits into 1 second and 500,000,000 nanos.
    ts.set_seconds(ns / 1'000'000'000);
    ts.set_nanos(static_cast<int>(ns % 1'000'000'000));
    return ts;
}

TimePoint fromTimestamp(const google::protobuf::Timestamp &ts)
{
    return TimePoint(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(ts.seconds()) +
                                                                 std::chrono::nanoseconds(ts.nanos())));
}

bool isSet(const google::protobuf::Timestamp &ts)
{
    return ts.seconds() != 0 || ts.nanos() != 0;
}

std::string formatUtc(TimePoint t)
{
    return formatUtc(t, "%Y-%m-%d %H:%M UTC");
}

std::string formatUtc(TimePoint t, const char *pattern)
{
    const std::time_t secs = Clock::to_time_t(t);
    std::tm utc{};
    gmtime_r(&secs, &utc);
    // A result, with its terminator, has to fit these 64 bytes; strftime leaves the contents
    // unspecified otherwise.
    char text[64];
    std::strftime(text, sizeof text, pattern, &utc);
    return text;
}

std::string formatRfc3339(const google::protobuf::Timestamp &ts)
{
    if (!isSet(ts))
        return {};
    char millis[8];
    // Cuts rather than rounds: 123,999,999 nanos become ".123Z".
    std::snprintf(millis, sizeof millis, ".%03dZ", ts.nanos() / 1'000'000);
    return formatUtc(fromTimestamp(ts), "%Y-%m-%dT%H:%M:%S") + millis;
}

} // namespace quorvel::devserver
