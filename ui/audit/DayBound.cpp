#include "ui/audit/DayBound.h"

#include <QRegularExpression>

namespace quorvel::ui {

std::optional<QDateTime> parseDay(const QString &text, bool endOfDay, const QTimeZone &zone)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date = QDate(match.captured(1).toInt(), 1, 1)
                           .addMonths(match.captured(2).toInt() - 1)
                           .addDays(match.captured(3).toInt() - 1);
    if (!date.isValid())
        return std::nullopt;
    QDateTime start(date, QTime(0, 0), zone);
    if (!start.isValid()) {
        // Midnight falls in a gap (the clocks jump forward at midnight there): the day starts
        // at the jump, which is midnight at the offset in force the day before.
        const QDateTime naive(date, QTime(0, 0), Qt::UTC);
        start = naive.addSecs(-zone.offsetFromUtc(naive.addDays(-1)));
    }
    if (endOfDay)
        start = start.addSecs(86'400);
    return start.toUTC();
}

QString dayOfBound(const QDateTime &bound, bool endOfDay, const QTimeZone &zone)
{
    const QDateTime start = endOfDay ? bound.addSecs(-86'400) : bound;
    return start.toTimeZone(zone).date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace quorvel::ui
