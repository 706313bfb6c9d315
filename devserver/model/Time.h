// Instants inside the directory, and their protocol form.
#pragma once

#include <google/protobuf/timestamp.pb.h>

#include <chrono>
#include <functional>
#include <string>

namespace quorvel::devserver {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;
using Seconds = std::chrono::seconds;
using NowFunction = std::function<TimePoint()>;

google::protobuf::Timestamp toTimestamp(TimePoint t);
// An unset or zero Timestamp is no instant at all: the epoch.
TimePoint fromTimestamp(const google::protobuf::Timestamp &ts);
bool isSet(const google::protobuf::Timestamp &ts);
// "2026-12-16 09:30 UTC", for messages.
std::string formatUtc(TimePoint t);
// "2026-12-16T09:30:00.123Z"; "" for an unset Timestamp.
std::string formatRfc3339(const google::protobuf::Timestamp &ts);
// strftime of the instant in UTC.
std::string formatUtc(TimePoint t, const char *pattern);

} // namespace quorvel::devserver
