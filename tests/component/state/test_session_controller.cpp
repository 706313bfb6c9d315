/*
 * Drives SessionController through restoring, signing in, first sign-ins, expiry, sign-out and
 * shutting down, with in-memory fakes in place of storage, API, clock and timers. A test that
 * needs a controller builds its own Harness, scripts the answers of a prepared FakeAccessApi,
 * launches an operation and calls settle() to let it run as far as those answers allow. An answer
 * taken with hold() keeps the operation suspended, so the state in between can be checked before
 * the answer is resolved. The harness also takes a snapshot at each changed signal, which lets
 * tests check the order in which the screens saw things and not just where they ended up.
 */
#include <QtTest>

#include "state/KeychainSessionStore.h"
#include "state/MeStore.h"
#include "state/PeopleStore.h"
#include "state/SessionController.h"
#include "state/SystemStore.h"
#include "state/WatchController.h"
#include "state/Workspace.h"
#include "tests/component/state/Builders.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeAccessApi.h"
#include "tests/support/FakePlugins.h"
#include "tests/support/Launch.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ManualTimers.h"
#include "util/PluginRegistry.h"

using namespace quorvel;
using namespace quorvel::state;
using namespace quorvel::test;
using api::ApiError;

namespace {

// The tests look into the fake storage directly under this key, not through the store, so it has
// to equal the key the store writes.
const QString sessionKey = QStringLiteral("session.v1");

// A controller on fakes, and what it showed at each notification.
struct Harness {
    // The order of these members matters. The store is built on the registry, and the controller
    // on the store, the API factory, the clock and the timers, so those must be constructed before
    // it and are destroyed after it.
    PluginRegistry plugins;
    std::shared_ptr<FakeSecureStorage> storage = std::make_shared<FakeSecureStorage>();
    KeychainSessionStore store{plugins};
    FakeApiFactory apis;
    ManualClock clock;
    ManualTimers timers;
    SessionController controller{store, apis.factory(), clock, timers};

    // The snapshot holds plain copies, because the workspace or the first sign-in that the
    // controller pointed to may be gone by the time a test looks at the list.
    struct Seen {
        bool restoring;
        bool signedIn;
        bool first;
        std::optional<QString> offline;
        std::optional<QString> message;
        // Stored text at the moment of the notification, or nullopt when the key was absent.
        // Comparing it with signedIn in the same snapshot shows whether saving came before or
        // after the screens changed.
        std::optional<QString> saved;
    };
    QList<Seen> seen;

    Harness()
    {
        // The store was constructed while the registry was still empty; the storage has to be
        // registered here, before a test starts an operation that reads or writes the session.
        plugins.registerSecureStorage(storage);
        // A functor connected without a context object is called directly inside the emission, so
        // the values read are those the screens would see at that instant. A queued call would
        // record a later state and hide ordering mistakes.
        QObject::connect(&controller, &SessionController::changed, [this] {
            seen.append({controller.restoring(), signedIn(), controller.first() != nullptr,
                         controller.offline(), controller.message(),
                         storage->values.contains(sessionKey)
                             ? std::optional(storage->values.value(sessionKey))
                             : std::nullopt});
        });
    }

    // Both parts are required: a controller holding a workspace without a user, or the reverse,
    // counts as not signed in.
    bool signedIn() const { return controller.workspace() && controller.user(); }

    void save(const QString &username, const QString &token)
    {
        // Uses the store's own encoder so that restore() can decode the text. restoreOutcomes
        // inserts its text directly instead, since one of its rows needs something that does not
        // decode.
        storage->values.insert(sessionKey, KeychainSessionStore::encode({username, token}));
    }

    // Signs `username` in with a full session on a prepared API.
    std::shared_ptr<FakeAccessApi> signIn(const QString &username, const QStringList &roles = {})
    {
        // The prepared API is the one the controller gets when it next asks the factory, so this
        // has to come before signIn is launched. Tests that reach the factory twice prepare twice.
        auto api = apis.prepare();
        api->answers.login.reply(loginReply(username, "token-" + username));
        // A standing answer is needed because who-am-I is asked again after sign-in, when the new
        // workspace loads the user's own page.
        api->answers.whoAmI.always(whoAmI(username, roles));
        auto run = launch(controller.signIn(username, "password", "123456"));
        settle();
        // QVERIFY cannot be used here: it leaves the function with a plain return, and this one
        // returns a value. Aborting also keeps a test from going on with a session that was never
        // opened.
        if (!run->succeeded())
            qFatal("sign-in in the harness failed");
        return api;
    }
};

} // namespace

