/*
 * Drives a WatchController with fake event streams and hand-moved timers, then compares its
 * status, its retry waits and what reaches its callbacks. A test either queues streams with
 * prepare() before start() or pushes into the stream the watcher has opened. Calls to settle() let
 * the watcher's work run before its state is compared. Time moves through timers.advance(), so a
 * wait of 30 s costs nothing and its length can be checked exactly.
 */
#include <QtTest>

#include "state/WatchController.h"
#include "tests/component/state/Builders.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeAccessApi.h"
#include "tests/support/Launch.h"
#include "tests/support/ManualTimers.h"

using namespace quorvel;
using namespace quorvel::state;
using namespace quorvel::test;
using api::ApiError;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Records sequence numbers in arrival order and counts ready callbacks. The watcher is declared
// last because its initializer uses api and timers; it is also destroyed first, while the fields
// its callbacks write to still exist.
struct Harness {
    std::shared_ptr<FakeAccessApi> api = std::make_shared<FakeAccessApi>();
    ManualTimers timers;
    QList<qint64> events;
    int readies = 0;
    // Runs after the event is recorded, so an event whose handler stops the watcher still appears
    // in events.
    std::function<void(const v1::IdentityEvent &)> alsoOnEvent;
    WatchController watcher{api,
                            [this](const v1::IdentityEvent &e) {
                                events.append(e.seq());
                                if (alsoOnEvent)
                                    alsoOnEvent(e);
                            },
                            [this] { ++readies; }, timers};

    std::shared_ptr<FakeStream<v1::IdentityEvent>> stream() const { return api->watchStreams.last(); }
    QString lastAfterSeq() const { return api->calls("watch").last().arg("afterSeq"); }
};

QList<milliseconds> delays(std::initializer_list<int> secondsList)
{
    QList<milliseconds> out;
    for (int s : secondsList)
        out.append(seconds(s));
    return out;
}

} // namespace

class WatchControllerTest : public QObject {
    Q_OBJECT

private slots:
    // A server that ends the stream cleanly every time: 1, 2, 4, 8, 15, 30,
    // 30 s between attempts, "reconnecting" throughout.
    void backoffSequence()
    {
        Harness h;
        for (int i = 0; i < 8; ++i)
            h.api->watchStreams.prepare()->finish();
        h.watcher.start();
        QCOMPARE(h.watcher.status(), WatchStatus::connecting);
        settle();
        // Each round lets exactly the latest wait run out. The next attempt then ends at once and
        // starts a new wait.
        for (int attempt = 0; attempt < 6; ++attempt) {
            QCOMPARE(h.watcher.status(), WatchStatus::reconnecting);
            h.timers.advance(h.timers.started().last());
        }
        QCOMPARE(h.watcher.status(), WatchStatus::reconnecting);
        // Seven attempts each ended and started a wait. Six waits have run out and the last 30 s
        // is still pending, so the eighth queued stream stays unused.
        QCOMPARE(h.timers.started(), delays({1, 2, 4, 8, 15, 30, 30}));
        QCOMPARE(h.api->count("watch"), 7);
    }

    void readyResetsTheBackoff()
    {
        Harness h;
        for (int i = 0; i < 3; ++i)
            h.api->watchStreams.prepare()->fail(ApiError(14, "unreachable"));
        // Held by the test so that it can send ready and then end the stream; the three before it
        // fail with a code that is retried.
        auto fourth = h.api->watchStreams.prepare();
        h.watcher.start();
        settle();
        h.timers.advance(seconds(1));
        h.timers.advance(seconds(2));
        h.timers.advance(seconds(4));
        QCOMPARE(h.api->count("watch"), 4);

        fourth->push(identityEvent(v1::IDENTITY_EVENT_KIND_READY));
        settle();
        QCOMPARE(h.watcher.status(), WatchStatus::live);
        QCOMPARE(h.readies, 1);
        fourth->finish();
        settle();
        QCOMPARE(h.watcher.status(), WatchStatus::reconnecting);
        // Without the ready signal the fourth wait would be 8 s.
        QCOMPARE(h.timers.started(), delays({1, 2, 4, 1}));
    }

    void resumesAfterTheHighestSequence()
    {
        Harness h;
        auto first = h.api->watchStreams.prepare();
        // The 7 comes after the 9 to tell the highest sequence from the latest: resuming after 7
        // would ask for 9 again.
        for (qint64 seq : {5, 9, 7})
            first->push(identityEvent(v1::IDENTITY_EVENT_KIND_PERSON_UPDATED, seq, "ann"));
        first->finish();
        h.watcher.start();
        settle();
        QCOMPARE(h.lastAfterSeq(), QStringLiteral("0"));
        QCOMPARE(h.events, (QList<qint64>{5, 9, 7}));
        QCOMPARE(h.watcher.lastSeq(), 9);

        h.timers.advance(seconds(1));
        QCOMPARE(h.api->count("watch"), 2);
        QCOMPARE(h.lastAfterSeq(), QStringLiteral("9"));
    }

