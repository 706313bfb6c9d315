#include <QtTest>

#include "host/plugins/KeychainSecureStorage.h"
#include "state/KeychainSessionStore.h"
#include "tests/support/AwaitSync.h"
#include "util/PluginRegistry.h"

using namespace quorvel;
using namespace quorvel::state;
using quorvel::test::awaitSync;

// The saved session in a real Secret Service (gnome-keyring), reached through
// the host's QtKeychain plug-in. Run by with-keyring.sh.
class KeychainPluginTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, so each one gets a new plug-in object, while
    // m_plugins stays the same for the whole run.
    void init()
    {
        m_keychain = std::make_shared<host::KeychainSecureStorage>();
        m_plugins.registerSecureStorage(m_keychain);
    }

    // Without a session bus the store fails at once, starting no bus of its own.
    void noSessionBusFailsAtOnce()
    {
        QTemporaryDir runtime;
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray dir = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        auto read = m_keychain->read("session.v1");
        const bool ready = read.isReady();
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        qputenv("XDG_RUNTIME_DIR", dir);
        QVERIFY(ready);
        QVERIFY_THROWS_EXCEPTION(SecureStorageError, awaitSync(std::move(read)));
        KeychainSessionStore store(m_plugins);
        QVERIFY(!awaitSync(store.read())); // the bus is back: the real store answers
    }

    void writeReadClear()
    {
        KeychainSessionStore store(m_plugins);
        // Needs a keyring without a saved session: one left by an earlier run fails here.
        QVERIFY(!awaitSync(store.read()));
        awaitSync(store.write({"ann", "token-1"}));
        QCOMPARE(awaitSync(store.read()), std::optional(SavedSession{"ann", "token-1"}));
        // Pins the exact stored text, including key order and the lack of spaces.
        QCOMPARE(awaitSync(m_keychain->read("session.v1")),
                 std::optional(QStringLiteral("{\"username\":\"ann\",\"token\":\"token-1\"}")));
        awaitSync(store.write({"bob", "token-2"}));
        QCOMPARE(awaitSync(store.read()), std::optional(SavedSession{"bob", "token-2"}));

        // Planted through the plug-in so that clear() has a second key to remove besides
        // session.v1.
        awaitSync(m_keychain->write("profile.v1", "left by an earlier version"));
        awaitSync(store.clear());
        QVERIFY(!awaitSync(store.read()));
        QVERIFY(!awaitSync(m_keychain->read("session.v1")));
        QVERIFY(!awaitSync(m_keychain->read("profile.v1")));
    }

    // Unreadable text means no saved session, and stays until the next write.
    void notJsonReadsAsNone()
    {
        KeychainSessionStore store(m_plugins);
        // Goes round the store, whose own write() would produce valid JSON.
        awaitSync(m_keychain->write("session.v1", "not json"));
        QVERIFY(!awaitSync(store.read()));
        QCOMPARE(awaitSync(m_keychain->read("session.v1")), std::optional(QStringLiteral("not json")));
        awaitSync(store.write({"ann", "token-3"}));
        QCOMPARE(awaitSync(store.read()), std::optional(SavedSession{"ann", "token-3"}));
        awaitSync(store.clear());
    }

    // Removing what is not there is no failure.
    void removingNothing() { awaitSync(m_keychain->remove("never-written")); }

private:
    PluginRegistry m_plugins;
    std::shared_ptr<host::KeychainSecureStorage> m_keychain;
};

QTEST_GUILESS_MAIN(KeychainPluginTest)
#include "test_keychain_plugin.moc"
