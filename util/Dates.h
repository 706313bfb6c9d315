#pragma once

#include <QDateTime>
#include <QString>

#include <google/protobuf/timestamp.pb.h>

namespace quorvel {

// `dateTime` in the machine's local time zone, as "5 Mar 2027 09:07" (English month
// names whatever the system's language).
QString fmtDateTime(const QDateTime &dateTime);

// A protocol instant as fmtDateTime does; `none` when it is absent (seconds and
// nanos both zero).
QString fmtTs(const google::protobuf::Timestamp &timestamp, const QString &none = QStringLiteral("never"));

} // namespace quorvel
