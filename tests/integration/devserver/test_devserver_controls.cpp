// What the admin tool makes the server do for tests of the console: update
// signals on every reply, refused builds, injected faults and delays.
#include "IdentityClient.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>
#include <thread>

using quorvel::test::DevServer;

namespace {

// Looks in the headers first and then in the trailers, because gRPC may send a failed call's
// metadata with the trailers alone. A missing key gives an empty string, the same as an empty
// value.
std::string valueOf(const Metadata &headers, const Metadata &trailers, const std::string &key)
{
    for (const Metadata *map : {&headers, &trailers})
        if (auto it = map->find(key); it != map->end())
            return it->second;
    return {};
}

} // namespace

// One server and one signed-in admin client serve all cases, so whatever a case sets with the
// admin tool stays in force for the next. Each case therefore ends by clearing its signals, using
// up or clearing its faults, or setting the delay back to 0.
class TestDevServerControls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void signalsOnEveryReply();
    void refusedBuilds_data();
    void refusedBuilds();
    void faults();
    void delays();

private:
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<IdentityClient> admin_;

    // The admin tool's exit code and what it printed on stderr.
    QPair<int, QString> adminTool(const QStringList &args) const
    {
        // Runs the tool directly so that a case can look at a refused command: its exit code and
        // its error text.
        QProcess tool;
        tool.start(quorvel::test::devAdminPath(),
                   QStringList{"--admin-dir", server_->adminDir() + "/admin"} + args);
        tool.waitForFinished(15000);
        return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardError()).trimmed()};
    }
};

void TestDevServerControls::initTestCase()
{
    server_ = std::make_unique<DevServer>();
    admin_ = std::make_unique<IdentityClient>(*server_);
    // Set before signing in, so that every call of this client presents itself as build 10.
    admin_->appHeader = "quorvel/1.0.0+10";
    QVERIFY(admin_->signIn(*server_, "admin").ok());
}

void TestDevServerControls::cleanupTestCase()
{
    // The client goes first, while the server it is connected to still runs.
    admin_.reset();
    server_.reset();
}

void TestDevServerControls::signalsOnEveryReply()
{
    // The minimum of 11 is above the admin client's build 10, yet its calls still succeed: these
    // signals inform and do not refuse.
    server_->admin({"update-signals", "--latest", "1.0.1+11", "--minimum", "11"});
    const auto ok = admin_->whoAmI();
    QVERIFY(ok.ok());
    // Trailers are left out on purpose, so on a successful call the value must be in the headers.
    QCOMPARE(valueOf(ok.headers, {}, "x-veltrin-app-latest"), std::string("1.0.1+11"));
    QCOMPARE(valueOf(ok.headers, {}, "x-veltrin-app-minimum"), std::string("11"));
    // A call that fails with 5, not found, has to carry the signals as well.
    const auto failed = admin_->getPerson("nobody");
    QCOMPARE(failed.code(), 5);
    QCOMPARE(valueOf(failed.headers, failed.trailers, "x-veltrin-app-latest"), std::string("1.0.1+11"));

    WatchReader stream(*admin_, 0);
    // A stream's headers can be read once its first message has arrived.
    QVERIFY(stream.next());
    QCOMPARE(valueOf(stream.headers(), {}, "x-veltrin-app-minimum"), std::string("11"));

    server_->admin({"update-signals", "clear"});
    const auto cleared = admin_->whoAmI();
    QCOMPARE(valueOf(cleared.headers, cleared.trailers, "x-veltrin-app-latest"), std::string());
    QCOMPARE(valueOf(cleared.headers, cleared.trailers, "x-veltrin-app-minimum"), std::string());
}

// The rows show that a refusal goes by application name and build number together: build 10 of
// "board" passes, as does a client that sends no header.
void TestDevServerControls::refusedBuilds_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("refused build") << "quorvel/1.0.0+10" << 9
                                   << "app-update-required: This build has a known sign-in fault.";
    // Without a reason the message is just the prefix, including its trailing space.
    QTest::newRow("refused without a reason") << "quorvel/0.9.0+9" << 9 << "app-update-required: ";
    QTest::newRow("newer build") << "quorvel/1.0.1+11" << 0 << "";
    QTest::newRow("another application") << "board/1.0.0+10" << 0 << "";
    QTest::newRow("no app header") << "" << 0 << "";
}