// QtTest runs each private slot as a test on its own. A slot whose name ends in _data fills a
// table, and the slot with the same name without that ending runs once for each row, reading the
// columns with QFETCH.
class SessionControllerTest : public QObject {
    Q_OBJECT

private slots:
    // Going away ends the open session and waits for the one signed out before it, whose
    // close is still running; the saved session stays and nobody is told.
    void shutDownWaitsForEverySessionToClose()
    {
        Harness h;
        const auto first = h.signIn(QStringLiteral("ann"));
        // Held only after the sign-in is complete, so the one close it can delay is the one
        // signOut() is about to make.
        const auto firstClosed = first->answers.close.hold();
        auto signedOut = launch(h.controller.signOut());
        settle();
        // That the close is awaited shows that signOut() got that far; that the operation is
        // unfinished shows that it waits for the close. Either check alone would also pass if
        // signOut() had stopped earlier or had not waited.
        QVERIFY(firstClosed->awaited());
        QVERIFY(!signedOut->finished);

        // A new session can open while the old one is still closing, which leaves two closes for
        // shutDown() to wait for.
        const auto second = h.signIn(QStringLiteral("ben"));
        const auto secondClosed = second->answers.close.hold();
        // Counted after the second sign-in, whose own notifications would otherwise be taken for
        // ones from shutDown().
        const int notified = h.seen.size();
        auto shutDown = launch(h.controller.shutDown());
        settle();
        QVERIFY(secondClosed->awaited());
        // The newer session is released first on purpose. If shutDown() waited for the open
        // session alone, it would finish here, and the next check would catch it.
        secondClosed->resolve();
        settle();
        QVERIFY(!shutDown->finished);
        firstClosed->resolve();
        settle();
        QVERIFY(shutDown->succeeded());
        QVERIFY(!h.controller.workspace());
        QCOMPARE(h.seen.size(), notified);
        QVERIFY(h.storage->values.contains(sessionKey));
        // A logout would end on the server the very session whose token has just been left in
        // storage for the next start.
        QCOMPARE(second->count("logout"), 0);
    }

    void restoreOutcomes_data()
    {
        QTest::addColumn<QString>("saved"); // stored text; empty: nothing stored
        QTest::addColumn<int>("failCode");  // who-am-I fails with this; 0: answers
        QTest::addColumn<QString>("failMessage");
        QTest::addColumn<bool>("restricted"); // who-am-I answers restricted
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("offline"); // empty: none
        QTest::addColumn<bool>("savedKept");
        QTest::addColumn<bool>("endedOnServer");

        // The same text is the failure message of the code 14 row and its expected offline text,
        // since for that code the message is shown unchanged. For code 13 the message is set into
        // a longer sentence: "boom" becomes "Cannot check your saved session (boom)...".
        const QString ann = KeychainSessionStore::encode({"ann", "t-ann"});
        const QString unreachable = QStringLiteral(
            "Cannot reach the identity service (connection refused). Nothing was changed; try again.");
        QTest::newRow("nothing saved")
            << QString() << 0 << QString() << false << false << QString() << false << false;
        // Text that cannot be decoded behaves like no saved session, with no error shown and no
        // API made, yet it is left in storage.
        QTest::newRow("saved text is not JSON")
            << "not json" << 0 << QString() << false << false << QString() << true << false;
        QTest::newRow("accepted") << ann << 0 << QString() << false << true << QString() << true << false;
        // A session that answers but is restricted cannot open the shell. It is treated like a
        // refused one: removed from storage and ended on the server, without an offline text.
        QTest::newRow("restricted") << ann << 0 << QString() << true << false << QString() << false << true;
        // Code 16 is the failure that gives up the saved session. The two rows below keep it,
        // because a server that cannot be reached or that fails internally has said nothing about
        // whether the token is still good.
        QTest::newRow("refused with 16")
            << ann << 16 << "Your session has ended." << false << false << QString() << false << true;
        QTest::newRow("unreachable (14)")
            << ann << 14 << unreachable << false << false << unreachable << true << false;
        QTest::newRow("other failure (13)")
            << ann << 13 << "boom" << false << false
            << "Cannot check your saved session (boom). Your sign-in is kept; try again." << true << false;
    }

