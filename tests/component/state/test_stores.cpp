/*
 * Checks the stores behind the screens (people, apps, approvals, audit, the user's own page and
 * system) against a FakeAccessApi. A test builds an On<Store>, queues answers, launches store
 * operations and calls settle() to let them run; queued answers go to calls in the order the calls
 * are made. Answers taken with hold() are resolved later, in an order the test picks, to show that
 * a late answer does not overwrite a newer one. Besides the data, the tests check which requests
 * were sent, how often changed was emitted and what stays visible after a failure.
 */
#include <QtTest>

#include <QCryptographicHash>

#include "api/Time.h"
#include "state/ApprovalsStore.h"
#include "state/AppsStore.h"
#include "state/AuditStore.h"
#include "state/MeStore.h"
#include "state/PeopleStore.h"
#include "state/SystemStore.h"
#include "tests/component/state/Builders.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeAccessApi.h"
#include "tests/support/FakePlugins.h"
#include "tests/support/Launch.h"

using namespace quorvel;
using namespace quorvel::state;
using namespace quorvel::test;
using api::ApiError;

namespace {

// One store on a fake API of its own, with its notifications counted. The order of the members
// matters: the store is built from the API, and the spy needs the finished store.
template <typename S> struct On {
    std::shared_ptr<FakeAccessApi> api = std::make_shared<FakeAccessApi>();
    std::shared_ptr<S> store = std::make_shared<S>(api);
    // Counts runs of the hook through which a store asks the workspace to refresh. The tests
    // expect it after successful changes and not after failed ones.
    int afterChanges = 0;
    QSignalSpy changes{store.get(), &BaseStore::changed};

    On()
    {
        // Not each store has this hook, so the call is compiled in only where it exists and the
        // counter stays 0 elsewhere. The hook captures this, so the object must stay where it was
        // built.
        if constexpr (requires { store->setAfterChange([] {}); })
            store->setAfterChange([this] { ++afterChanges; });
    }
};

v1::ListApprovalRequestsResponse approvalsPage(int count, const QString &next, int firstId = 0)
{
    // States alternate by position, starting with pending, and the ids count up from firstId. With
    // a count of 4 and firstId 0, requests 0 and 2 are pending and 1 and 3 approved. An empty next
    // token marks the last page.
    v1::ListApprovalRequestsResponse page;
    for (int i = 0; i < count; ++i) {
        auto *request = page.add_requests();
        request->set_id(QString::number(firstId + i).toStdString());
        request->set_state(i % 2 ? v1::APPROVAL_STATE_APPROVED : v1::APPROVAL_STATE_PENDING);
    }
    page.set_next_page_token(next.toStdString());
    return page;
}

v1::ExportAuditResponse chunk(const QByteArray &bytes)
{
    v1::ExportAuditResponse message;
    message.set_chunk(bytes.toStdString());
    return message;
}

v1::ExportAuditResponse info(const QString &fileName, qint64 count)
{
    // Carries the server's file name and entry count, not file content, so none of it may end up
    // in the exported bytes.
    v1::ExportAuditResponse message;
    message.mutable_info()->set_file_name(fileName.toStdString());
    message.mutable_info()->set_entry_count(count);
    return message;
}

// The reads of every request, leaving out the reads of what awaits the user.
QList<FakeCall> everythingReads(const FakeAccessApi &api)
{
    // The fake logs both kinds of read under listApprovals and keeps the argument as text, hence
    // the comparison with "false".
    QList<FakeCall> out;
    for (const auto &call : api.calls(QStringLiteral("listApprovals")))
        if (call.arg(QStringLiteral("awaitingMe")) == QStringLiteral("false"))
            out.append(call);
    return out;
}

} // namespace

class StoresTest : public QObject {
    Q_OBJECT

private slots:
    // ---------------------------------------------------------------- load protocol

    void failedLoadKeepsTheDataBesideTheError()
    {
        On<SystemStore> s;
        v1::SystemStatus status;
        status.set_version("1.2");
        // Queued for three loads in turn: one that succeeds, one that fails and one that succeeds
        // again. The last has to clear the error that the second left.
        s.api->answers.getSystemStatus.reply(status);
        s.api->answers.getSystemStatus.fail(ApiError(14, "unreachable"));
        s.api->answers.getSystemStatus.reply(status);

        launch(s.store->reload());
        settle();
        QCOMPARE(s.changes.size(), 2); // loading, then done
        // A quiet load does not announce that it is loading, but it still reports its failure, so
        // the count rises by one instead of two.
        launch(s.store->reload({.quiet = true}));
        settle();
        QCOMPARE(s.changes.size(), 3); // a quiet load notifies once
        QVERIFY(s.store->loaded());
        QCOMPARE(s.store->error()->message(), QStringLiteral("unreachable"));
        QCOMPARE(s.store->status()->version(), "1.2");
        launch(s.store->reload());
        settle();
        QVERIFY(!s.store->error());
        QVERIFY(!s.store->loading());
    }

    // ---------------------------------------------------------------- people

    void peopleRequestUsesTheFilters()
    {
        On<PeopleStore> s;
        s.store->setFilters(
            {.query = QStringLiteral("  ann "),
             .states = QList<v1::PersonState>{v1::PERSON_STATE_OFFBOARDED, v1::PERSON_STATE_ACTIVE}});
        // A nullopt field means that the filter stays as it is, not that it is cleared; the
        // request below still carries the values from the first call.
        s.store->setFilters({.query = std::nullopt, .states = std::nullopt});
        // Setting filters neither notifies nor loads. The caller has to follow with reload().
        QCOMPARE(s.changes.size(), 0);
        launch(s.store->reload());
        settle();
        const auto call = s.api->calls("listPeople").value(0);
        QCOMPARE(call.arg("query"), QStringLiteral("ann"));
        // The states go out in the order given, as enum numbers: offboarded is 3 and active is 1.
        QCOMPARE(call.arg("states"), QStringLiteral("3,1"));
        QCOMPARE(call.arg("pageToken"), QString());
    }

