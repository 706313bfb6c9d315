/*
 * Posts notices over D-Bus and runs a callback when one is clicked. post() sends the call without
 * waiting; the reply carries the id the service gave the notice, and two maps then lead from key
 * to id and from id to callback. The service's signals come back with that id: invoked() uses it
 * to find the callback, closed() to drop both entries.
 */
#include "host/plugins/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

namespace quorvel::host {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notice itself invokes.
const QString defaultAction = QStringLiteral("default");

} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent)
{
}

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus))
{
    listen();
}

void DesktopNotifier::listen()
{
    // D-Bus signals are matched to these slots by parameter types, so changing a slot's signature
    // stops the signal from reaching it.
    m_bus->connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                   SLOT(invoked(uint, QString)));
    m_bus->connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                   SLOT(closed(uint, uint)));
}

void DesktopNotifier::post(const QString &key, const Notice &notice, std::function<void()> onActivated)
{
    // While the address is unset this is tried again at each post; once the bus is stored,
    // listen() is not repeated.
    if (!m_bus) {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return;
        m_bus = QDBusConnection::sessionBus();
        listen();
    }
    if (!m_bus->isConnected())
        return;
    auto call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // A key without a known id sends 0, which asks for a new notice; a known id asks to replace
    // that notice. The -1 leaves the expiry time to the service.
    call << QStringLiteral("Quorvel") << m_ids.value(key, 0u) << QString() << notice.title << notice.body
         << QStringList{defaultAction, QStringLiteral("Open")} << QVariantMap() << -1;
    // Answered on a later turn of the event loop; a missing service answers with an error.
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key, onActivated = std::move(onActivated)](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError())
                    return;
                const uint id = reply.value();
                // If the service answers with a new id instead of reusing the old one, the old
                // id's callback would otherwise stay in the map.
                if (const auto before = m_ids.constFind(key); before != m_ids.cend() && *before != id)
                    m_onActivated.remove(*before);
                m_ids.insert(key, id);
                m_onActivated.insert(id, onActivated);
            });
}

void DesktopNotifier::invoked(uint id, const QString &action)
{
    if (action != defaultAction && action != QStringLiteral("Open"))
        return;
    // value() returns a copy, so the callback may post again or have its entry removed while it
    // runs. An id not in the map gives an empty function, and nothing happens.
    if (const auto run = m_onActivated.value(id))
        run();
}

void DesktopNotifier::closed(uint id, uint)
{
    m_onActivated.remove(id);
    for (auto it = m_ids.begin(); it != m_ids.end();) {
        if (*it == id)
            it = m_ids.erase(it);
        else
            ++it;
    }
}

} // namespace quorvel::host