    void restoreOutcomes()
    {
        QFETCH(QString, saved);
        QFETCH(int, failCode);
        QFETCH(QString, failMessage);
        QFETCH(bool, restricted);
        QFETCH(bool, signedIn);
        QFETCH(QString, offline);
        QFETCH(bool, savedKept);
        QFETCH(bool, endedOnServer);

        Harness h;
        if (!saved.isEmpty())
            h.storage->values.insert(sessionKey, saved);
        auto api = h.apis.prepare();
        if (failCode)
            api->answers.whoAmI.fail(ApiError(failCode, failMessage));
        else
            api->answers.whoAmI.reply(whoAmI("ann", {}, restricted));

        auto run = launch(h.controller.restore());
        // The waiting screen shows before the first wait.
        QVERIFY(!h.seen.isEmpty());
        // Checked before settle(), so the operation has run only up to its first suspension. A
        // restoring flag set later would let the sign-in screen flash up at start.
        QVERIFY(h.seen.first().restoring);
        settle();

        QVERIFY(run->succeeded());
        QVERIFY(!h.controller.restoring());
        QCOMPARE(h.seen.last().restoring, false);
        QCOMPARE(h.signedIn(), signedIn);
        // value_or makes nullopt and an empty text equal here, which is how the table's empty cell
        // comes to mean that no offline text is expected.
        QCOMPARE(h.controller.offline().value_or(QString()), offline);
        QVERIFY(!h.controller.message());
        QCOMPARE(h.storage->values.contains(sessionKey), savedKept);
        // An encoded session is a JSON object and starts with a brace, which tells the rows with a
        // usable session from "not json" and from nothing stored. For those two the controller
        // must not ask the factory at all, so made() stays empty.
        const bool apiMade = saved.startsWith('{');
        QCOMPARE(h.apis.made().size(), apiMade ? 1 : 0);
        if (apiMade) {
            QCOMPARE(api->token(), QStringLiteral("t-ann"));
            QCOMPARE(h.controller.username(), QStringLiteral("ann"));
            QCOMPARE(api->count("logout"), endedOnServer ? 1 : 0);
            // The API is closed in each row that does not end signed in, including those that keep
            // the saved session; a later attempt starts on a new one.
            QCOMPARE(api->closed(), !signedIn);
        }
    }

    // The shell appears only with its first data: restoring stays set until
    // the workspace's start-up loads have finished.
    void restoreWaitsForStartupLoads()
    {
        Harness h;
        h.save("ann", "t-ann");
        auto api = h.apis.prepare();
        api->answers.whoAmI.always(whoAmI("ann"));
        // Reading the sessions is a part of the workspace's own loads, so holding it stops the
        // start-up after the user is known but before the data is complete.
        auto sessions = api->answers.listSessions.hold();

        auto run = launch(h.controller.restore());
        settle();
        // The workspace and the user are already set while restoring is still true. A screen must
        // therefore look at restoring first, or it would show an empty shell.
        QVERIFY(h.signedIn());
        QVERIFY(h.controller.restoring());
        QVERIFY(!h.controller.workspace()->me().loaded());

        sessions->resolve({});
        settle();
        QVERIFY(run->succeeded());
        QVERIFY(!h.controller.restoring());
        QVERIFY(h.controller.workspace()->me().loaded());
    }

