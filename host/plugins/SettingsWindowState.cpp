/*
 * Keeps the window frame and the approval-notification switch in QSettings. The constructor
 * derives the organisation and application names from the bundle identifier, and each method opens
 * its own short-lived QSettings with them, so the object caches no values and pending writes are
 * flushed when the local settings object is destroyed.
 */
#include "host/plugins/SettingsWindowState.h"

#include <QSettings>
#include <QStringList>

namespace quorvel::host {

namespace {

const QString geometryKey = QStringLiteral("window/geometry");
const QString screenKey = QStringLiteral("window/screen");
const QString maximizedKey = QStringLiteral("window/maximized");
const QString notifyKey = QStringLiteral("window/notifyApprovals");

} // namespace

SettingsWindowState::SettingsWindowState(const QString &bundleId)
{
    // QSettings turns an organisation with dots back into the reversed domain on macOS.
    QStringList parts = bundleId.split(QLatin1Char('.'));
    // The last part is taken off before the reversal, so "org.example.tools.app" gives application
    // "app" and organisation "tools.example.org". split() returns at least one part even for an
    // empty string; an identifier without dots leaves the organisation empty.
    m_application = parts.takeLast();
    std::reverse(parts.begin(), parts.end());
    m_organization = parts.join(QLatin1Char('.'));
}

std::optional<WindowFrame> SettingsWindowState::load() const
{
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, m_organization, m_application);
    const QVariant geometry = settings.value(geometryKey);
    // The geometry alone decides whether a frame exists: a missing key or an empty rectangle
    // counts as a first launch. A missing screen name or maximized flag just reads as empty or
    // false.
    if (!geometry.canConvert<QRect>() || !geometry.toRect().isValid())
        return std::nullopt;
    return WindowFrame{.geometry = geometry.toRect(),
                       .screen = settings.value(screenKey).toString(),
                       .maximized = settings.value(maximizedKey).toBool()};
}

void SettingsWindowState::save(const WindowFrame &frame)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, m_organization, m_application);
    settings.setValue(geometryKey, frame.geometry);
    settings.setValue(screenKey, frame.screen);
    settings.setValue(maximizedKey, frame.maximized);
}

bool SettingsWindowState::notifiesApprovals() const
{
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, m_organization, m_application);
    // Notifications count as on until a choice has been stored.
    return settings.value(notifyKey, true).toBool();
}

void SettingsWindowState::setNotifiesApprovals(bool notify)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, m_organization, m_application);
    settings.setValue(notifyKey, notify);
}

} // namespace quorvel::host
