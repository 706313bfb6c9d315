#pragma once

#include "util/Notifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

#include <optional>

namespace quorvel::host {

// Notifications through the desktop's notification service on the session bus
// (org.freedesktop.Notifications). Without that service a post shows nothing and
// nothing else happens.
class DesktopNotifier final : public QObject, public Notifier {
    Q_OBJECT

public:
    // On the session bus, reached when the first notice is posted: connecting costs a round trip
    // the first frame does not need, and without a session bus nothing is autolaunched.
    explicit DesktopNotifier(QObject *parent = nullptr);
    explicit DesktopNotifier(QDBusConnection bus, QObject *parent = nullptr);

    void post(const QString &key, const Notice &notice, std::function<void()> onActivated) override;

private slots:
    void invoked(uint id, const QString &action);
    void closed(uint id, uint reason);

private:
    void listen();

    std::optional<QDBusConnection> m_bus;
    // The service's id of the notice last posted under each key, to replace it.
    QHash<QString, uint> m_ids;
    QHash<uint, std::function<void()>> m_onActivated;
};

} // namespace quorvel::host
