// Drills on the live event stream against the development server: the stream
// dropped at random moments while another client makes changes, a server that
// acts as restarted, and a server that goes down and comes back.

#include "DrillConsole.h"
#include "state/ApprovalsStore.h"
#include "state/AppsStore.h"
#include "state/MeStore.h"
#include "state/PeopleStore.h"
#include "state/SystemStore.h"
#include "state/WatchController.h"

#include <QRandomGenerator>

#include <set>

using namespace quorvel;
using namespace quorvel::state;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Real timers whose waits of a second or more (the reconnect back-off) pass
// fifty times faster, remembering each wait asked for and whether a ready
// signal came since the wait before it.
class QuickBackoff final : public Timers {
public:
    struct Wait {
        std::chrono::milliseconds asked;
        bool afterReady;
    };
    std::vector<Wait> waits;
    bool readySinceLastWait = false;

    std::unique_ptr<PendingTimer> singleShot(std::chrono::milliseconds delay,
                                             std::function<void()> fire) override
    {
        if (delay < 1s)
            return Timers::system().singleShot(delay, std::move(fire));
        waits.push_back({delay, readySinceLastWait});
        readySinceLastWait = false;
        return Timers::system().singleShot(delay / 50, std::move(fire));
    }
};

QList<qint64> loggedEventsAfter(const DevServer &server, qint64 after)
{
    QList<qint64> numbers;
    const QString listed = server.admin({"events", QString::number(after)});
    for (const QString &n : listed.split(' ', Qt::SkipEmptyParts))
        numbers << n.toLongLong();
    return numbers;
}

// Renames a person again and again on another session until told to stop.
QCoro::Task<> keepRenaming(std::shared_ptr<api::AccessApi> other, const bool &stop, int &made)
{
    while (!stop) {
        auto read = other->getPerson("member");
        const auto person = (co_await std::move(read)).person();
        auto update = other->updatePerson("member", person.version(),
                                          {.displayName = QString("Member %1").arg(made), .note = ""});
        co_await std::move(update);
        ++made;
    }
}

} // namespace

class DrillsWatchTest : public QObject {
    Q_OBJECT

private slots:
    // The stream dropped 100 times at random moments while another client
    // makes changes and the server emits bursts: every event the server
    // logged reaches the handler exactly once, and each reconnection after a
    // ready waits the first back-off step again.
    void dropsLoseAndRepeatNothing()
    {
        DevServer server;
        auto api = secondClient(server, "admin");
        QuickBackoff timers;
        QList<qint64> handled;
        WatchController watcher(
            api, [&handled](const v1::IdentityEvent &event) { handled << event.seq(); },
            [&timers] { timers.readySinceLastWait = true; }, timers);
        watcher.start();
        QTRY_COMPARE_WITH_TIMEOUT(watcher.status(), WatchStatus::live, drillWaitMs);
        // Until it has seen an event the watcher has no place to resume from: a
        // stream dropped before that starts afresh, and the ready signal reloads
        // the stores instead of replaying. The drill starts from a seen event.
        server.admin({"emit-events", "1"});
        QTRY_VERIFY_WITH_TIMEOUT(watcher.lastSeq() > 0, drillWaitMs);
        const qint64 first = watcher.lastSeq();
        handled.clear();

        auto other = secondClient(server, "mara.lind");
        bool stop = false;
        int renames = 0;
        auto changes = launch(keepRenaming(other, stop, renames));

        auto *random = QRandomGenerator::global();
        int drops = 0;
        for (int attempt = 0; drops < 100 && attempt < 400; ++attempt) {
            QTest::qWait(int(random->bounded(5, 60)));
            if (random->bounded(4) == 0)
                server.admin({"emit-events", QString::number(random->bounded(1, 20))});
            drops += server.admin({"drop-watch"}) == "Ended 1 watch stream(s).";
        }
        stop = true;
        QTRY_VERIFY_WITH_TIMEOUT(changes->finished, drillWaitMs);
        QVERIFY2(changes->succeeded(), qPrintable(changes->error().message()));

        const qint64 last = statusFigure(server, "last event");
        QTRY_COMPARE_WITH_TIMEOUT(watcher.lastSeq(), last, drillWaitMs);
        const QList<qint64> logged = loggedEventsAfter(server, first);
        const std::set<qint64> seen(handled.begin(), handled.end());
        const std::set<qint64> expected(logged.begin(), logged.end());
        int lost = 0;
        for (qint64 n : expected)
            lost += !seen.contains(n);
        const int duplicated = int(handled.size() - seen.size());
        int resetsChecked = 0;
        for (const auto &wait : timers.waits) {
            if (!wait.afterReady)
                continue;
            ++resetsChecked;
            QCOMPARE(wait.asked, std::chrono::milliseconds(WatchController::backoff[0]));
        }
        qInfo("drops %d, events logged %lld, handled %lld, lost %d, duplicated %d, renames %d, "
              "back-off resets checked %d of %lld waits",
              drops, qint64(logged.size()), qint64(handled.size()), lost, duplicated, renames, resetsChecked,
              qint64(timers.waits.size()));
        QCOMPARE(drops, 100);
        QVERIFY(logged.size() > 200);
        QCOMPARE(lost, 0);
        QCOMPARE(duplicated, 0);
        QVERIFY(seen == expected);
        QVERIFY(resetsChecked >= 90);
        auto done = watcher.stop();
        awaitSync(std::move(done));
        awaitSync(other->close());
        awaitSync(api->close());
    }