    void retryAfterOfflineClearsTheText()
    {
        Harness h;
        h.save("ann", "t-ann");
        h.apis.prepare()->answers.whoAmI.fail(ApiError(14, "unreachable text"));
        launch(h.controller.restore());
        settle();
        QCOMPARE(h.controller.offline().value_or(QString()), QStringLiteral("unreachable text"));

        // Emptied so that first() below is the first snapshot of the retry and not one of the
        // failed attempt.
        h.seen.clear();
        h.apis.prepare()->answers.whoAmI.always(whoAmI("ann"));
        launch(h.controller.restore());
        // The old text has to go in the same notification that sets restoring, or the waiting
        // screen would still show the last error. This is checked before settle() for that reason.
        QCOMPARE(h.seen.first().restoring, true);
        QVERIFY(!h.seen.first().offline);
        settle();
        QVERIFY(h.signedIn());
    }

    // User name and code trimmed, password exactly as typed; the saved session
    // is written before the shell is shown.
    void signInWithAFullSession()
    {
        Harness h;
        auto api = h.apis.prepare();
        api->answers.login.reply(loginReply("ann", "tok"));
        api->answers.whoAmI.always(whoAmI("ann", {"identity-admin"}));

        auto run = launch(h.controller.signIn("  ann ", "  pass word ", " 123456 "));
        settle();

        QVERIFY(run->succeeded());
        // value(0) gives an empty call if login was never sent, so the comparisons below fail
        // cleanly where an index would run out of range.
        const auto login = api->calls("login").value(0);
        QCOMPARE(login.arg("username"), QStringLiteral("ann"));
        QCOMPARE(login.arg("password"), QStringLiteral("  pass word "));
        QCOMPARE(login.arg("code"), QStringLiteral("123456"));
        QCOMPARE(api->token(), QStringLiteral("tok"));
        QVERIFY(h.signedIn());
        QVERIFY(h.controller.permissions().isAdmin());
        QCOMPARE(h.controller.username(), QStringLiteral("ann"));

        // Finds the first snapshot in which the shell was visible and checks what was stored at
        // that moment. If the session were saved afterwards, saved would be nullopt here although
        // the final state looked right. The comparison also fixes the stored format, field order
        // included.
        const auto shown =
            std::find_if(h.seen.begin(), h.seen.end(), [](const auto &s) { return s.signedIn; });
        QVERIFY(shown != h.seen.end());
        QCOMPARE(shown->saved.value_or(QString()), QStringLiteral(R"({"username":"ann","token":"tok"})"));
    }

    void refusedSignInChangesNothing()
    {
        Harness h;
        auto api = h.apis.prepare();
        api->answers.login.fail(ApiError(16, "Wrong user name, password or code."));

        auto run = launch(h.controller.signIn("ann", "pw", "000000"));
        settle();

        QVERIFY(run->finished);
        QCOMPARE(run->error().code(), 16);
        QCOMPARE(run->error().message(), QStringLiteral("Wrong user name, password or code."));
        // The sign-in screen shows the refusal from the operation's own error, so the controller
        // has nothing to announce.
        QVERIFY(h.seen.isEmpty());
        QCOMPARE(h.controller.username(), QString());
        QCOMPARE(api->count("logout"), 0);
        // Code 16 from login means wrong credentials. It must not be reported as an expired
        // session, which is what the same code means on other calls.
        QCOMPARE(api->expiryCallbacks(), 0);
        QVERIFY(api->closed());
        QVERIFY(h.storage->log.isEmpty());
    }

    // A session issued before the failure is ended on the server; the changes
    // made after Login stay.
    void signInFailingAfterLoginEndsTheSession()
    {
        Harness h;
        auto api = h.apis.prepare();
        api->answers.login.reply(loginReply("ann", "tok"));
        api->answers.whoAmI.fail(ApiError(13, "internal"));
        // Leaves a notice in message() without a first sign-in being open, so that the check below
        // shows that the sign-in cleared it.
        h.controller.cancelFirst(QStringLiteral("an old notice"));
        settle();

        auto run = launch(h.controller.signIn("ann", "pw", "123456"));
        settle();

        QCOMPARE(run->error().message(), QStringLiteral("internal"));
        QCOMPARE(api->count("logout"), 1);
        QVERIFY(api->closed());
        QVERIFY(!h.signedIn());
        // Login succeeded, so the controller already took over the user name and dropped the
        // notice, and the later failure does not roll that back. In refusedSignInChangesNothing
        // the name stays empty because login itself failed.
        QCOMPARE(h.controller.username(), QStringLiteral("ann"));
        QVERIFY(!h.controller.message());
        QVERIFY(!h.storage->values.contains(sessionKey));
    }