    void peopleDefaultStates()
    {
        On<PeopleStore> s;
        launch(s.store->reload());
        settle();
        // Without a filter the store asks for states 1 and 2, which leaves offboarded people (3)
        // out unless they are asked for.
        QCOMPARE(s.api->calls("listPeople").value(0).arg("states"), QStringLiteral("1,2"));
    }

    // Only the newest request's answer is shown; loading ends with it.
    void stalePeopleAnswersAreDropped_data()
    {
        QTest::addColumn<bool>("newestFirst");
        QTest::newRow("newest answer arrives first") << true;
        QTest::newRow("oldest answer arrives first") << false;
    }

    void stalePeopleAnswersAreDropped()
    {
        QFETCH(bool, newestFirst);
        On<PeopleStore> s;
        // Holds go to calls in order, so older belongs to the first reload and newer to the one
        // made after the filter changed.
        auto older = s.api->answers.listPeople.hold();
        auto newer = s.api->answers.listPeople.hold();
        launch(s.store->reload());
        s.store->setFilters({.query = QStringLiteral("b"), .states = std::nullopt});
        launch(s.store->reload());
        settle();

        if (newestFirst) {
            newer->resolve(peoplePage({"bea"}));
            settle();
            QVERIFY(!s.store->loading());
            // The late answer still contains ann. If the store applied answers as they arrived,
            // she would reappear under a filter that does not match her.
            older->resolve(peoplePage({"ann", "bea"}));
        } else {
            older->resolve(peoplePage({"ann", "bea"}));
            settle();
            // The older answer neither fills the list nor ends the loading state, because the
            // request that counts is still out.
            QVERIFY(s.store->loading());
            QVERIFY(s.store->people().isEmpty());
            newer->resolve(peoplePage({"bea"}));
        }
        settle();
        QCOMPARE(usernames(s.store->people()), QStringList{"bea"});
        QVERIFY(!s.store->loading());
    }

    void loadMorePressedTwiceSendsOneRequest()
    {
        On<PeopleStore> s;
        s.api->answers.listPeople.reply(peoplePage({"ann"}, "p2"));
        launch(s.store->reload());
        settle();
        auto page = s.api->answers.listPeople.hold();
        // The second call finds a page request under way and sends nothing. The count of 2 is the
        // first load plus one page; without the guard bob would be added twice.
        launch(s.store->loadMore());
        launch(s.store->loadMore());
        settle();
        QCOMPARE(s.api->count("listPeople"), 2);
        QCOMPARE(s.api->calls("listPeople").last().arg("pageToken"), QStringLiteral("p2"));
        page->resolve(peoplePage({"bob"}));
        settle();
        QCOMPARE(usernames(s.store->people()), (QStringList{"ann", "bob"}));
        QVERIFY(!s.store->nextPageToken());
        // With no next token there is nothing left to read, so this call must not reach the server
        // either.
        launch(s.store->loadMore());
        settle();
        QCOMPARE(s.api->count("listPeople"), 2);
    }

    // A page read adds its people after the others, which stay where they are: the list
    // grows by the page alone, and a reload starts it afresh.
    void pagesAddWithoutMovingThePeopleBefore()
    {
        On<PeopleStore> s;
        s.api->answers.listPeople.reply(peoplePage({"ann", "bea"}, "p2"));
        s.api->answers.listPeople.reply(peoplePage({"cid"}, "p3"));
        s.api->answers.listPeople.reply(peoplePage({"dan", "eve"}));
        s.api->answers.listPeople.reply(peoplePage({"fay"}));
        launch(s.store->reload());
        settle();
        // Raw addresses are kept across two page loads on purpose. Equal usernames would not show
        // that the elements stayed in place; code that holds on to a person while pages arrive
        // depends on that.
        const v1::Person *first = &s.store->people()[0];
        const v1::Person *second = &s.store->people()[1];
        launch(s.store->loadMore());
        settle();
        launch(s.store->loadMore());
        settle();
        QCOMPARE(usernames(s.store->people()), (QStringList{"ann", "bea", "cid", "dan", "eve"}));
        QCOMPARE(&s.store->people()[0], first);
        QCOMPARE(&s.store->people()[1], second);
        QCOMPARE(s.store->people()[4].username(), "eve");
        QCOMPARE(s.store->people().last().username(), "eve");
        const int generation = s.store->listGeneration();
        launch(s.store->reload());
        settle();
        QCOMPARE(usernames(s.store->people()), QStringList{"fay"});
        // Two pages were added before this without a check on the number; here one answered reload
        // raises it by exactly one.
        QCOMPARE(s.store->listGeneration(), generation + 1);
    }

    // The list stays beside the error; a later page does not clear it.
    void failedReloadThenNextPage()
    {
        On<PeopleStore> s;
        s.api->answers.listPeople.reply(peoplePage({"ann"}, "p2"));
        s.api->answers.listPeople.fail(ApiError(14, "unreachable"));
        s.api->answers.listPeople.reply(peoplePage({"bob"}));
        launch(s.store->reload());
        settle();
        launch(s.store->reload());
        settle();
        QCOMPARE(usernames(s.store->people()), QStringList{"ann"});
        QCOMPARE(s.store->error()->message(), QStringLiteral("unreachable"));
        // The token "p2" from the first load still works, because the failed reload kept the list
        // together with its position.
        launch(s.store->loadMore());
        settle();
        QCOMPARE(usernames(s.store->people()), (QStringList{"ann", "bob"}));
        // The error belongs to the reload, and the list is still the old one, so adding a page to
        // it does not make the error out of date.
        QVERIFY(s.store->error());
    }

