// The server ends the console's session while several of its calls and its
// event stream are running.

#include "DrillConsole.h"
#include "state/PeopleStore.h"
#include "state/WatchController.h"

using namespace quorvel;
using namespace quorvel::state;
using namespace quorvel::test;

class DrillsSessionTest : public QObject {
    Q_OBJECT

private slots:
    // One sign-out with one notice, the saved session forgotten, and no call
    // made with the old token after the calls that were already on their way.
    void sessionEndedMidWork()
    {
        DevServer server;
        DrillConsole console(server);
        QVERIFY(console.signInLive(server, "admin"));
        Workspace &workspace = console.workspace();
        auto people = launch(workspace.people().reload());
        QTRY_VERIFY_WITH_TIMEOUT(people->finished, drillWaitMs);
        QTest::qWait(300);
        QCOMPARE(statusFigure(server, "ended-session calls"), 0);

        // Calls held back by the server, so that they are on their way when the session ends.
        server.admin({"delay", "500"});
        const auto api = workspace.api();
        auto whoAmI = launch(api->whoAmI());
        auto person = launch(api->getPerson("member"));
        auto status = launch(api->getSystemStatus());
        auto page = launch(api->listPeople({}));
        server.admin({"end-sessions", "admin"});

        QTRY_VERIFY_WITH_TIMEOUT(!console.signedIn(), drillWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(whoAmI->finished && person->finished && status->finished && page->finished,
                                 drillWaitMs);
        for (const auto &error : {whoAmI->error(), person->error(), status->error(), page->error()})
            QCOMPARE(error.code(), 16);
        QCOMPARE(console.controller.message().value_or(QString()), SessionController::sessionEndedMessage);
        QTRY_VERIFY_WITH_TIMEOUT(!console.storage->values.contains(KeychainSessionStore::sessionKey),
                                 drillWaitMs);

        // Longer than a reconnection's back-off step and a coalesced reload, plus the delay.
        QTest::qWait(2500);
        QCOMPARE(console.signOuts, 1);
        QCOMPARE(console.messagesShown, 1);
        QCOMPARE(statusFigure(server, "ended-session calls"), 4);
    }
};

QTEST_GUILESS_MAIN(DrillsSessionTest)
#include "test_drills_session.moc"
