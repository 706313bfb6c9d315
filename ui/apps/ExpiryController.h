#pragma once

#include "kit/VeltrinSelect.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include <exception>
#include <optional>

namespace quorvel {
class VeltrinTextController;
}

namespace quorvel::ui {

// A typed date that cannot be an expiry; its message is shown as it is.
class ExpiryError : public std::exception {
public:
    explicit ExpiryError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// When a grant ends: never, a number of days from now, or 23:59 on a typed date in the
// given time zone. Emits changed() when the mode changes.
class ExpiryController : public QObject {
    Q_OBJECT

public:
    static inline const QString formatMessage =
        QStringLiteral("Type the date as year-month-day, for example 2027-03-31.");
    static inline const QString pastMessage = QStringLiteral("The expiry is in the past.");

    // "none", "7", "30", "90", "365" and "date" with their labels, in the order offered.
    static const VeltrinOptions<QString> &choices();

    explicit ExpiryController(QString mode = QStringLiteral("none"),
                              QTimeZone zone = QTimeZone::systemTimeZone(), QObject *parent = nullptr);

    const QString &mode() const { return m_mode; }
    void setMode(const QString &mode);
    // The typed date, read when the mode is "date".
    VeltrinTextController *date() const { return m_date; }

    // The chosen end in UTC, or none for no expiry. Throws ExpiryError for a date that is
    // not year-month-day, not in the calendar, or already past at `now`.
    std::optional<QDateTime> value(const QDateTime &now) const;

signals:
    void changed();

private:
    QString m_mode;
    QTimeZone m_zone;
    VeltrinTextController *m_date;
};

} // namespace quorvel::ui