    // Own password, then enrolment; nothing is saved until the last step
    // reports the session unrestricted, and the typed password (untrimmed) is
    // the old one.
    void firstSignIn()
    {
        Harness h;
        auto api = h.apis.prepare();
        // The last two arguments are the steps still owed: changing the password, then enrolling.
        // Later tests set one of them alone to start at the step they need.
        api->answers.login.reply(loginReply("new", "restricted-token", true, true));
        v1::ChangePasswordResponse changed;
        *changed.mutable_person() = person("new", 2);
        // The answers carry rising versions of the person, 2 here and 3 after enrolment. The check
        // for version 2 below fails if the controller keeps the person it got from login.
        api->answers.changePassword.reply(changed);
        v1::BeginEnrolmentResponse offer;
        offer.set_otpauth_uri("otpauth://totp/Veltrin:new?secret=ABC");
        api->answers.beginEnrolment.reply(offer);
        v1::CompleteEnrolmentResponse enrolled;
        *enrolled.mutable_person() = person("new", 3);
        enrolled.set_session_unrestricted(true);
        api->answers.completeEnrolment.reply(enrolled);
        api->answers.whoAmI.always(whoAmI("new"));

        auto signIn = launch(h.controller.signIn("new", " given pw ", "123456"));
        settle();
        QVERIFY(signIn->succeeded());
        QVERIFY(h.controller.first());
        QVERIFY(!h.signedIn());
        QVERIFY(h.controller.first()->mustChangePassword);
        QVERIFY(h.controller.first()->needsEnrolment);

        auto password = launch(h.controller.setFirstPassword("a new long password"));
        settle();
        QVERIFY(password->succeeded());
        const auto change = api->calls("changePassword").value(0);
        QCOMPARE(change.arg("oldPassword"), QStringLiteral(" given pw "));
        QCOMPARE(change.arg("newPassword"), QStringLiteral("a new long password"));
        QVERIFY(!h.controller.first()->mustChangePassword);
        // The typed password is kept just long enough to serve as the old password, then cleared
        // once the change is accepted.
        QCOMPARE(h.controller.first()->password, QString());
        QCOMPARE(h.controller.first()->person.version(), 2);

        auto begin = launch(h.controller.beginFirstEnrolment());
        settle();
        QVERIFY(begin->succeeded());
        QCOMPARE(api->calls("beginEnrolment").value(0).arg("currentTotp"), QString());
        QCOMPARE(h.controller.first()->otpauthUri.value_or(QString()),
                 QStringLiteral("otpauth://totp/Veltrin:new?secret=ABC"));
        // Looks at the log and not at the values, so that a session written and removed again
        // before this point would be noticed too.
        QVERIFY(!h.storage->log.contains("write " + sessionKey));

        auto complete = launch(h.controller.completeFirstEnrolment(" 654321 "));
        settle();
        QVERIFY(complete->succeeded());
        QCOMPARE(api->calls("completeEnrolment").value(0).arg("code"), QStringLiteral("654321"));
        QVERIFY(h.signedIn());
        QVERIFY(!h.controller.first());
        // The saved token is the one login gave. Completing the enrolment lifts the restriction
        // from the same session, so there is no second login and no new token.
        QCOMPARE(KeychainSessionStore::decode(h.storage->values.value(sessionKey)),
                 std::optional(SavedSession{"new", "restricted-token"}));
        // The workspace takes over the API object of the first sign-in, which already carries the
        // token, instead of asking the factory for another.
        QCOMPARE(h.controller.workspace()->api().get(), api.get());
    }

    void refusedFirstStepKeepsTheFirstSignIn()
    {
        Harness h;
        auto api = h.apis.prepare();
        api->answers.login.reply(loginReply("new", "t", true, false));
        api->answers.changePassword.fail(ApiError(3, "That password is too short."));
        launch(h.controller.signIn("new", "pw", ""));
        settle();

        auto run = launch(h.controller.setFirstPassword("short"));
        settle();
        QCOMPARE(run->error().message(), QStringLiteral("That password is too short."));
        QVERIFY(h.controller.first());
        QVERIFY(h.controller.first()->mustChangePassword);
        // The password must outlive a refused change, as the next attempt sends it again as the
        // old password. Clearing it before the answer would force the user to sign in anew.
        QCOMPARE(h.controller.first()->password, QStringLiteral("pw"));
    }

