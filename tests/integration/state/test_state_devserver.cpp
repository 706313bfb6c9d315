// The state layer against the development identity server over real TLS: the
// session controller, the saved session and the stores on GrpcAccessApi.

#include <QtTest>

#include "DevServerFixture.h"
#include "api/GrpcAccessApi.h"
#include "state/ApprovalsStore.h"
#include "state/AppsStore.h"
#include "state/KeychainSessionStore.h"
#include "state/MeStore.h"
#include "state/PeopleStore.h"
#include "state/SessionController.h"
#include "state/WatchController.h"
#include "state/Workspace.h"
#include "tests/support/AwaitSync.h"
#include "tests/support/FakePlugins.h"
#include "tests/support/Launch.h"
#include "tests/support/OtherClient.h"
#include "util/PluginRegistry.h"

using namespace quorvel;
using namespace quorvel::state;
using namespace quorvel::test;
using api::ApiError;

namespace {

constexpr int waitMs = 15000;

// A console's state on its own (fake) secure store; `storage` may be shared to
// play a restart.
struct Console {
    PluginRegistry plugins;
    std::shared_ptr<FakeSecureStorage> storage;
    KeychainSessionStore store{plugins};
    SessionController controller;

    Console(const DevServer &server, std::shared_ptr<FakeSecureStorage> shared = {})
        : storage(shared ? shared : std::make_shared<FakeSecureStorage>()),
          controller(store, [&server](std::function<void()> onExpired) -> std::shared_ptr<api::AccessApi> {
              return std::make_shared<api::GrpcAccessApi>(
                  server.caPem(), std::move(onExpired),
                  api::ChannelTarget{server.address(), server.serverName()});
          })
    {
        plugins.registerSecureStorage(storage);
    }
    ~Console()
    {
        if (signOutAtEnd && controller.workspace())
            awaitSync(controller.signOut());
    }

    // False plays quitting the application while signed in.
    bool signOutAtEnd = true;

    bool signedIn() const { return controller.workspace() && controller.user(); }
};

// Runs a task to its end and yields its failure (code -1: none).
template <typename T> ApiError outcomeOf(QCoro::Task<T> task)
{
    auto run = launch(std::move(task));
    if (!QTest::qWaitFor([&] { return run->finished; }, waitMs))
        return ApiError(-2, "did not finish");
    return run->error();
}

// Signs `user` in with their password and current code; yields the failure code (-1: none).
int signInAs(Console &console, const DevServer &server, const char *user)
{
    return outcomeOf(console.controller.signIn(user, server.password(user), server.totp(user))).code();
}

QString totpOf(const QString &otpauthUri)
{
    const QString secret = QUrlQuery(QUrl(otpauthUri)).queryItemValue("secret");
    QProcess oathtool;
    oathtool.start("oathtool", {"--totp", "-b", secret});
    oathtool.waitForFinished();
    return QString::fromLatin1(oathtool.readAllStandardOutput()).trimmed();
}

} // namespace

class StateDevServerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable("oathtool").isEmpty(), "oathtool is needed");
    }

    // A full sign-in opens the workspace and remembers the session; a new
    // console on the same secure store restores it without signing in.
    void signInThenRestore()
    {
        DevServer server;
        auto storage = std::make_shared<FakeSecureStorage>();
        {
            Console console(server, storage);
            QCOMPARE(outcomeOf(
                         console.controller.signIn(" admin ", server.password("admin"), server.totp("admin")))
                         .code(),
                     -1);
            QVERIFY(console.signedIn());
            QVERIFY(console.controller.permissions().isAdmin());
            QCOMPARE(console.controller.workspace()->me().username(), QStringLiteral("admin"));
            const auto saved = KeychainSessionStore::decode(storage->values.value("session.v1"));
            QVERIFY(saved);
            QCOMPARE(saved->username, QStringLiteral("admin"));
            QCOMPARE(saved->token, console.controller.workspace()->api()->token());
            console.signOutAtEnd = false;
        }
        QVERIFY(storage->values.contains("session.v1"));

        Console restarted(server, storage);
        QCOMPARE(outcomeOf(restarted.controller.restore()).code(), -1);
        QVERIFY(restarted.signedIn());
        QVERIFY(!restarted.controller.offline());
        QCOMPARE(QString::fromStdString(restarted.controller.user()->username()), QStringLiteral("admin"));
        QCOMPARE(restarted.controller.username(), QStringLiteral("admin"));
    }

    // Own password, then an authenticator enrolled with a code made by
    // oathtool; only then is the session saved.
    void firstSignIn()
    {
        DevServer server;
        Console console(server);
        QCOMPARE(outcomeOf(console.controller.signIn("newcomer", server.password("newcomer"), "")).code(),
                 -1);
        QVERIFY(console.controller.first());
        QVERIFY(console.controller.first()->mustChangePassword);
        QVERIFY(console.controller.first()->needsEnrolment);

        QCOMPARE(outcomeOf(console.controller.setFirstPassword("Quiet-Harbour-Lanterns-7")).code(), -1);
        QVERIFY(console.controller.first());
        QVERIFY(!console.controller.first()->mustChangePassword);
        QVERIFY(!console.storage->values.contains("session.v1"));

        QCOMPARE(outcomeOf(console.controller.beginFirstEnrolment()).code(), -1);
        const QString uri = console.controller.first()->otpauthUri.value_or(QString());
        QVERIFY2(uri.startsWith("otpauth://totp/"), qPrintable(uri));

        QCOMPARE(outcomeOf(console.controller.completeFirstEnrolment(" " + totpOf(uri) + " ")).code(), -1);
        QVERIFY(console.signedIn());
        QVERIFY(!console.controller.first());
        QCOMPARE(KeychainSessionStore::decode(console.storage->values.value("session.v1"))->username,
                 QStringLiteral("newcomer"));
    }

    // The server ends the session: the next call signs the console out with
    // a notice and forgets the saved session.
    void sessionEndedByTheServer()
    {
        DevServer server;
        Console console(server);
        QCOMPARE(signInAs(console, server, "admin"), -1);
        QVERIFY(console.storage->values.contains("session.v1"));
        server.admin({"end-sessions", "admin"});

        PeopleStore &people = console.controller.workspace()->people();
        auto reload = launch(people.reload());
        QTRY_VERIFY_WITH_TIMEOUT(!console.signedIn(), waitMs);
        QCOMPARE(console.controller.message().value_or(QString()),
                 QStringLiteral("Your session ended. Sign in again."));
        QTRY_VERIFY_WITH_TIMEOUT(!console.storage->values.contains("session.v1"), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(reload->finished, waitMs);
    }

    // Someone else changed the person first: the detail is read again before
    // the conflict reaches the screen.
    void versionConflictRereadsTheDetail()
    {
        DevServer server;
        Console console(server);
        QCOMPARE(signInAs(console, server, "admin"), -1);
        PeopleStore &people = console.controller.workspace()->people();
        QCOMPARE(outcomeOf(people.select("member")).code(), -1);
        QVERIFY(people.detail());
        const qint64 shown = people.version();

        auto other = otherClient(server, "mara.lind");
        awaitSync(other->updatePerson("member", shown, {.displayName = "Changed Elsewhere", .note = ""}));

        const ApiError conflict = outcomeOf(people.update("member", shown, "Mine", ""));
        QCOMPARE(conflict.code(), 10);
        QVERIFY(people.version() > shown);
        QCOMPARE(people.detail()->person().display_name(), "Changed Elsewhere");
        awaitSync(other->close());
    }

    // A privileged role is not granted at once: the reply carries the request,
    // and the approvals store shows it after the refresh that follows.
    void privilegedGrantBecomesARequest()
    {
        DevServer server;
        Console console(server);
        QCOMPARE(signInAs(console, server, "admin"), -1);
        Workspace &workspace = *console.controller.workspace();
        QCOMPARE(outcomeOf(workspace.people().select("member")).code(), -1);

        v1::GrantSpec spec;
        spec.set_app_id("quorvel");
        spec.set_role("identity-admin");
        spec.set_reason("covers the night shift");
        auto grant = launch(workspace.people().grant("member", spec));
        QTRY_VERIFY_WITH_TIMEOUT(grant->finished, waitMs);
        QVERIFY(grant->succeeded());
        QVERIFY(!grant->value->has_grant() || grant->value->grant().id().empty());
        const auto request = grant->value->approval_request();
        QCOMPARE(request.state(), v1::APPROVAL_STATE_PENDING);
        QCOMPARE(request.kind(), v1::APPROVAL_KIND_GRANT_ROLE);
        QCOMPARE(request.target_username(), "member");

        const auto shown = [&] {
            for (const auto &pending : workspace.approvals().pending()) {
                if (pending.id() == request.id())
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shown(), waitMs);
    }

    // The apps store reads the registry and, while a screen shows it, the access matrix
    // over the wire; a reload replaces the matrix it holds with the server's current one.
    void appsStoreReadsTheMatrix()
    {
        DevServer server;
        Console console(server);
        QCOMPARE(signInAs(console, server, "admin"), -1);
        AppsStore &apps = console.controller.workspace()->apps();
        const auto matrixShown = apps.showMatrix();
        const auto rowOf = [&apps](const std::string &user) -> const v1::AccessMatrixRow * {
            for (const auto &row : apps.rows()) {
                if (row->person().username() == user)
                    return row.get();
            }
            return nullptr;
        };
        QCOMPARE(outcomeOf(apps.reload()).code(), -1);
        QCOMPARE(apps.apps().size(), 5);
        QVERIFY(rowOf("member") && rowOf("liam.obrien"));
        QVERIFY(rowOf("liam.obrien")->has_next_expiry());
        QVERIFY(!rowOf("erik.holm")); // not active

        auto other = otherClient(server, "mara.lind");
        const auto member = awaitSync(other->getPerson("member")).person();
        awaitSync(
            other->updatePerson("member", member.version(), {.displayName = "Member Renamed", .note = ""}));
        QCOMPARE(outcomeOf(apps.reload()).code(), -1);
        QCOMPARE(rowOf("member")->person().display_name(), std::string("Member Renamed"));
        QCOMPARE(rowOf("member")->person().version(), member.version() + 1);
        awaitSync(other->close());
    }

    // A change made by another console reaches this console's loaded list
    // through the watch stream, no sooner than the coalescing window.
    void eventFromAnotherClientRefreshesTheList()
    {
        DevServer server;
        Console console(server);
        QCOMPARE(signInAs(console, server, "admin"), -1);
        Workspace &workspace = *console.controller.workspace();
        QTRY_COMPARE_WITH_TIMEOUT(workspace.status().status(), WatchStatus::live, waitMs);
        PeopleStore &people = workspace.people();
        QCOMPARE(outcomeOf(people.reload()).code(), -1);
        const auto memberIn = [&people]() -> std::optional<v1::Person> {
            for (const auto &p : people.people()) {
                if (p.username() == "member")
                    return p;
            }
            return std::nullopt;
        };
        QVERIFY(memberIn());
        // Let the reloads that followed the ready signal finish.
        QTest::qWait(500);

        auto other = otherClient(server, "mara.lind");
        QElapsedTimer sinceChange;
        sinceChange.start();
        awaitSync(other->updatePerson("member", memberIn()->version(),
                                      {.displayName = "Member Renamed Elsewhere", .note = ""}));
        QTRY_COMPARE_WITH_TIMEOUT(memberIn()->display_name(), std::string("Member Renamed Elsewhere"),
                                  waitMs);
        QVERIFY2(sinceChange.elapsed() >= 200, qPrintable(QString::number(sinceChange.elapsed())));
        awaitSync(other->close());
    }
};

QTEST_GUILESS_MAIN(StateDevServerTest)
#include "test_state_devserver.moc"
