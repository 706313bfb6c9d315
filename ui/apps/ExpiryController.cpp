#include "ui/apps/ExpiryController.h"

#include "kit/VeltrinTextField.h"

#include <QRegularExpression>

namespace quorvel::ui {

const VeltrinOptions<QString> &ExpiryController::choices()
{
    static const VeltrinOptions<QString> all{
        {QStringLiteral("none"), QStringLiteral("No expiry")},
        {QStringLiteral("7"), QStringLiteral("7 days")},
        {QStringLiteral("30"), QStringLiteral("30 days")},
        {QStringLiteral("90"), QStringLiteral("90 days")},
        {QStringLiteral("365"), QStringLiteral("1 year")},
        {QStringLiteral("date"), QStringLiteral("On a date")},
    };
    return all;
}

ExpiryController::ExpiryController(QString mode, QTimeZone zone, QObject *parent)
    : QObject(parent), m_mode(std::move(mode)), m_zone(std::move(zone)),
      m_date(new VeltrinTextController({}, this))
{
}

void ExpiryController::setMode(const QString &mode)
{
    m_mode = mode;
    emit changed();
}

std::optional<QDateTime> ExpiryController::value(const QDateTime &now) const
{
    if (m_mode == QLatin1String("none"))
        return std::nullopt;
    if (m_mode != QLatin1String("date"))
        return now.toUTC().addSecs(qint64(m_mode.toInt()) * 86400);

    // [0-9], not \d: other scripts' digits are not a date either.
    static const QRegularExpression shape(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    const auto match = shape.match(m_date->text().trimmed());
    if (!match.hasMatch())
        throw ExpiryError(formatMessage);
    // A day the calendar does not have (2027-02-30) is refused rather than carried into
    // the next month: the person meant some other day, and we cannot tell which.
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!day.isValid())
        throw ExpiryError(formatMessage);
    const QDateTime end = QDateTime(day, QTime(23, 59), m_zone).toUTC();
    if (end < now)
        throw ExpiryError(pastMessage);
    return end;
}

} // namespace quorvel::ui