    void firstStepsWithoutAFirstSignInAreAProgrammingError()
    {
        Harness h;
        auto run = launch(h.controller.beginFirstEnrolment());
        settle();
        QVERIFY(run->finished);
        // The failure arrives through the operation, not as an exception from the call. It is a
        // std::logic_error and not an ApiError, so the test reads it from failure and rethrows it.
        QVERIFY(run->failure);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, std::rethrow_exception(run->failure));
    }

    void firstSignInExpiring()
    {
        Harness h;
        auto api = h.apis.prepare();
        api->answers.login.reply(loginReply("new", "t", true, true));
        api->answers.beginEnrolment.fail(ApiError(16, "Session expired."));
        launch(h.controller.signIn("new", "pw", ""));
        settle();

        auto run = launch(h.controller.beginFirstEnrolment());
        settle();
        // The caller still gets the server's error, while the controller ends the first sign-in
        // and leaves a text of its own for the sign-in screen.
        QCOMPARE(run->error().code(), 16);
        QVERIFY(!h.controller.first());
        QCOMPARE(h.controller.message().value_or(QString()),
                 QStringLiteral("Your first sign-in took too long and ended. Sign in again."));
        QCOMPARE(api->count("logout"), 1);
        QVERIFY(api->closed());
    }

    void cancelFirstEndsTheRestrictedSession()
    {
        Harness h;
        auto api = h.apis.prepare();
        api->answers.login.reply(loginReply("new", "t", true, true));
        // A failing logout must not hold the user in the first sign-in: cancelling still succeeds,
        // shows no message and closes the API.
        api->answers.logout.fail(ApiError(14, "gone"));
        launch(h.controller.signIn("new", "pw", ""));
        settle();

        auto run = launch(h.controller.cancelFirst());
        settle();
        QVERIFY(run->succeeded());
        QVERIFY(!h.controller.first());
        QVERIFY(!h.controller.message());
        QCOMPARE(api->count("logout"), 1);
        QVERIFY(api->closed());
    }

    void firstSignInEndingWhileItsSessionOpens_data()
    {
        QTest::addColumn<bool>("whileSaving");
        QTest::newRow("while reading the user") << false;
        QTest::newRow("while saving the session") << true;
    }

    // The last step's own awaits: a first sign-in that ends during them opens no session and
    // leaves nothing saved.
    void firstSignInEndingWhileItsSessionOpens()
    {
        QFETCH(bool, whileSaving);
        Harness h;
        auto api = h.apis.prepare();
        // Only enrolment is owed here, so completeFirstEnrolment() can be called straight after
        // the sign-in.
        api->answers.login.reply(loginReply("new", "t", false, true));
        v1::CompleteEnrolmentResponse enrolled;
        *enrolled.mutable_person() = person("new", 3);
        enrolled.set_session_unrestricted(true);
        api->answers.completeEnrolment.reply(enrolled);
        auto who = api->answers.whoAmI.hold();
        launch(h.controller.signIn("new", "pw", ""));
        settle();
        QVERIFY(h.controller.first());

        auto complete = launch(h.controller.completeFirstEnrolment("654321"));
        settle();
        QVERIFY(who->awaited());
        // The two rows end the first sign-in at different waits. One cancels while who-am-I is
        // unanswered; the other hangs the cancel on the storage write, which comes after that
        // answer. The completion has to check again after both waits, since each gives other code
        // the chance to run.
        if (whileSaving)
            h.storage->beforeWrite = [&h](const QString &) { h.controller.cancelFirst(); };
        else
            h.controller.cancelFirst();
        who->resolve(whoAmI("new"));
        settle();
        // Being cancelled from elsewhere is not an error of this step, so the operation finishes
        // normally and just opens nothing.
        QVERIFY(complete->succeeded());
        QVERIFY(!h.controller.first());
        QVERIFY(!h.controller.workspace());
        QVERIFY(!h.controller.user());
        QVERIFY(!h.storage->values.contains(sessionKey));
        // Both the cancel and the interrupted completion are in a position to end the session.
        // Exactly one logout may result.
        QCOMPARE(api->count("logout"), 1);
        QVERIFY(api->closed());
    }

    void twoExpiriesGiveOneSignOut()
    {
        Harness h;
        auto api = h.signIn("ann", {"identity-admin"});
        api->answers.listPeople.fail(ApiError(16, "Session expired."));
        api->answers.getSystemStatus.fail(ApiError(16, "Session expired."));
        Workspace *workspace = h.controller.workspace();
        // Counted beforehand so that removals logged during the sign-in are left out of the
        // difference taken below.
        const int removalsBefore = int(h.storage->log.count("remove " + sessionKey));
        h.seen.clear();

        // Both loads start before settle(), so both are refused while the same session is open.
        // The workspace pointer is not used after that, since the expiry withdraws the workspace.
        launch(workspace->people().reload());
        launch(workspace->system().reload());
        settle();

        QCOMPARE(api->expiryCallbacks(), 2);
        QVERIFY(!h.signedIn());
        QCOMPARE(h.controller.message().value_or(QString()),
                 QStringLiteral("Your session ended. Sign in again."));
        QCOMPARE(int(h.storage->log.count("remove " + sessionKey)) - removalsBefore, 1);
        // Two expiry reports lead to one notification without a session. A second one could wipe
        // the message or disturb a sign-in that the user had already started.
        QCOMPARE(std::count_if(h.seen.begin(), h.seen.end(), [](const auto &s) { return !s.signedIn; }), 1);
        QVERIFY(api->closed());
    }

    // An API of a session that is no longer current (here: signed out before)
    // reporting expiry changes nothing.
    void expiryOfAnEarlierSessionChangesNothing()
    {
        Harness h;
        auto old = h.signIn("ann");
        launch(h.controller.signOut());
        settle();
        auto current = h.signIn("bob");

        // The earlier session's API is called directly, because its workspace is already gone.
        old->answers.whoAmI.fail(ApiError(16, "Session expired."));
        launch(old->whoAmI());
        settle();
        // Shows that the expiry really was reported. Without this the checks below would also pass
        // if nothing had happened.
        QCOMPARE(old->expiryCallbacks(), 1);
        QVERIFY(h.signedIn());
        QCOMPARE(h.controller.workspace()->api().get(), current.get());
        QVERIFY(!h.controller.message());
    }

    // The screens switch first; the workspace is disposed after.
    void signOut()
    {
        Harness h;
        auto api = h.signIn("ann");
        h.controller.cancelFirst(QStringLiteral("stale notice"));
        settle();
        // Keeps the first observation only: whether the API was already closed when the workspace
        // was first seen to be gone. The expected value is false, so closing first would fail the
        // test.
        std::optional<bool> closedWhenWithdrawn;
        QObject::connect(&h.controller, &SessionController::changed, [&] {
            if (!h.controller.workspace() && !closedWhenWithdrawn)
                closedWhenWithdrawn = api->closed();
        });
        // Read before signing out, as the reference belongs to the workspace that goes away. It
        // shows that a watch was running, which gives the cancelled stream at the end its meaning.
        WatchController &watcher = h.controller.workspace()->status();
        QCOMPARE(watcher.status(), WatchStatus::connecting);

        auto run = launch(h.controller.signOut());
        settle();
        QVERIFY(run->succeeded());
        QCOMPARE(api->count("logout"), 1);
        QVERIFY(!h.signedIn());
        QVERIFY(!h.controller.user());
        QVERIFY(h.controller.permissions().roles().isEmpty());
        QVERIFY(!h.controller.message());
        QVERIFY(!h.storage->values.contains(sessionKey));
        QCOMPARE(closedWhenWithdrawn, std::optional(false));
        QVERIFY(api->closed());
        QVERIFY(api->watchStreams.last()->cancelled());
    }

    void discardSavedEndsTheSavedSession()
    {
        Harness h;
        h.save("ann", "t-ann");
        h.apis.prepare()->answers.whoAmI.fail(ApiError(14, "offline"));
        launch(h.controller.restore());
        settle();
        QVERIFY(h.controller.offline());

        // Discarding needs an API of its own, made with the saved token for the single purpose of
        // logging out, because the one used by the failed restore is closed.
        auto api = h.apis.prepare();
        api->answers.logout.fail(ApiError(16, "Session expired."));
        h.seen.clear();
        auto run = launch(h.controller.discardSaved());
        settle();
        QVERIFY(run->succeeded());
        QCOMPARE(api->token(), QStringLiteral("t-ann"));
        QCOMPARE(api->count("logout"), 1);
        QVERIFY(api->closed());
        QVERIFY(!h.controller.offline());
        QVERIFY(!h.controller.message());
        QVERIFY(!h.storage->values.contains(sessionKey));
        QCOMPARE(h.seen.size(), 1);
        // The last two storage actions are compared in order: the session goes first, then the
        // profile stored beside it.
        QCOMPARE(h.storage->log.mid(h.storage->log.size() - 2),
                 QStringList({"remove session.v1", "remove profile.v1"}));
    }

    void refreshUserTakesNewRoles()
    {
        Harness h;
        auto api = h.signIn("ann", {"identity-auditor"});
        QVERIFY(!h.controller.permissions().isAdmin());

        // A single reply is used up before the standing answer from the harness, so the next
        // who-am-I sees the new role.
        api->answers.whoAmI.reply(whoAmI("ann", {"identity-admin"}));
        launch(h.controller.refreshUser());
        settle();
        QVERIFY(h.controller.permissions().isAdmin());
        // The controller and the open workspace each expose permissions, and a refresh has to
        // bring both up to date or the screens would disagree.
        QVERIFY(h.controller.workspace()->permissions().isAdmin());

        // A refresh that fails leaves the user and the roles as they were; it neither signs out
        // nor drops permissions.
        api->answers.whoAmI.fail(ApiError(13, "boom"));
        launch(h.controller.refreshUser());
        settle();
        QVERIFY(h.controller.permissions().isAdmin());
        QCOMPARE(QString::fromStdString(h.controller.user()->username()), QStringLiteral("ann"));
    }

    void rolesIn_data()
    {
        QTest::addColumn<QStringList>("appRoles");   // quorvel roles in `apps`
        QTest::addColumn<QStringList>("grantRoles"); // quorvel grants
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("apps first, then grants")
            << QStringList{"identity-auditor"} << QStringList{"identity-admin"}
            << QStringList{"identity-auditor", "identity-admin"};
        QTest::newRow("a role met twice stays once")
            << QStringList{"identity-admin"} << QStringList{"identity-admin"}
            << QStringList{"identity-admin"};
        QTest::newRow("none") << QStringList{} << QStringList{} << QStringList{};
    }

    void rolesIn()
    {
        QFETCH(QStringList, appRoles);
        QFETCH(QStringList, grantRoles);
        QFETCH(QStringList, expected);
        v1::WhoAmIResponse reply = whoAmI("ann", appRoles);
        // Each part added here must be ignored: a role in another app, a scoped role and a grant
        // in another app. In the row "none" they are all the roles there are, and the result must
        // still be empty.
        auto *other = reply.add_apps();
        other->set_app_id("billing");
        other->add_roles("identity-admin");
        reply.mutable_apps(0)->add_scoped_roles("scoped-only");
        for (const auto &role : grantRoles) {
            auto *grant = reply.add_grants();
            grant->set_app_id("quorvel");
            grant->set_role(role.toStdString());
        }
        auto *foreign = reply.add_grants();
        foreign->set_app_id("billing");
        foreign->set_role("viewer");
        QCOMPARE(SessionController::rolesIn(reply), expected);
    }

    void nowIsTheInjectedClock()
    {
        Harness h;
        const QDateTime start = h.controller.now();
        // Five minutes are 300 seconds, which the controller's time must follow exactly; reading
        // the system clock would give a difference close to zero.
        h.clock.advance(std::chrono::minutes(5));
        QCOMPARE(h.controller.now(), start.addSecs(300));
    }
};

QTEST_GUILESS_MAIN(SessionControllerTest)
#include "test_session_controller.moc"
