/*
 * Checks how a saved session goes through KeychainSessionStore into a secure storage and back. The
 * tests drive the store on a fake storage that keeps its values by key and logs the calls made on
 * it. The values show what was written or left in place, the log which keys were touched and in
 * what order. That order matters where an answer read ahead is reused or dropped, and where
 * clear() removes two keys.
 */
#include <QtTest>

#include "state/KeychainSessionStore.h"
#include "tests/support/AwaitSync.h"
#include "tests/support/FakePlugins.h"
#include "util/PluginRegistry.h"

using namespace quorvel;
using namespace quorvel::state;
using namespace quorvel::test;

namespace {

// Members are built in the order written: the registry has to exist before the store that is given
// it. The fake is registered only in the body, when the store is already built, so the storage
// cannot be picked up at construction.
struct Harness {
    PluginRegistry plugins;
    std::shared_ptr<FakeSecureStorage> storage = std::make_shared<FakeSecureStorage>();
    KeychainSessionStore store{plugins};
    Harness() { plugins.registerSecureStorage(storage); }
};

} // namespace

// Lets the optional serve as a column type in the table of readAhead(); the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(std::optional<quorvel::state::SavedSession>)

class KeychainSessionStoreTest : public QObject {
    Q_OBJECT

private slots:
    void writesCompactJsonWithUsernameFirst()
    {
        Harness h;
        awaitSync(h.store.write({"ann \"a\"", "tok/1"}));
        // The whole string is compared, so a change in member order, spacing or escaping fails
        // here. The quote is escaped, the slash is not.
        QCOMPARE(h.storage->values.value("session.v1"),
                 QStringLiteral("{\"username\":\"ann \\\"a\\\"\",\"token\":\"tok/1\"}"));
        QCOMPARE(awaitSync(h.store.read()), std::optional(SavedSession{"ann \"a\"", "tok/1"}));
    }

    void reading_data()
    {
        QTest::addColumn<QString>("stored"); // empty: nothing stored
        QTest::addColumn<bool>("reads");
        QTest::newRow("nothing stored") << QString() << false;
        QTest::newRow("an extra member")
            << "{\"token\":\"t\",\"username\":\"ann\",\"device\":\"mac\"}" << true;
        // The number 42 is not turned into text; a member of the wrong type makes the whole
        // session unreadable.
        QTest::newRow("token is a number") << "{\"username\":\"ann\",\"token\":42}" << false;
        QTest::newRow("token missing") << "{\"username\":\"ann\"}" << false;
        QTest::newRow("not an object") << "[\"ann\",\"t\"]" << false;
        QTest::newRow("not JSON") << "ann:t" << false;
    }

    // What cannot be decoded reads as none and stays where it is.
    void reading()
    {
        QFETCH(QString, stored);
        QFETCH(bool, reads);
        Harness h;
        if (!stored.isEmpty())
            h.storage->values.insert("session.v1", stored);
        const auto saved = awaitSync(h.store.read());
        QCOMPARE(saved.has_value(), reads);
        if (reads)
            QCOMPARE(*saved, (SavedSession{"ann", "t"}));
        QCOMPARE(h.storage->values.value("session.v1"), stored);
    }

    void readAhead_data()
    {
        QTest::addColumn<QString>("between"); // what runs between readAhead() and read()
        QTest::addColumn<std::optional<SavedSession>>("read");
        QTest::addColumn<QStringList>("log");
        // One read in the log although read() follows readAhead(): it takes the answer already
        // asked for.
        QTest::newRow("nothing") << QString() << std::optional(SavedSession{"ann", "t"})
                                 << QStringList{"read session.v1"};
        // The write drops the answer read ahead, so a second read fetches bob instead of ann.
        QTest::newRow("a write") << "write" << std::optional(SavedSession{"bob", "u"})
                                 << QStringList{"read session.v1", "write session.v1", "read session.v1"};
        QTest::newRow("a clear") << "clear" << std::optional<SavedSession>()
                                 << QStringList{"read session.v1", "remove session.v1", "remove profile.v1",
                                                "read session.v1"};
    }

    // The answer read ahead is the next read's, unless the session changed since.
    void readAhead()
    {
        QFETCH(QString, between);
        QFETCH(std::optional<SavedSession>, read);
        QFETCH(QStringList, log);
        Harness h;
        h.storage->values.insert("session.v1", KeychainSessionStore::encode({"ann", "t"}));
        h.store.readAhead();
        if (between == "write")
            awaitSync(h.store.write({"bob", "u"}));
        else if (between == "clear")
            awaitSync(h.store.clear());
        QCOMPARE(awaitSync(h.store.read()), read);
        QCOMPARE(h.storage->log, log);
        QCOMPARE(awaitSync(h.store.read()), read); // later reads ask the store again
        QCOMPARE(h.storage->log.size(), log.size() + 1);
    }

    void clearRemovesSessionThenProfile()
    {
        Harness h;
        h.storage->values.insert("session.v1", "x");
        h.storage->values.insert("profile.v1", "y");
        awaitSync(h.store.clear());
        QVERIFY(h.storage->values.isEmpty());
        QCOMPARE(h.storage->log, (QStringList{"remove session.v1", "remove profile.v1"}));
    }

    void clearStopsAtTheFirstFailedRemoval()
    {
        Harness h;
        h.storage->values.insert("profile.v1", "y");
        // The refusal does not come out of clear() as an error; it shows in the log, where the
        // removal of profile.v1 is missing.
        h.storage->refuseRemoving = {"session.v1"};
        awaitSync(h.store.clear());
        QCOMPARE(h.storage->log, QStringList{"remove session.v1"});
        QVERIFY(h.storage->values.contains("profile.v1"));
    }

    // A locked or missing store: nothing fails, nothing is remembered.
    void unavailableStore()
    {
        Harness h;
        h.storage->unavailable = true;
        awaitSync(h.store.write({"ann", "t"}));
        QVERIFY(!awaitSync(h.store.read()));
        awaitSync(h.store.clear());
        QVERIFY(h.storage->values.isEmpty());

        // No storage is registered here, while above one is registered but unavailable; in both
        // cases a read gives no session.
        PluginRegistry none;
        KeychainSessionStore unplugged(none);
        awaitSync(unplugged.write({"ann", "t"}));
        QVERIFY(!awaitSync(unplugged.read()));
        awaitSync(unplugged.clear());
    }
};

QTEST_GUILESS_MAIN(KeychainSessionStoreTest)
#include "test_keychain_session_store.moc"