    // A page extends the list it follows; a reload that answers replaces it, one that fails
    // keeps it: the list generation tells the screen which.
    void thePeoplesListGenerationChangesOnlyWhenReplaced()
    {
        On<PeopleStore> s;
        s.api->answers.listPeople.reply(peoplePage({"ann"}, "p2"));
        s.api->answers.listPeople.reply(peoplePage({"bob"}));
        s.api->answers.listPeople.fail(ApiError(14, "unreachable"));
        s.api->answers.listPeople.reply(peoplePage({"cy"}));
        const int start = s.store->listGeneration();
        launch(s.store->reload());
        settle();
        const int first = s.store->listGeneration();
        // Even the first load counts as a replacement, here of the empty list the store starts
        // with.
        QVERIFY(first != start);
        launch(s.store->loadMore());
        settle();
        QCOMPARE(usernames(s.store->people()), (QStringList{"ann", "bob"}));
        QCOMPARE(s.store->listGeneration(), first);
        launch(s.store->reload());
        settle();
        QVERIFY(s.store->error());
        // Reading a page and failing to reload both leave the number alone. A screen can compare
        // it to decide whether to keep its scroll position and selection or start afresh.
        QCOMPARE(s.store->listGeneration(), first);
        launch(s.store->reload());
        settle();
        QCOMPARE(usernames(s.store->people()), QStringList{"cy"});
        QVERIFY(s.store->listGeneration() != first);
    }

    void reloadSupersedesAPageRequest()
    {
        On<PeopleStore> s;
        s.api->answers.listPeople.reply(peoplePage({"ann"}, "p2"));
        launch(s.store->reload());
        settle();
        // The held answer goes to loadMore(), which is launched first, and the queued reply to the
        // reload after it.
        auto page = s.api->answers.listPeople.hold();
        s.api->answers.listPeople.reply(peoplePage({"cy"}));
        launch(s.store->loadMore());
        launch(s.store->reload({.quiet = true}));
        settle();
        // This page continues the list that the reload has replaced meanwhile. Added now, bob
        // would follow cy although the two come from different lists.
        page->resolve(peoplePage({"bob"}));
        settle();
        QCOMPARE(usernames(s.store->people()), QStringList{"cy"});
        // The page request had its own part in the loading state, which must not stay set because
        // its answer was dropped.
        QVERIFY(!s.store->loading());
    }

    void selectingAnotherPersonDropsTheOldDetail()
    {
        On<PeopleStore> s;
        auto annDetail = s.api->answers.getPerson.hold();
        s.api->answers.getPerson.reply(detailOf("bea"));
        launch(s.store->select("ann"));
        launch(s.store->select("bea"));
        settle();
        // ann's detail arrives after bea was chosen. Taking it would show one person's data under
        // another's name, and a change made then would carry the wrong version.
        annDetail->resolve(detailOf("ann"));
        settle();
        QCOMPARE(QString::fromStdString(s.store->detail()->person().username()), QStringLiteral("bea"));
        QCOMPARE(*s.store->selected(), QStringLiteral("bea"));
    }

    void detailFailureKeepsTheOldDetail()
    {
        On<PeopleStore> s;
        s.api->answers.getPerson.reply(detailOf("ann", 4));
        s.api->answers.getPerson.fail(ApiError(5, "No such person."));
        launch(s.store->select("ann"));
        settle();
        launch(s.store->reloadDetail());
        settle();
        QCOMPARE(s.store->version(), 4);
        // The detail has an error of its own, so a failure here does not mark the list as failed.
        // The old detail and its version 4 stay visible beside it.
        QCOMPARE(s.store->detailError()->message(), QStringLiteral("No such person."));
        // Selecting nobody clears the detail, its error and the version, which goes back to 0.
        launch(s.store->select(std::nullopt));
        settle();
        QVERIFY(!s.store->detail());
        QVERIFY(!s.store->detailError());
        QCOMPARE(s.store->version(), 0);
    }

    // A change carries the shown version, then list and detail reload quietly
    // and the workspace refreshes.
    void changeReloadsListAndDetail()
    {
        On<PeopleStore> s;
        s.api->answers.getPerson.reply(detailOf("ann", 7));
        launch(s.store->select("ann"));
        launch(s.store->reload());
        settle();
        // Forgets the calls made by selecting and loading, so the counts below cover what the
        // change itself caused.
        s.api->clearCalls();
        s.api->answers.getPerson.reply(detailOf("ann", 8));
        const int notificationsBefore = int(s.changes.size());

        auto run = launch(s.store->disable("ann", "left the company"));
        settle();
        QVERIFY(run->succeeded());
        const auto call = s.api->calls("disablePerson").value(0);
        // disable() takes no version from the caller; the store adds the one of the detail on
        // show, so the server can refuse if somebody changed the person meanwhile.
        QCOMPARE(call.arg("expectedVersion"), QStringLiteral("7"));
        QCOMPARE(call.arg("reason"), QStringLiteral("left the company"));
        QCOMPARE(s.api->count("listPeople"), 1);
        QCOMPARE(s.api->count("getPerson"), 1);
        QCOMPARE(s.store->version(), 8);
        // The hook runs once for the change, not once for each of the two reloads that follow it.
        QCOMPARE(s.afterChanges, 1);
        QVERIFY(!s.store->loading());
        QCOMPARE(int(s.changes.size()) - notificationsBefore, 2); // one per quiet reload
    }

