/*
 * Drives a Workspace against a fake API and hand-moved timers, and checks which stores it reloads
 * and when. A Harness creates, starts and finally disposes the workspace; a test pushes events
 * into the newest watch stream, advances the timers and reads the recorded API calls back as store
 * names. Launched or pushed work is followed by settle() before its results are checked. The last
 * test does without the Harness and follows WorkspaceScope through a sign-in and a sign-out.
 */
#include <QtTest>

#include "state/ApprovalsStore.h"
#include "state/AppsStore.h"
#include "state/AuditStore.h"
#include "state/KeychainSessionStore.h"
#include "state/MeStore.h"
#include "state/PeopleStore.h"
#include "state/SessionController.h"
#include "state/SystemStore.h"
#include "state/WatchController.h"
#include "state/Workspace.h"
#include "state/WorkspaceScope.h"
#include "tests/component/state/Builders.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeAccessApi.h"
#include "tests/support/FakePlugins.h"
#include "tests/support/Launch.h"
#include "tests/support/ManualTimers.h"
#include "util/PluginRegistry.h"

using namespace quorvel;
using namespace quorvel::state;
using namespace quorvel::test;
using api::ApiError;
using std::chrono::milliseconds;

namespace {

const QStringList admin{"identity-admin"};
const QStringList auditor{"identity-auditor"};

// A started workspace on a fake API, with the watch stream open.
struct Harness {
    std::shared_ptr<FakeAccessApi> api = std::make_shared<FakeAccessApi>();
    // Declared before the workspace, so it is destroyed after it: members go in reverse order.
    ManualTimers timers;
    int ownChanges = 0;
    std::shared_ptr<Workspace> workspace;

    explicit Harness(const QStringList &roles)
    {
        // The same roles go to setPermissions() below, so a reload of the signed-in user agrees
        // with the permissions already set.
        api->answers.whoAmI.always(whoAmI("me", roles));
        // The callback captures this Harness, so the object must stay where it was built and
        // outlive the workspace's use of it.
        workspace = Workspace::create(
            api, [this] { ++ownChanges; }, "me", timers);
        workspace->setPermissions(Permissions(roles));
        workspace->start();
        // emitEvent() takes the last watch stream, so the stream must be open before the
        // constructor returns.
        settle();
    }
    ~Harness()
    {
        // Also runs after tests that disposed the workspace themselves, so dispose() has to accept
        // a second call.
        launch(workspace->dispose());
        settle();
    }

    void emitEvent(const QString &username, qint64 seq)
    {
        api->watchStreams.last()->push(identityEvent(v1::IDENTITY_EVENT_KIND_PERSON_UPDATED, seq, username));
        settle();
    }

    // Which stores reloaded, by the calls that only their load makes.
    QStringList reloaded() const
    {
        // A store that reloaded twice is listed twice, so comparing the exact list also proves
        // that nothing loaded more than once. Calls that match no branch are left out, such as
        // listAudit with a page size other than 100.
        QStringList stores;
        for (const auto &call : api->calls()) {
            QString store;
            if (call.op == "whoAmI")
                store = "me";
            else if (call.op == "listApprovals" && call.arg("states").isEmpty() &&
                     call.arg("awaitingMe") == "false")
                store = "approvals";
            else if (call.op == "getSystemStatus")
                store = "system";
            else if (call.op == "listPeople")
                store = "people";
            else if (call.op == "getPerson")
                store = "detail";
            else if (call.op == "listApps")
                store = "apps";
            else if (call.op == "listAudit" && call.request<v1::ListAuditRequest>().page_size() == 100)
                store = "audit";
            if (!store.isEmpty())
                stores.append(store);
        }
        // Sorted because the order of the calls is not under test; expected lists must be
        // alphabetical too.
        stores.sort();
        return stores;
    }
};

} // namespace

class WorkspaceTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest pairs a slot ending in _data with the slot of the same name and runs that once per
    // row.
    void startupLoadsFollowTheRoles_data()
    {
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QStringList>("loaded");
        QTest::newRow("self-service") << QStringList{} << QStringList{"me"};
        QTest::newRow("auditor") << auditor << QStringList{"approvals", "me", "system"};
        QTest::newRow("admin") << admin << QStringList{"approvals", "me", "system"};
    }

    void startupLoadsFollowTheRoles()
    {
        QFETCH(QStringList, roles);
        QFETCH(QStringList, loaded);
        // The calls are not cleared after the Harness is built, so the expected list covers
        // start() and loadStartup() together.
        Harness h(roles);
        auto run = launch(h.workspace->loadStartup());
        settle();
        QVERIFY(run->succeeded());
        QCOMPARE(h.reloaded(), loaded);
        QVERIFY(h.workspace->me().loaded());
        // Either role opens the matrix; only the row without roles expects false.
        QCOMPARE(h.workspace->apps().matrixAllowed(), !roles.isEmpty());
    }

    // Fifty events within 100 ms: one reload of each loaded store, 200 ms
    // after the first event.
    void burstsCoalesce()
    {
        Harness h(admin);
        launch(h.workspace->loadStartup());
        // The startup load covers just approvals, me and system for an admin, so these three are
        // loaded by hand to have six loaded stores.
        launch(h.workspace->people().reload());
        launch(h.workspace->apps().reload());
        launch(h.workspace->audit().reload());
        settle();
        h.api->clearCalls();

        // The last of the 50 events comes 98 ms after the first, and the loop ends at 100 ms. The
        // next advance is therefore 99 ms, to 199 ms, and one more reaches 200 ms. A delay
        // restarted by each event would not end before 298 ms.
        const auto first = h.timers.now();
        for (int i = 0; i < 50; ++i) {
            h.emitEvent("someone", i + 1);
            h.timers.advance(milliseconds(2));
        }
        QVERIFY(h.reloaded().isEmpty());
        h.timers.advance(first + milliseconds(199) - h.timers.now());
        QVERIFY(h.reloaded().isEmpty());
        h.timers.advance(milliseconds(1));
        QCOMPARE(h.reloaded(), (QStringList{"approvals", "apps", "audit", "me", "people", "system"}));
        h.timers.advance(milliseconds(1000));
        // Still six after another second: the later events of the burst did not start a second
        // reload.
        QCOMPARE(h.reloaded().size(), 6);
    }

    // The second column is the number of times the own-change callback must have run by the end.
    void ownChangeAfterTheFlush_data()
    {
        QTest::addColumn<QString>("about");
        QTest::addColumn<int>("ownChanges");
        QTest::newRow("the signed-in user") << "me" << 1;
        QTest::newRow("someone else") << "other" << 0;
    }

    void ownChangeAfterTheFlush()
    {
        QFETCH(QString, about);
        QFETCH(int, ownChanges);
        Harness h(admin);
        // Holding the answer keeps the reload unfinished, so the test can look at the count in
        // between. The local name hides the builder whoAmI(), hence the qualified call further
        // down.
        auto whoAmI = h.api->answers.whoAmI.hold();
        h.emitEvent(about, 1);
        // A later event about another user in the same 200 ms must not make the workspace forget
        // the one about "me".
        h.emitEvent("third", 2);
        h.timers.advance(milliseconds(200));
        // Only after the reload has finished.
        QCOMPARE(h.ownChanges, 0);
        whoAmI->resolve(quorvel::test::whoAmI("me", admin));
        settle();
        QCOMPARE(h.ownChanges, ownChanges);
    }

    // A self-service user: events reload only their own page.
    void eventsForASelfServiceUser()
    {
        Harness h({});
        launch(h.workspace->loadStartup());
        settle();
        h.api->clearCalls();
        h.emitEvent("someone", 1);
        h.timers.advance(milliseconds(200));
        QCOMPARE(h.reloaded(), QStringList{"me"});
    }

    // Ready signals reload everything at once, without the timer.
    void readyReloadsAtOnce()
    {
        Harness h(auditor);
        h.api->watchStreams.last()->push(identityEvent(v1::IDENTITY_EVENT_KIND_READY));
        settle();
        // Nothing was loaded before the signal, yet these three load; people, apps and audit,
        // which were not loaded either, stay out.
        QCOMPARE(h.reloaded(), (QStringList{"approvals", "me", "system"}));
        QCOMPARE(h.workspace->status().status(), WatchStatus::live);
    }

    void selectedDetailReloadsOnEvents()
    {
        Harness h(admin);
        // Set before select(), which needs the person's answer to show the detail.
        h.api->answers.getPerson.always(detailOf("ann"));
        launch(h.workspace->people().select("ann"));
        settle();
        h.api->clearCalls();
        h.emitEvent("ann", 1);
        h.timers.advance(milliseconds(200));
        QVERIFY(h.reloaded().contains("detail"));
        // The list was never loaded here, so the event reloads the selected person and leaves
        // listPeople alone.
        QVERIFY(!h.reloaded().contains("people"));
    }

    void refreshAfterChange()
    {
        Harness h(admin);
        // Loaded first so that the refresh includes it; people and apps stay unloaded and are
        // missing from the expected list.
        launch(h.workspace->audit().reload());
        settle();
        h.api->clearCalls();
        launch(h.workspace->refreshAfterChange());
        settle();
        QCOMPARE(h.reloaded(), (QStringList{"approvals", "audit", "me", "system"}));
    }

    void disposeCancelsAPendingRefresh()
    {
        Harness h(admin);
        h.emitEvent("someone", 1);
        // The event's refresh is still waiting for its 200 ms, so any store listed at the end was
        // loaded after this point.
        h.api->clearCalls();
        auto disposed = launch(h.workspace->dispose());
        settle();
        QVERIFY(disposed->succeeded());
        // Well past the 200 ms at which the refresh would have run.
        h.timers.advance(milliseconds(500));
        QVERIFY(h.reloaded().isEmpty());
        QVERIFY(h.api->closed());
        QVERIFY(h.api->watchStreams.last()->cancelled());
        QCOMPARE(h.workspace->status().status(), WatchStatus::stopped);
        QVERIFY(h.workspace->people().disposed());
        QVERIFY(h.workspace->system().disposed());
    }

    // A store disposed while a load runs finishes it without notifying.
    void disposedStoreLoadsSilently()
    {
        Harness h(admin);
        auto status = h.api->answers.getSystemStatus.hold();
        // Attached before the load starts, so the zero at the end covers the start of the quiet
        // load as well as its finish.
        QSignalSpy changes(&h.workspace->system(), &BaseStore::changed);
        auto load = launch(h.workspace->system().reload({.quiet = true}));
        launch(h.workspace->dispose());
        settle();
        status->resolve(v1::SystemStatus());
        settle();
        QVERIFY(load->succeeded());
        QCOMPARE(changes.size(), 0);
    }

    // Before sign-in the scope hands out placeholders on the signed-out API;
    // once signed in, the workspace's own stores.
    void scopeSwitchesBetweenPlaceholdersAndTheWorkspace()
    {
        PluginRegistry plugins;
        plugins.registerSecureStorage(std::make_shared<FakeSecureStorage>());
        KeychainSessionStore store(plugins);
        FakeApiFactory apis;
        ManualTimers timers;
        SessionController controller(store, apis.factory(), Clock::system(), timers);
        WorkspaceScope scope(controller);
        QSignalSpy switches(&scope, &WorkspaceScope::changed);

        PeopleStore &placeholder = scope.store<PeopleStore>();
        // Asking again gives the same object, which is why the reference can be kept and compared
        // after the sign-out.
        QCOMPARE(&scope.store<PeopleStore>(), &placeholder);
        auto reload = launch(placeholder.reload());
        settle();
        // The failure ends up in the store's error(); the reload task itself succeeds.
        QVERIFY(reload->succeeded());
        QCOMPARE(placeholder.error()->code(), 16);
        QCOMPARE(placeholder.error()->message(), QStringLiteral("Sign in first."));

        // The answers are prepared before signIn(), which launches the calls that use them.
        auto api = apis.prepare();
        api->answers.login.reply(loginReply("ann", "t"));
        api->answers.whoAmI.always(whoAmI("ann", admin));
        launch(controller.signIn("ann", "pw", "123456"));
        settle();
        // One change for the sign-in; the sign-out adds the second.
        QCOMPARE(switches.size(), 1);
        QCOMPARE(&scope.store<PeopleStore>(), &controller.workspace()->people());
        QCOMPARE(&scope.store<MeStore>(), &controller.workspace()->me());
        QCOMPARE(&scope.store<SystemStore>(), &controller.workspace()->system());
        QVERIFY(scope.store<MeStore>().loaded());

        launch(controller.signOut());
        settle();
        QCOMPARE(switches.size(), 2);
        // The placeholder from before the sign-in is handed out again, not a new one.
        QCOMPARE(&scope.store<PeopleStore>(), &placeholder);
        QVERIFY(!scope.store<AuditStore>().loaded());
    }
};

// Supplies a main() with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(WorkspaceTest)
#include "test_workspace.moc"
