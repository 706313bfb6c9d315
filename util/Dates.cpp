#include "util/Dates.h"

#include <QLocale>

namespace quorvel {

namespace {

// Made on first use and shared: the locale's data is looked up once.
struct DateTimeFormatter {
    QLocale locale{QLocale::English, QLocale::UnitedStates};
    // "yyyy" is the full year: Qt reads a single "y" as a literal letter.
    QString pattern = QStringLiteral("d MMM yyyy HH:mm");

    QString format(const QDateTime &dateTime) const { return locale.toString(dateTime, pattern); }
};

const DateTimeFormatter &formatter()
{
    static const DateTimeFormatter shared;
    return shared;
}

} // namespace

QString fmtDateTime(const QDateTime &dateTime)
{
    return formatter().format(dateTime.toLocalTime());
}

QString fmtTs(const google::protobuf::Timestamp &timestamp, const QString &none)
{
    if (timestamp.seconds() == 0 && timestamp.nanos() == 0)
        return none;
    const qint64 ms = timestamp.seconds() * 1000 + timestamp.nanos() / 1'000'000;
    return fmtDateTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
}

} // namespace quorvel