void TestDevServerControls::refusedBuilds()
{
    QFETCH(QString, header);
    QFETCH(int, status);
    QFETCH(QString, message);
    // While this is set the admin client, itself build 10, would be refused too, so the case uses
    // only its token and makes no calls with it.
    server_->admin(
        {"update-signals", "--refuse", "10:This build has a known sign-in fault.", "--refuse", "9:"});
    IdentityClient client(*server_);
    client.appHeader = header.toStdString();
    // Refused before signing in, and on streams alike.
    const auto login = client.signIn(*server_, "member");
    QCOMPARE(login.code(), status);
    QCOMPARE(login.text(), message);
    // A refused login leaves the client without a token. With a borrowed valid one, the stream can
    // be turned away only because of its build.
    client.token = admin_->token;
    WatchReader stream(client, 0);
    if (status != 0) {
        const auto refused = stream.finish();
        QCOMPARE(static_cast<int>(refused.error_code()), status);
        QCOMPARE(QString::fromStdString(refused.error_message()), message);
    } else {
        QCOMPARE(stream.nextSkippingHeartbeats()->kind(), v1::IDENTITY_EVENT_KIND_READY);
    }
    // Needed before the next case, which calls through the admin client again.
    server_->admin({"update-signals", "clear"});
}

void TestDevServerControls::faults()
{
    // The short name is enough; the reply shows the full procedure it was matched to.
    QCOMPARE(server_->admin({"fault", "WhoAmI", "--status", "14", "--times", "2"}),
             QString("The next 2 call(s) of /veltrin.identity.v1.AuthService/WhoAmI fail with status 14."));
    for (int i = 0; i < 2; ++i) {
        const auto failed = admin_->whoAmI();
        QCOMPARE(failed.code(), 14);
        QCOMPARE(failed.text(), QString("The development server was told to fail this call (status 14)."));
    }
    // The third call passes because the two ordered failures are used up.
    QVERIFY(admin_->whoAmI().ok());

    // A procedure can also be named with its service, and a given message replaces the standard
    // one.
    server_->admin({"fault", "GrantService/ListApps", "--status", "12", "--message", "Not offered here."});
    const auto unimplemented =
        admin_->call(admin_->grants, &v1::GrantService::Stub::ListApps, v1::ListAppsRequest());
    QCOMPARE(unimplemented.code(), 12);
    QCOMPARE(unimplemented.text(), QString("Not offered here."));

    server_->admin({"fault", "Watch", "--status", "7"});
    WatchReader refused(*admin_, 0);
    QCOMPARE(refused.finish().error_code(), grpc::StatusCode::PERMISSION_DENIED);

    // Five failures are still waiting when the faults are cleared, so the empty list afterwards
    // shows that clearing drops unused ones.
    server_->admin({"fault", "Logout", "--status", "14", "--times", "5"});
    QCOMPARE(server_->admin({"fault", "clear"}), QString("Faults cleared."));
    QCOMPARE(server_->admin({"fault"}), QString("No faults."));

    const auto unknown = adminTool({"fault", "Teleport", "--status", "14"});
    QCOMPARE(unknown.first, 1);
    QCOMPARE(unknown.second, QString("There is no procedure \"Teleport\"."));
    // gRPC status codes end at 16, so 17 must be rejected by the tool.
    QCOMPARE(adminTool({"fault", "WhoAmI", "--status", "17"}).first, 1);
}

void TestDevServerControls::delays()
{
    QCOMPARE(server_->admin({"delay", "1500"}), QString("Every call now waits 1500 ms."));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(admin_->whoAmI().ok());
    // 100 ms below the delay that was set, to leave room for timer inaccuracy.
    QVERIFY(timer.elapsed() >= 1400);

    // A caller that gives up first changes nothing.
    admin_->deadline = std::chrono::milliseconds(400);
    v1::DisablePersonRequest disable;
    disable.set_username("felix.braun");
    disable.set_expected_version(1);
    disable.set_reason("Laptop stolen.");
    // The client gives up after 400 ms, well within the 1500 ms wait, and sees status 4, deadline
    // exceeded.
    QCOMPARE(admin_->call(admin_->people, &v1::PeopleService::Stub::DisablePerson, disable).code(), 4);
    admin_->deadline = std::chrono::seconds(10);
    // Together with the 400 ms already spent this outlasts the server's wait, so a change made
    // late would be visible in the check below.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    QCOMPARE(server_->admin({"delay", "0"}), QString("Calls no longer wait."));
    timer.restart();
    QCOMPARE(admin_->getPerson("felix.braun").message.person().state(), v1::PERSON_STATE_ACTIVE);
    // The same threshold from the other side: the delay is really gone.
    QVERIFY(timer.elapsed() < 1400);
    QCOMPARE(adminTool({"delay", "soon"}).first, 1);
}

QTEST_GUILESS_MAIN(TestDevServerControls)
#include "test_devserver_controls.moc"