    // After the stream ends the console reconnects and reloads each loaded
    // store once, quietly; a server that acts as restarted also makes it start
    // over from the beginning of the new log (one resync), still with one reload.
    void reconnectReloadsEachStoreOnce_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("resync");
        QTest::newRow("stream dropped") << "drop-watch" << false;
        QTest::newRow("server restarted") << "restart-epoch" << true;
    }

    void reconnectReloadsEachStoreOnce()
    {
        QFETCH(QString, command);
        QFETCH(bool, resync);
        DevServer server;
        DrillConsole console(server);
        QVERIFY(console.signInLive(server, "admin"));
        Workspace &workspace = console.workspace();
        auto people = launch(workspace.people().reload());
        auto apps = launch(workspace.apps().reload());
        QTRY_VERIFY_WITH_TIMEOUT(people->finished && apps->finished, drillWaitMs);
        server.admin({"emit-events", "1"});
        QTRY_VERIFY_WITH_TIMEOUT(workspace.status().lastSeq() > 0, drillWaitMs);
        const qint64 seqBefore = workspace.status().lastSeq();
        QTest::qWait(600); // the coalesced reload of that event ends

        const std::vector<BaseStore *> stores{&workspace.me(), &workspace.approvals(), &workspace.system(),
                                              &workspace.apps()};
        std::vector<int> notified(stores.size(), 0);
        std::vector<int> loadingShown(stores.size(), 0);
        QList<WatchStatus> statuses;
        // Goes before the counters it feeds; the console signs out after them.
        QObject listening;
        for (std::size_t i = 0; i < stores.size(); ++i)
            QObject::connect(stores[i], &BaseStore::changed, &listening, [&, i] {
                ++notified[i];
                loadingShown[i] += stores[i]->loading();
            });
        int peopleNotified = 0;
        QObject::connect(&workspace.people(), &BaseStore::changed, &listening, [&] { ++peopleNotified; });
        WatchController *watcher = &workspace.status();
        QObject::connect(watcher, &WatchController::changed, &listening,
                         [&statuses, watcher] { statuses << watcher->status(); });

        server.admin({command});
        QTRY_COMPARE_WITH_TIMEOUT(statuses.size(), 2, drillWaitMs);
        QCOMPARE(statuses, (QList<WatchStatus>{WatchStatus::reconnecting, WatchStatus::live}));
        QTest::qWait(1500);
        for (std::size_t i = 0; i < stores.size(); ++i) {
            QVERIFY2(notified[i] == 1,
                     qPrintable(QString("store %1 notified %2 times").arg(i).arg(notified[i])));
            QCOMPARE(loadingShown[i], 0);
        }
        QCOMPARE(peopleNotified, 1);
        QCOMPARE(workspace.status().lastSeq(), resync ? 0 : seqBefore);
    }

    // The server stops and starts again on the same address and certificates.
    // It forgets every session, so the console reconnects into an ended
    // session: one sign-out with the notice, the saved session forgotten, and
    // nothing repeated afterwards.
    void serverDownAndBack()
    {
        DevServer server;
        DrillConsole console(server);
        QVERIFY(console.signInLive(server, "admin"));
        QVERIFY(console.storage->values.contains(KeychainSessionStore::sessionKey));
        QList<WatchStatus> statuses;
        QObject listening;
        // The workspace is withdrawn before its watcher stops.
        WatchController *watcher = &console.workspace().status();
        QObject::connect(watcher, &WatchController::changed, &listening,
                         [&statuses, watcher] { statuses << watcher->status(); });

        server.stop();
        QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(WatchStatus::reconnecting), drillWaitMs);
        QTest::qWait(1500); // at least one reconnection finds nobody listening
        server.startAgain();
        QVERIFY(server.port() > 0);

        QTRY_VERIFY_WITH_TIMEOUT(!console.signedIn(), 40000);
        QCOMPARE(console.controller.message().value_or(QString()), SessionController::sessionEndedMessage);
        QVERIFY(!console.storage->values.contains(KeychainSessionStore::sessionKey));
        QVERIFY(!statuses.contains(WatchStatus::live));
        QTest::qWait(2500); // longer than the back-off step a stray reconnection would wait
        QCOMPARE(console.signOuts, 1);
        QCOMPARE(console.messagesShown, 1);
        // One call came back with the forgotten token: the reconnection that learnt of it.
        QCOMPARE(statusFigure(server, "ended-session calls"), 1);
        qInfo("statuses seen: %lld changes, ended-session calls %lld", qint64(statuses.size()),
              statusFigure(server, "ended-session calls"));
    }
};

QTEST_GUILESS_MAIN(DrillsWatchTest)
#include "test_drills_watch.moc"