    void resyncRestartsFromZeroAndReloadsAtOnce()
    {
        Harness h;
        h.watcher.start();
        settle();
        h.stream()->push(identityEvent(v1::IDENTITY_EVENT_KIND_GRANT_ADDED, 12));
        h.stream()->push(identityEvent(v1::IDENTITY_EVENT_KIND_RESYNC_REQUIRED));
        settle();
        // The resync drops the resume point from 12 to 0 and runs the ready callback itself. It is
        // not passed on as an event, so only 12 is recorded.
        QCOMPARE(h.watcher.lastSeq(), 0);
        QCOMPARE(h.readies, 1);
        QCOMPARE(h.events, QList<qint64>{12});
        QCOMPARE(h.watcher.status(), WatchStatus::connecting);
        // The ready signal that follows the resync reloads nothing more.
        h.stream()->push(identityEvent(v1::IDENTITY_EVENT_KIND_READY));
        settle();
        QCOMPARE(h.readies, 1);
        QCOMPARE(h.watcher.status(), WatchStatus::live);

        // After a reconnect a ready signal counts again: only the one that follows the resync is
        // skipped. The new attempt asks from 0 because nothing has raised the sequence since.
        h.stream()->finish();
        settle();
        h.timers.advance(seconds(1));
        QCOMPARE(h.lastAfterSeq(), QStringLiteral("0"));
        h.stream()->push(identityEvent(v1::IDENTITY_EVENT_KIND_READY));
        settle();
        QCOMPARE(h.readies, 2);
    }

    void heartbeatsChangeNothing()
    {
        Harness h;
        QSignalSpy changes(&h.watcher, &WatchController::changed);
        h.watcher.start();
        settle();
        const int afterStart = int(changes.size());
        // A heartbeat's sequence must not become the resume point: lastSeq() stays 0, not 40.
        h.stream()->push(identityEvent(v1::IDENTITY_EVENT_KIND_HEARTBEAT, 40));
        settle();
        QVERIFY(h.events.isEmpty());
        QCOMPARE(h.readies, 0);
        QCOMPARE(h.watcher.lastSeq(), 0);
        QCOMPARE(int(changes.size()), afterStart);
    }

    void refusalsStopForGood_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("stopMessage"); // empty: none
        QTest::newRow("permission denied (7)") << 7 << "You may not watch events.";
        QTest::newRow("unimplemented (12)")
            << 12 << "This server does not offer that yet. Update qel-identity and try again.";
        // The empty message means that the watcher stops without one, although the error it
        // receives says "Session expired."
        QTest::newRow("unauthenticated (16)") << 16 << QString();
    }

    void refusalsStopForGood()
    {
        QFETCH(int, code);
        QFETCH(QString, stopMessage);
        Harness h;
        h.api->watchStreams.prepare()->fail(
            ApiError(code, stopMessage.isEmpty() ? QStringLiteral("Session expired.") : stopMessage));
        h.watcher.start();
        settle();
        QCOMPARE(h.watcher.status(), WatchStatus::stopped);
        QCOMPARE(h.watcher.stopMessage().value_or(QString()), stopMessage);
        QVERIFY(h.timers.started().isEmpty());
        // 120 s is four times the longest backoff wait, so a scheduled retry would show up here as
        // a second call.
        h.timers.advance(seconds(120));
        QCOMPARE(h.api->count("watch"), 1);
    }

    void stopEndsAReconnectWaitAtOnce()
    {
        Harness h;
        h.api->watchStreams.prepare()->fail(ApiError(14, "unreachable"));
        h.watcher.start();
        settle();
        // The failed attempt left one retry timer. If stop() did not remove it, it would later
        // open a second stream.
        QCOMPARE(h.timers.pendingCount(), 1);

        auto stopped = launch(h.watcher.stop());
        settle();
        QVERIFY(stopped->succeeded());
        QCOMPARE(h.watcher.status(), WatchStatus::stopped);
        QCOMPARE(h.timers.pendingCount(), 0);
        h.timers.advance(seconds(60));
        QCOMPARE(h.api->count("watch"), 1);
    }

    void stopCancelsTheOpenStream()
    {
        Harness h;
        h.watcher.start();
        settle();
        QVERIFY(h.stream()->opened());

        auto stopped = launch(h.watcher.stop());
        settle();
        QVERIFY(stopped->succeeded());
        QVERIFY(h.stream()->cancelled());
        QCOMPARE(h.watcher.status(), WatchStatus::stopped);
        launch(h.watcher.stop());
        settle();
        QCOMPARE(h.watcher.status(), WatchStatus::stopped);
    }

    // A handler that stops watching (a sign-out reached from inside an event):
    // nothing more is delivered and the stream is cancelled.
    void stopFromInsideAHandler()
    {
        Harness h;
        std::shared_ptr<Launched<void>> stopped;
        h.alsoOnEvent = [&](const v1::IdentityEvent &) { stopped = launch(h.watcher.stop()); };
        h.watcher.start();
        settle();
        h.stream()->push(identityEvent(v1::IDENTITY_EVENT_KIND_PERSON_DISABLED, 1));
        // Both events are pushed before settle(), so the second is already waiting when the
        // handler of the first stops the watcher.
        h.stream()->push(identityEvent(v1::IDENTITY_EVENT_KIND_PERSON_DISABLED, 2));
        settle();
        QVERIFY(stopped && stopped->succeeded());
        QCOMPARE(h.events, QList<qint64>{1});
        QVERIFY(h.stream()->cancelled());
        QCOMPARE(h.api->count("watch"), 1);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(WatchControllerTest)
#include "test_watch_controller.moc"
