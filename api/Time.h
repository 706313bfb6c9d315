#pragma once

#include <QDateTime>

#include <optional>

#include <google/protobuf/timestamp.pb.h>

namespace quorvel::api {

// A date-time as a protocol Timestamp (UTC).
google::protobuf::Timestamp tsOf(const QDateTime &dateTime);

// A protocol Timestamp as a UTC date-time; none when seconds and nanos are both
// zero. Sub-millisecond precision is dropped (truncating).
std::optional<QDateTime> instant(const google::protobuf::Timestamp &timestamp);

} // namespace quorvel::api
