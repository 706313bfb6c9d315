#pragma once

#include "util/Notifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

namespace quorvel::host {

// Notifications through the desktop's notification service on the session bus
// (org.freedesktop.Notifications). Without that service a post shows nothing and
// nothing else happens.
class DesktopNotifier final : public QObject, public Notifier {
    Q_OBJECT

public:
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    void post(const QString &key, const Notice &notice, std::function<void()> onActivated) override;

private slots:
    void invoked(uint id, const QString &action);
    void closed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    // The service's id of the notice last posted under each key, to replace it.
    QHash<QString, uint> m_ids;
    QHash<uint, std::function<void()>> m_onActivated;
};

} // namespace quorvel::host
