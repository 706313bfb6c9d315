#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace quorvel::ui {

inline const QString dayFormatMessage =
    QStringLiteral("Type dates as year-month-day, for example 2026-11-19.");

// A typed day "YYYY-MM-DD" (spaces around it allowed) as a time bound in UTC: the local
// midnight that starts the day in `zone`, or for the end of a range 86,400 seconds after
// it, also on a day when the clocks change. A month or day beyond its range rolls over
// (2026-02-30 is 2 March). None when the text is not such a day; dayFormatMessage says why.
std::optional<QDateTime> parseDay(const QString &text, bool endOfDay,
                                  const QTimeZone &zone = QTimeZone::systemTimeZone());

// The day a bound made by parseDay stands for, as it is typed: "YYYY-MM-DD".
QString dayOfBound(const QDateTime &bound, bool endOfDay,
                   const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace quorvel::ui