    // Code 10: the detail is read again before the error reaches the screen;
    // any other failure reloads nothing.
    void failedChanges_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("detailReads");
        QTest::newRow("version conflict (10)") << 10 << 1;
        QTest::newRow("refused (9)") << 9 << 0;
    }

    void failedChanges()
    {
        QFETCH(int, code);
        QFETCH(int, detailReads);
        On<PeopleStore> s;
        s.api->answers.getPerson.reply(detailOf("ann", 3));
        launch(s.store->select("ann"));
        settle();
        s.api->clearCalls();
        s.api->answers.updatePerson.fail(ApiError(code, "Not done."));
        // Held so that the test can look while the detail is being read again. In the row with
        // code 9 nobody asks for it, and resolving it later changes nothing.
        auto current = s.api->answers.getPerson.hold();

        auto run = launch(s.store->update("ann", 3, "Ann A.", "note"));
        settle();
        QCOMPARE(s.api->count("getPerson"), detailReads);
        // On a version conflict the caller must still be waiting here. If the error came first,
        // the screen would show it beside the outdated detail, and trying again would conflict
        // again.
        QCOMPARE(run->finished, detailReads == 0);
        current->resolve(detailOf("ann", 4));
        settle();
        QCOMPARE(run->error().code(), code);
        QCOMPARE(run->error().message(), QStringLiteral("Not done."));
        // After a conflict the store holds version 4, so a second attempt can succeed. After a
        // plain refusal it keeps 3, because nothing was read.
        QCOMPARE(s.store->version(), detailReads ? 4 : 3);
        QCOMPARE(s.api->count("listPeople"), 0);
        QCOMPARE(s.afterChanges, 0);
    }

    void createSelectsTheNewPerson()
    {
        On<PeopleStore> s;
        v1::CreatePersonResponse created;
        *created.mutable_person() = person("neo");
        created.set_initial_password("one-time");
        s.api->answers.createPerson.reply(created);
        s.api->answers.getPerson.always(detailOf("neo"));
        v1::CreatePersonRequest request;
        request.set_username("neo");

        auto run = launch(s.store->create(request));
        settle();
        QVERIFY(run->succeeded());
        // The initial password reaches the screen as the operation's own result, apart from the
        // person that the store then selects and loads.
        QCOMPARE(run->value->initial_password(), "one-time");
        QCOMPARE(*s.store->selected(), QStringLiteral("neo"));
        QCOMPARE(QString::fromStdString(s.store->detail()->person().username()), QStringLiteral("neo"));
        QCOMPARE(s.api->calls("createPerson").value(0).request<v1::CreatePersonRequest>().username(), "neo");
    }

    void grantsAndSessions()
    {
        On<PeopleStore> s;
        v1::GrantResponse pendingGrant;
        // The server may answer a grant change with an approval request when it does not take
        // effect at once. The store passes that on, and the workspace refreshes in this case too.
        pendingGrant.mutable_approval_request()->set_id("req-1");
        s.api->answers.setGrantExpiry.reply(pendingGrant);
        s.api->answers.endAllSessions.reply(3);

        // nullopt stands for a grant without an end and is recorded as an empty expiry.
        auto expiry = launch(s.store->setExpiry("g1", std::nullopt, "no end"));
        auto ended = launch(s.store->endAllSessions("ann", "leaving"));
        settle();
        QCOMPARE(expiry->value->approval_request().id(), "req-1");
        QCOMPARE(s.api->calls("setGrantExpiry").value(0).arg("expiry"), QString());
        QCOMPARE(*ended->value, 3);
        // Ending somebody else's sessions spares none of them; MeStore::endOthers() uses the same
        // call with keepCurrent true.
        QCOMPARE(s.api->calls("endAllSessions").value(0).arg("keepCurrent"), QStringLiteral("false"));
        QCOMPARE(s.afterChanges, 2);
    }

    // ---------------------------------------------------------------- apps

    void appsMatrix_data()
    {
        // The matrix is read only when the user may see it and a screen is showing it; each of the
        // other rows has one of the two conditions false.
        QTest::addColumn<bool>("matrixAllowed");
        QTest::addColumn<bool>("matrixShown");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("firstApp");
        // The matrix is asked for before the registry answers.
        QTest::newRow("reader, matrix shown")
            << true << true << QStringList{"getAccessMatrix", "listApps"} << "from-matrix";
        // Another screen needs names only: a large directory's matrix stays unread.
        QTest::newRow("reader, matrix not shown") << true << false << QStringList{"listApps"} << "listed";
        QTest::newRow("self-service") << false << true << QStringList{"listApps"} << "listed";
    }

    void appsMatrix()
    {
        QFETCH(bool, matrixAllowed);
        QFETCH(bool, matrixShown);
        QFETCH(QStringList, calls);
        QFETCH(QString, firstApp);
        On<AppsStore> s;
        v1::ListAppsResponse listed;
        listed.add_apps()->set_id("listed");
        // Held to show that both requests go out side by side. Had the store waited for the
        // registry before asking for the matrix, getAccessMatrix would not be in the list of calls
        // yet.
        const auto registry = s.api->answers.listApps.hold();
        v1::GetAccessMatrixResponse matrix;
        matrix.add_rows();
        auto *app = matrix.add_apps();
        app->set_id("from-matrix");
        app->add_roles()->set_id("viewer");
        s.api->answers.getAccessMatrix.reply(matrix);
        s.store->setMatrixAllowed(matrixAllowed);
        // showMatrix() returns a handle, and the matrix counts as shown for as long as the handle
        // lives. The null pointer stands for a screen that never asked for it.
        const auto shown = matrixShown ? s.store->showMatrix() : nullptr;
        s.store->setIncludeInactive(true);

        launch(s.store->reload());
        settle();
        QStringList made;
        for (const auto &call : s.api->calls())
            made.append(call.op);
        QCOMPARE(made, calls);
        // In the first row the matrix has already answered, but the load is not over until the
        // registry has answered as well.
        QVERIFY(s.store->loading());
        registry->resolve(listed);
        settle();
        QVERIFY(!s.store->loading());
        // With the matrix read, its own apps take the place of those from the registry, so
        // "listed" can no longer be found. Without it the registry's list stays.
        QCOMPARE(QString::fromStdString(s.store->apps().value(0).id()), firstApp);
        const bool read = matrixAllowed && matrixShown;
        QCOMPARE(s.store->rows().size(), read ? 1 : 0);
        if (read) {
            QCOMPARE(s.api->calls("getAccessMatrix").value(0).arg("includeInactive"), QStringLiteral("true"));
            QVERIFY(s.store->role("from-matrix", "viewer"));
            QVERIFY(!s.store->role("from-matrix", "admin"));
            QVERIFY(!s.store->app("listed"));
        }
    }

    // Either answer failing fails the load with its own error; the registry,
    // read first, stays when only the matrix fails.
    void appsFailure_data()
    {
        QTest::addColumn<bool>("registryFails");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("firstApp");
        // The registry failing leaves no apps at all, and value(0) then gives a default app whose
        // id is the empty text expected here.
        QTest::newRow("registry") << true << "no registry"
                                  << "";
        QTest::newRow("matrix") << false << "no matrix"
                                << "listed";
    }

    // When its screen goes, the matrix is let go, and a reload reads the registry alone;
    // an answer that arrives after the screen went is not kept either.
    void appsMatrixLeftWithItsScreen()
    {
        On<AppsStore> s;
        v1::GetAccessMatrixResponse matrix;
        matrix.add_rows();
        s.api->answers.listApps.always(v1::ListAppsResponse());
        s.api->answers.getAccessMatrix.reply(matrix);
        auto shown = s.store->showMatrix();
        // The new screen takes its handle before the old one lets go. The matrix must survive the
        // first reset() and be dropped with the second, or changing screens would empty it for no
        // reason.
        auto alsoShown = s.store->showMatrix(); // a screen replacing another one
        launch(s.store->reload());
        settle();
        QCOMPARE(s.store->rows().size(), 1);
        shown.reset();
        QCOMPARE(s.store->rows().size(), 1);
        alsoShown.reset();
        QCOMPARE(s.store->rows().size(), 0);
        launch(s.store->reload());
        settle();
        // Still the one read from before: with no handle alive, the reload left the matrix alone.
        QCOMPARE(s.api->count("getAccessMatrix"), 1);

        shown = s.store->showMatrix();
        const auto late = s.api->answers.getAccessMatrix.hold();
        launch(s.store->reload());
        settle();
        // The screen goes while its request is out, so the answer has nobody to serve. Keeping it
        // would hold a large matrix in memory until some later screen came and went.
        shown.reset();
        late->resolve(matrix);
        settle();
        QCOMPARE(s.store->rows().size(), 0);
    }

    // The matrix read before "include disabled and offboarded" changed may answer after
    // the one read since: the newer answer stays, whichever comes first.
    void staleMatrixAnswersAreDropped_data() { stalePeopleAnswersAreDropped_data(); }

    void staleMatrixAnswersAreDropped()
    {
        QFETCH(bool, newestFirst);
        On<AppsStore> s;
        s.api->answers.listApps.always(v1::ListAppsResponse());
        auto shown = s.store->showMatrix();
        // The answers differ in size, one row against two, so the number of rows tells which of
        // them the store kept.
        v1::GetAccessMatrixResponse activeOnly;
        activeOnly.add_rows();
        v1::GetAccessMatrixResponse everyone;
        everyone.add_rows();
        everyone.add_rows();
        auto older = s.api->answers.getAccessMatrix.hold();
        auto newer = s.api->answers.getAccessMatrix.hold();
        launch(s.store->reload({.quiet = true}));
        s.store->setIncludeInactive(true);
        launch(s.store->reload({.quiet = true}));
        settle();
        if (newestFirst) {
            newer->resolve(everyone);
            settle();
            QCOMPARE(s.store->rows().size(), 2);
            older->resolve(activeOnly);
        } else {
            older->resolve(activeOnly);
            settle();
            // Still empty: the older answer is not shown even for the time until the newer one
            // arrives, since it was read with the earlier setting.
            QCOMPARE(s.store->rows().size(), 0);
            newer->resolve(everyone);
        }
        settle();
        QCOMPARE(s.store->rows().size(), 2);
        QCOMPARE(s.api->count("getAccessMatrix"), 2);
    }

    void appsFailure()
    {
        QFETCH(bool, registryFails);
        QFETCH(QString, message);
        QFETCH(QString, firstApp);
        On<AppsStore> s;
        v1::ListAppsResponse listed;
        listed.add_apps()->set_id("listed");
        v1::GetAccessMatrixResponse matrix;
        matrix.add_rows();
        matrix.add_apps()->set_id("from-matrix");
        if (registryFails) {
            s.api->answers.listApps.fail(ApiError(14, "no registry"));
            // The matrix answers normally in this case and is still not kept. The load as a whole
            // failed, so rows() is empty in both rows of the table.
            s.api->answers.getAccessMatrix.reply(matrix);
        } else {
            s.api->answers.listApps.reply(listed);
            s.api->answers.getAccessMatrix.fail(ApiError(14, "no matrix"));
        }

        const auto shown = s.store->showMatrix();
        launch(s.store->reload());
        settle();
        QVERIFY(s.store->error());
        QCOMPARE(s.store->error()->message(), message);
        QCOMPARE(QString::fromStdString(s.store->apps().value(0).id()), firstApp);
        QCOMPARE(s.store->rows().size(), 0);
    }

    // ---------------------------------------------------------------- approvals

    // Pages until the token runs out or at least 1000 requests are in.
    void approvalsPaging_data()
    {
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("pagesOnServer");
        QTest::addColumn<int>("pagesRead");
        // After three pages of 300 there are 900 requests, which is under 1000, so a fourth is
        // read and the list ends at 1200. With pages of 200 the fifth reaches exactly 1000, and
        // the sixth is not read.
        QTest::newRow("stops after the page reaching 1000") << 300 << 6 << 4;
        QTest::newRow("exactly 1000") << 200 << 6 << 5;
        QTest::newRow("server runs out first") << 200 << 2 << 2;
    }

    void approvalsPaging()
    {
        QFETCH(int, pageSize);
        QFETCH(int, pagesOnServer);
        QFETCH(int, pagesRead);
        On<ApprovalsStore> s;
        for (int i = 0; i < pagesOnServer; ++i) {
            const bool last = i == pagesOnServer - 1;
            // Each page but the last names the next one, and its ids start at i * pageSize, so no
            // id occurs twice across the pages.
            s.api->answers.listApprovals.reply(
                approvalsPage(pageSize, last ? QString() : "page-" + QString::number(i + 1), i * pageSize));
        }
        launch(s.store->reload());
        settle();
        const auto calls = everythingReads(*s.api);
        QCOMPARE(calls.size(), pagesRead);
        QCOMPARE(calls.value(0).arg("pageToken"), QString());
        QCOMPARE(calls.value(1).arg("pageToken"), QStringLiteral("page-1"));
        QCOMPARE(calls.value(0).arg("states"), QString());
        // The page that crosses the limit is kept whole; nothing is cut back to 1000.
        QCOMPARE(s.store->requests().size(), pagesRead * pageSize);
        // A request is either pending or closed, so the two lists together must be as long as the
        // whole.
        QCOMPARE(s.store->pending().size() + s.store->closed().size(), s.store->requests().size());
        QCOMPARE(s.store->pending().value(0).state(), v1::APPROVAL_STATE_PENDING);
        QCOMPARE(s.store->closed().value(0).state(), v1::APPROVAL_STATE_APPROVED);
    }

    void decisions()
    {
        On<ApprovalsStore> s;
        s.api->answers.reject.fail(ApiError(7, "You cannot decide your own request."));
        auto approved = launch(s.store->approve("r1", "ok"));
        settle();
        QVERIFY(approved->succeeded());
        QCOMPARE(everythingReads(*s.api).size(), 1);
        QCOMPARE(s.afterChanges, 1);

        auto rejected = launch(s.store->reject("r2", "no"));
        settle();
        QCOMPARE(rejected->error().code(), 7);
        // A refused decision changed nothing on the server, so it causes no new read and no
        // refresh, and both counts keep their values from the approval.
        QCOMPARE(everythingReads(*s.api).size(), 1);
        QCOMPARE(s.afterChanges, 1);
    }

    // What awaits the user is the server's answer to its own read, kept to requests still
    // pending in the whole list; that read failing fails the load.
    void awaitingMe()
    {
        On<ApprovalsStore> s;
        auto all = approvalsPage(4, QString());
        s.api->answers.listApprovals.always(all);
        v1::ListApprovalRequestsResponse mine;
        *mine.add_requests() = all.requests(0);
        *mine.add_requests() = all.requests(2);
        s.api->answers.listAwaitingMe.always(mine);
        launch(s.store->reload());
        settle();
        QStringList ids;
        for (const auto &r : s.store->awaitingMe())
            ids << QString::fromStdString(r.id());
        QCOMPARE(ids, QStringList({QString::fromStdString(all.requests(0).id()),
                                   QString::fromStdString(all.requests(2).id())}));
        QVERIFY(s.store->awaits(ids.value(1)));
        QVERIFY(!s.store->awaits(QString::fromStdString(all.requests(1).id())));

        // Decided here, it leaves at once, before the reload says so.
        auto decided = all.requests(0);
        decided.set_state(v1::APPROVAL_STATE_APPROVED);
        s.api->answers.approve.reply(decided);
        // Holding the reload leaves only the approve answer to work with. The list of awaited
        // requests must drop from two to one on that alone.
        const auto reloaded = s.api->answers.listApprovals.hold();
        launch(s.store->approve(ids.value(0), QString()));
        settle();
        QCOMPARE(s.store->awaitingMe().size(), 1);

        s.api->answers.listAwaitingMe.alwaysFail(ApiError(14, "The server is not answering."));
        // Lets the reload started by approve() get its list, so that it is not left suspended when
        // the next load begins.
        reloaded->resolve(all);
        launch(s.store->reload());
        settle();
        QCOMPARE(s.store->error()->message(), QStringLiteral("The server is not answering."));
    }

    void decidedRequestShowsBeforeTheReloadAnswers()
    {
        On<ApprovalsStore> s;
        s.api->answers.listApprovals.reply(approvalsPage(2, QString()));
        launch(s.store->reload());
        settle();
        QCOMPARE(s.store->pending().size(), 1);
        // Request 0 is the pending one of the two. The copy is changed into what the server would
        // send back after the decision.
        v1::ApprovalRequest decided = s.store->pending().value(0);
        decided.set_state(v1::APPROVAL_STATE_APPROVED);
        decided.set_decided_by("grace");
        s.api->answers.approve.reply(decided);
        const auto reloaded = s.api->answers.listApprovals.hold();

        auto approved = launch(s.store->approve(QString::fromStdString(decided.id()), QString()));
        settle();
        QVERIFY(reloaded->awaited());
        // The answer to approve already contains the decided request, and the store puts it into
        // the list in place of the old one while the reload is still running.
        QVERIFY(s.store->pending().isEmpty());
        QCOMPARE(s.store->closed().size(), 2);
        QCOMPARE(s.store->requests().value(0).decided_by(), "grace");
        // The workspace is refreshed only after the store's own reload has ended, so the hook has
        // not run yet.
        QCOMPARE(s.afterChanges, 0);

        // This page still has request 0 as pending. It replaces the local change, since the
        // server's list counts for more than what the store put in between.
        reloaded->resolve(approvalsPage(2, QString()));
        settle();
        QVERIFY(approved->succeeded());
        QCOMPARE(s.store->pending().size(), 1); // the reload's answer holds
        QCOMPARE(s.afterChanges, 1);
    }

    // ---------------------------------------------------------------- audit

    void auditRequest()
    {
        On<AuditStore> s;
        const QDateTime since(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
        // Surrounding spaces are removed from the person and the action, but the app id is sent
        // exactly as given.
        s.store->setFilters({.person = QStringLiteral(" ann "),
                             .appId = QStringLiteral(" billing "),
                             .action = QStringLiteral(" person.disable "),
                             .since = since,
                             .until = std::nullopt,
                             .clearTimes = false});
        launch(s.store->reload());
        settle();
        const auto request = s.api->calls("listAudit").value(0).request<v1::ListAuditRequest>();
        QCOMPARE(request.page_size(), 100);
        QCOMPARE(request.person(), "ann");
        QCOMPARE(request.app_id(), " billing ");
        QCOMPARE(request.action(), "person.disable");
        QCOMPARE(api::instant(request.since()), std::optional(since));
        QVERIFY(!request.has_until());
        QCOMPARE(request.page_token(), "");
    }

    void auditClearTimes()
    {
        On<AuditStore> s;
        const QDateTime t(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
        // nullopt means that a time stays as it is, so it cannot be used to remove one. That is
        // what clearTimes is for, and it wins even when a new time is passed with it, as the
        // second call shows.
        s.store->setFilters({.person = std::nullopt,
                             .appId = std::nullopt,
                             .action = std::nullopt,
                             .since = t,
                             .until = t,
                             .clearTimes = false});
        s.store->setFilters({.person = std::nullopt,
                             .appId = std::nullopt,
                             .action = std::nullopt,
                             .since = t,
                             .until = std::nullopt,
                             .clearTimes = true});
        QVERIFY(!s.store->since());
        QVERIFY(!s.store->until());
        QCOMPARE(s.changes.size(), 0);
    }

    void auditPaging()
    {
        On<AuditStore> s;
        v1::ListAuditResponse first;
        first.add_entries()->set_seq(9);
        first.set_next_page_token("next");
        v1::ListAuditResponse second;
        second.add_entries()->set_seq(8);
        s.api->answers.listAudit.reply(first);
        s.api->answers.listAudit.reply(second);
        launch(s.store->reload());
        settle();
        launch(s.store->loadMore());
        // As with people, a second call during a page request sends nothing: one load and one page
        // make two requests.
        launch(s.store->loadMore());
        settle();
        QCOMPARE(s.api->count("listAudit"), 2);
        QCOMPARE(s.api->calls("listAudit").value(1).request<v1::ListAuditRequest>().page_token(), "next");
        QCOMPARE(s.store->entries().size(), 2);
        QVERIFY(!s.store->nextPageToken());
    }

    void auditExport_data()
    {
        // The name offered in the save panel depends on the format alone. The server's dated name
        // arrives in the stream, too late for the panel, so it does not change savedName.
        QTest::addColumn<v1::ExportFormat>("format");
        QTest::addColumn<QString>("serverName"); // empty: no info message
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("extension");
        // The server's name comes at the end of the stream, after the file was chosen.
        QTest::newRow("csv with the server's name") << v1::EXPORT_FORMAT_CSV << "identity-audit-20261216.csv"
                                                    << "identity-audit.csv"
                                                    << "csv";
        QTest::newRow("jsonl without info") << v1::EXPORT_FORMAT_JSONL << QString() << "identity-audit.jsonl"
                                            << "jsonl";
        QTest::newRow("csv without info") << v1::EXPORT_FORMAT_CSV << QString() << "identity-audit.csv"
                                          << "csv";
    }

    void auditExport()
    {
        QFETCH(v1::ExportFormat, format);
        QFETCH(QString, serverName);
        QFETCH(QString, offered);
        QFETCH(QString, extension);
        On<AuditStore> s;
        s.store->setFilters({.person = QStringLiteral(" ann "),
                             .appId = std::nullopt,
                             .action = std::nullopt,
                             .since = std::nullopt,
                             .until = std::nullopt,
                             .clearTimes = false});
        auto stream = s.api->exportStreams.prepare();
        stream->push(chunk("seq,actor\n"));
        // Placed between two chunks to show that the info message does not break up the file: the
        // saved bytes are the chunks joined together and nothing else.
        if (!serverName.isEmpty())
            stream->push(info(serverName, 2));
        stream->push(chunk("1,admin\n2,admin\n"));
        stream->finish();
        FakeFileService files;
        auto progress = std::make_shared<ExportProgress>();

        auto run = launch(s.store->exportAudit(format, files, progress));
        settle();
        QVERIFY(run->succeeded());
        QCOMPARE(files.savedName, offered);
        QCOMPARE(files.savedExtension, extension);
        const QByteArray bytes("seq,actor\n1,admin\n2,admin\n");
        QCOMPARE(files.savedBytes, bytes);
        QCOMPARE(run->value->path, files.path);
        // The digest is taken over the bytes handed to the file service and given as lower-case
        // hex, so it can be compared with a checksum of the saved file.
        QCOMPARE(run->value->writtenSha256,
                 QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        QCOMPARE(progress->bytes, bytes.size());
        // The same three lines count differently. In CSV the first line is the header, which
        // leaves 2 entries; in JSONL each line is an entry, which makes 3.
        QCOMPARE(progress->entries, format == v1::EXPORT_FORMAT_CSV ? 2 : 3);
        QCOMPARE(run->value->info.entry_count(), serverName.isEmpty() ? 0 : 2);
        const auto request = s.api->calls("exportAudit").value(0).request<v1::ExportAuditRequest>();
        QCOMPARE(request.format(), format);
        QCOMPARE(request.person(), "ann");
    }

    void failedExportSavesNothing()
    {
        On<AuditStore> s;
        auto stream = s.api->exportStreams.prepare();
        stream->push(chunk("partial"));
        // Fails after a part has already arrived. The store must hold the bytes back until the
        // stream has ended well, or a cut-off file would be left behind that looks complete.
        stream->fail(ApiError(4, "DEADLINE_EXCEEDED"));
        FakeFileService files;
        auto run =
            launch(s.store->exportAudit(v1::EXPORT_FORMAT_CSV, files, std::make_shared<ExportProgress>()));
        settle();
        QCOMPARE(run->error().code(), 4);
        QCOMPARE(files.saves, 0);
    }

    // The save panel comes first: cancelled there, nothing is streamed.
    void cancelledSavePanel()
    {
        On<AuditStore> s;
        s.api->exportStreams.prepare()->finish();
        FakeFileService files;
        // A file service without a path stands for the user closing the panel. That is not an
        // error: the export succeeds with an empty path, and callers have to check the path before
        // they report a saved file.
        files.path.reset();
        auto run =
            launch(s.store->exportAudit(v1::EXPORT_FORMAT_CSV, files, std::make_shared<ExportProgress>()));
        settle();
        QVERIFY(run->succeeded());
        QVERIFY(!run->value->path);
        QCOMPARE(s.api->count("exportAudit"), 0);
    }

    // Cancelled while it streams, the export stops at the next part and writes nothing.
    void cancelledStreamWritesNothing()
    {
        On<AuditStore> s;
        auto stream = s.api->exportStreams.prepare();
        FakeFileService files;
        auto progress = std::make_shared<ExportProgress>();
        int told = 0;
        progress->changed = [&told] { ++told; };
        auto run = launch(s.store->exportAudit(v1::EXPORT_FORMAT_JSONL, files, progress));
        settle();
        stream->push(chunk("{\"seq\":1}\n{\"seq\":2}\n"));
        settle();
        QCOMPARE(progress->entries, 2);
        // Told once for each part received, not once for each entry: two entries came in this one.
        QCOMPARE(told, 1);
        // The flag is looked at when the next part comes in, so setting it has no effect until the
        // push below. That part is then dropped without being counted or announced.
        progress->cancelled = true;
        stream->push(chunk("{\"seq\":3}\n"));
        settle();
        QVERIFY(run->succeeded());
        QVERIFY(!run->value->path);
        QCOMPARE(files.saves, 0);
        QCOMPARE(told, 1);
    }

    // ---------------------------------------------------------------- me

    void meIsFourCallsInARow()
    {
        On<MeStore> s;
        s.api->answers.whoAmI.always(whoAmI("ann"));
        // The held answer serves the first who-am-I. While it is out, no other call may be made,
        // because the audit read needs the user name that this answer brings.
        auto who = s.api->answers.whoAmI.hold();
        launch(s.store->reload());
        settle();
        QCOMPARE(s.api->calls().size(), 1);
        who->resolve(whoAmI("ann"));
        settle();
        QStringList made;
        for (const auto &call : s.api->calls())
            made.append(call.op);
        QCOMPARE(made, (QStringList{"whoAmI", "listSessions", "listApprovals", "listAudit"}));
        // The own sessions are asked for without a name, while the audit read below names the
        // person explicitly.
        QCOMPARE(s.api->calls("listSessions").value(0).arg("username"), QString());
        QCOMPARE(s.api->calls("listApprovals").value(0).arg("states"), QStringLiteral("1"));
        const auto recent = s.api->calls("listAudit").value(0).request<v1::ListAuditRequest>();
        QCOMPARE(recent.page_size(), 20);
        QCOMPARE(recent.person(), "ann");
        QCOMPARE(s.store->username(), QStringLiteral("ann"));
    }

    void endOthersKeepsTheCurrentSession()
    {
        On<MeStore> s;
        s.api->answers.whoAmI.always(whoAmI("ann"));
        // Loaded first because endOthers() sends the user name, which the store knows only from
        // who-am-I.
        launch(s.store->reload());
        settle();
        s.api->answers.endAllSessions.reply(2);
        auto run = launch(s.store->endOthers());
        settle();
        QCOMPARE(*run->value, 2);
        const auto call = s.api->calls("endAllSessions").value(0);
        QCOMPARE(call.arg("username"), QStringLiteral("ann"));
        QCOMPARE(call.arg("keepCurrent"), QStringLiteral("true"));
        // The store supplies this reason itself, as endOthers() takes none from the caller.
        QCOMPARE(call.arg("reason"), QStringLiteral("ended by the person"));
        // One read from the load above and one from the reload that follows the change.
        QCOMPARE(s.api->count("whoAmI"), 2);
    }

    // ---------------------------------------------------------------- system

    void freeze()
    {
        On<SystemStore> s;
        v1::SystemStatus frozen;
        frozen.set_frozen(true);
        // The answer to freeze carries the new status, and the store shows it from there. Before
        // any status is known, frozen() is false.
        s.api->answers.freeze.reply(frozen);
        QVERIFY(!s.store->frozen());
        auto run = launch(s.store->freeze("incident"));
        settle();
        QVERIFY(run->succeeded());
        QVERIFY(s.store->frozen());
        QCOMPARE(s.changes.size(), 1);
        QCOMPARE(s.afterChanges, 1);
        QCOMPARE(s.api->calls("freeze").value(0).arg("reason"), QStringLiteral("incident"));
    }
};

// Runs the tests on a QCoreApplication, which has an event loop but needs no display. The moc file
// has to be included below because the class with Q_OBJECT is declared in a source file and not in
// a header.
QTEST_GUILESS_MAIN(StoresTest)
#include "test_stores.moc"
