// The desktop notifier against a private session bus, where a stand-in written here plays
// the desktop's notification service.
#include "NotifierContract.h"

#include "host/plugins/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// This one string serves twice: PrivateBus registers it as the bus name, and click() uses it as
// the interface of its signal.
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

// Answers Notify as the desktop's service does: a new id, or the id it replaces.
class StandInService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One notice as last posted. The actions are kept so that a test can look at what the notifier
    // offered.
    struct Shown {
        uint id;
        QString title;
        QString body;
        QStringList actions;
    };
    QList<Shown> shown;

public slots:
    // D-Bus matches a call by this slot's name and parameter types, so the unused parameters have
    // to stay even though nothing here reads them.
    uint Notify(const QString &, uint replaces, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int)
    {
        // A replacement is written in place, so the notice keeps both its id and its position:
        // replacing id 1 leaves it at index 0. An unknown id falls through and is added as new.
        for (auto &notice : shown) {
            if (replaces != 0 && notice.id == replaces) {
                notice = {replaces, summary, body, actions};
                return replaces;
            }
        }
        // Counting starts at 1, because a `replaces` of 0 means that nothing is replaced.
        shown.append({++m_last, summary, body, actions});
        return m_last;
    }

private:
    uint m_last = 0;
};

class PrivateBus final : public NoticeService {
public:
    PrivateBus()
    {
        // With --nofork the daemon stays our child, so the destructor can end it; --print-address
        // puts the address on the output read below.
        daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
        if (!daemon.waitForStarted() || !daemon.waitForReadyRead(10000))
            return;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        serviceBus.emplace(QDBusConnection::connectToBus(address, QStringLiteral("stand-in")));
        // The object is in place before the name is taken, so whoever finds the name also finds
        // Notify.
        serviceBus->registerObject(objectPath, &service, QDBusConnection::ExportAllSlots);
        serviceBus->registerService(serviceName);
    }
    ~PrivateBus() override
    {
        // Connections are kept by name for the whole process. Without this the next test's
        // PrivateBus would get the old connection back instead of one to its new daemon.
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
        QDBusConnection::disconnectFromBus(QStringLiteral("console"));
        daemon.kill();
        daemon.waitForFinished();
    }
    QDBusConnection console() const
    {
        return QDBusConnection::connectToBus(address, QStringLiteral("console"));
    }

    QList<std::pair<QString, QString>> shown() const override
    {
        QList<std::pair<QString, QString>> out;
        for (const auto &notice : service.shown)
            out.append({notice.title, notice.body});
        return out;
    }
    void click(int index) override
    {
        // The signal carries the notice's id, not its index: in the contract check, index 1 is the
        // notice with id 2.
        auto signal = QDBusMessage::createSignal(objectPath, serviceName, QStringLiteral("ActionInvoked"));
        signal << service.shown.value(index).id << QStringLiteral("default");
        serviceBus->send(signal);
    }
    void leave() override { serviceBus->unregisterService(serviceName); }

    QProcess daemon;
    QString address;
    StandInService service;
    std::optional<QDBusConnection> serviceBus;
};

} // namespace

class DesktopNotifierTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            QFAIL("dbus-daemon is needed (scripts/install-deps.sh)");
    }

    void showsReplacesAndActivates()
    {
        PrivateBus bus;
        QVERIFY(bus.console().isConnected());
        host::DesktopNotifier notifier(bus.console());
        // A failed check inside only returns from the helper and the test goes on here, so the
        // line below reads with value(0), which accepts an empty list.
        checkNotifierShowsReplacesAndActivates(notifier, bus);
        // The click on the notice itself is offered, so the desktop has something to invoke.
        QVERIFY(bus.service.shown.value(0).actions.contains(QStringLiteral("default")));
    }

    void withoutTheServiceNothingHappens()
    {
        // The bus is declared before the notifier, so the notifier goes first and never outlives
        // its connection.
        PrivateBus bus;
        host::DesktopNotifier notifier(bus.console());
        checkNotifierWithoutServiceDoesNothing(notifier, bus);
    }
};

QTEST_MAIN(DesktopNotifierTest)
#include "test_desktop_notifier.moc"
