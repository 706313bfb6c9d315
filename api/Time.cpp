/*
 * Converts between Qt date-times and protobuf Timestamps by way of whole milliseconds since the
 * epoch.
 */
#include "api/Time.h"

#include <google/protobuf/util/time_util.h>

namespace quorvel::api {

google::protobuf::Timestamp tsOf(const QDateTime &dateTime)
{
    return google::protobuf::util::TimeUtil::MillisecondsToTimestamp(dateTime.toUTC().toMSecsSinceEpoch());
}

std::optional<QDateTime> instant(const google::protobuf::Timestamp &timestamp)
{
    // The epoch itself, sent through tsOf, therefore reads back as none.
    if (timestamp.seconds() == 0 && timestamp.nanos() == 0)
        return std::nullopt;
    // Seconds 2 with nanos 345'999'999 give 2345 ms.
    const qint64 ms = timestamp.seconds() * 1000 + timestamp.nanos() / 1'000'000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

} // namespace quorvel::api
