#include "model/Time.h"

#include <ctime>

namespace quorvel::devserver {

google::protobuf::Timestamp toTimestamp(TimePoint t)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    google::protobuf::Timestamp ts;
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
    const std::time_t secs = Clock::to_time_t(t);
    std::tm utc{};
    gmtime_r(&secs, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
    return text;
}

} // namespace quorvel::devserver
