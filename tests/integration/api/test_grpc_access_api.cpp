// GrpcAccessApi against the development identity server over real TLS.

#include <QtTest>

#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

#include "DevServerFixture.h"
#include "RecordingSink.h"
#include "api/ApiError.h"
#include "api/GrpcAccessApi.h"
#include "tests/support/ApiFailure.h"
#include "tests/support/AwaitSync.h"
#include "util/AppIdentity.h"

using namespace quorvel::api;
using quorvel::test::awaitSync;
using quorvel::test::DevServer;
using quorvel::test::failureOf;
using quorvel::test::RecordingSink;

namespace {

// Exercises the client against a development server started afresh for each test, mostly after a
// real login with password and one-time code. Once signed in, a test uses the server's admin
// commands to end sessions, inject a failure, delay answers or announce updates, and then checks
// the reply or the ApiError the client makes of it. Session joins a client to a count of how often
// it reported its session as expired, so tests can tell a real expiry from other failures.
struct Session {
    int expiries = 0;
    // Declared after the counter and so destroyed before it: the client's callback writes to
    // expiries.
    std::unique_ptr<GrpcAccessApi> api;
};

std::unique_ptr<Session> apiFor(const DevServer &server)
{
    // Created on the heap because the callback keeps the raw pointer; the address stays the same
    // when the owner is returned.
    auto session = std::make_unique<Session>();
    session->api = std::make_unique<GrpcAccessApi>(
        server.caPem(), [s = session.get()] { ++s->expiries; },
        ChannelTarget{server.address(), server.serverName()});
    return session;
}

// The client does not take the token from the login reply by itself. Calls carry it only after
// setToken.
void signIn(const DevServer &server, GrpcAccessApi &api, const QString &user)
{
    const auto reply = awaitSync(api.login(user, server.password(user), server.totp(user)));
    api.setToken(QString::fromStdString(reply.token()));
}

} // namespace

class GrpcAccessApiTest : public QObject {
    Q_OBJECT

private slots:
    void callsCarryTheTokenOnceItIsSet()
    {
        DevServer server;
        auto session = apiFor(server);
        GrpcAccessApi &api = *session->api;

        const ApiError before = failureOf(api.whoAmI());
        // The same status 16 counts as an expiry once a token is set.
        QCOMPARE(before.code(), 16);
        QCOMPARE(session->expiries, 0); // no token yet: not the end of a session

        signIn(server, api, QStringLiteral("admin"));
        const auto me = awaitSync(api.whoAmI());
        QCOMPARE(me.person().username(), std::string("admin"));
        QVERIFY(!me.restricted());
        QCOMPARE(session->expiries, 0);
    }

    void refusedLoginIsNotAnExpiry()
    {
        DevServer server;
        auto session = apiFor(server);
        signIn(server, *session->api, QStringLiteral("admin"));

        // A token is already set here, so status 16 alone would count as an expiry. Login is the
        // exception: it means wrong credentials, not that the current session is over.
        const ApiError e = failureOf(session->api->login(
            QStringLiteral("admin"), QStringLiteral("wrong password"), server.totp(QStringLiteral("admin"))));
        QCOMPARE(e.code(), 16);
        QCOMPARE(session->expiries, 0);
    }

    void endedSessionRunsOnExpiredOncePerFailingCall()
    {
        DevServer server;
        auto session = apiFor(server);
        GrpcAccessApi &api = *session->api;
        signIn(server, api, QStringLiteral("admin"));
        // Ends the session on the server only; the client still holds its token and learns of it
        // from the next call.
        server.admin({QStringLiteral("end-sessions"), QStringLiteral("admin")});

        QCOMPARE(failureOf(api.whoAmI()).code(), 16);
        QCOMPARE(session->expiries, 1);

        // Both calls are started before either is awaited. Each failure is reported on its own, so
        // the count goes from 1 to 3; whoever handles the callback must expect repeats.
        auto first = api.whoAmI();
        auto second = api.listPeople({});
        QCOMPARE(failureOf(std::move(first)).code(), 16);
        QCOMPARE(failureOf(std::move(second)).code(), 16);
        QCOMPARE(session->expiries, 3);
    }

    void manyCallsAtOnce()
    {
        DevServer server;
        auto session = apiFor(server);
        GrpcAccessApi &api = *session->api;
        signIn(server, api, QStringLiteral("admin"));

        // All thirty requests are under way before the first is awaited. The page size of 5
        // replaces the default, and the server's data must hold at least five people.
        std::vector<QCoro::Task<v1::ListPeopleResponse>> pages;
        for (int i = 0; i < 30; ++i)
            pages.push_back(api.listPeople({.pageSize = 5}));
        for (auto &page : pages)
            QCOMPARE(awaitSync(std::move(page)).people_size(), 5);
        awaitSync(api.close());
    }

    // Three treatments of the server's text: status 12 drops it for a fixed sentence, status 14
    // sets it in brackets inside one, and status 9 passes it on unchanged.
    void serverFailuresBecomeApiErrors_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("serverMessage");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not offered")
            << "WhoAmI" << 12 << "WhoAmI is switched off here"
            << "This server does not offer that yet. Update qel-identity and try again.";
        QTest::newRow("unreachable")
            << "WhoAmI" << 14 << "backend down"
            << "Cannot reach the identity service (backend down). Nothing was changed; try again.";
        QTest::newRow("server text") << "WhoAmI" << 9
                                     << "The service is frozen: nothing that gives access can change."
                                     << "The service is frozen: nothing that gives access can change.";
        // An answer read on a worker thread fails the same way.
        QTest::newRow("read aside") << "GetAccessMatrix" << 9 << "The matrix is being rebuilt."
                                    << "The matrix is being rebuilt.";
    }

    void serverFailuresBecomeApiErrors()
    {
        QFETCH(QString, procedure);
        QFETCH(int, status);
        QFETCH(QString, serverMessage);
        QFETCH(QString, expected);
        DevServer server;
        auto session = apiFor(server);
        signIn(server, *session->api, QStringLiteral("admin"));
        // Set after signing in, and for the named procedure only, so the login is not affected.
        server.admin({QStringLiteral("fault"), procedure, QStringLiteral("--status"), QString::number(status),
                      QStringLiteral("--message"), serverMessage});

        GrpcAccessApi &api = *session->api;
        // The number of records answered.
        const auto call = [&]() -> QCoro::Task<int> {
            // Both branches give a number above zero when the call works, so the same lambda
            // serves for the failure and for the retry after it.
            if (procedure == QLatin1String("WhoAmI")) {
                auto whoAmI = api.whoAmI();
                co_return (co_await std::move(whoAmI)).has_person() ? 1 : 0;
            }
            auto matrix = api.getAccessMatrix({});
            co_return int((co_await std::move(matrix)).rows.size());
        };
        const ApiError e = failureOf(call());
        QCOMPARE(e.code(), status);
        QCOMPARE(e.message(), expected);
        QVERIFY(awaitSync(call()) > 0); // the fault was for one call
        // A token is set, yet none of the statuses 12, 14 and 9 counts as the end of a session.
        QCOMPARE(session->expiries, 0);
    }

    void deadlinePassesWhenTheServerIsSlow()
    {
        DevServer server;
        auto session = apiFor(server);
        signIn(server, *session->api, QStringLiteral("admin"));
        // In milliseconds, just longer than the client waits. Status 4 is gRPC's
        // DEADLINE_EXCEEDED.
        server.admin({QStringLiteral("delay"), QStringLiteral("21000")});
        QElapsedTimer timer;
        timer.start();
        const ApiError e = failureOf(session->api->getSystemStatus());
        QCOMPARE(e.code(), 4);
        // The lower bound catches a call that gives up early, the upper one a deadline that does
        // not apply; the room between allows for a slow machine.
        QVERIFY2(timer.elapsed() >= 19'500 && timer.elapsed() < 25'000,
                 qPrintable(QString::number(timer.elapsed())));
        server.admin({QStringLiteral("delay"), QStringLiteral("0")});
    }

    void exportStreamAssemblesTheFile()
    {
        DevServer server;
        auto session = apiFor(server);
        signIn(server, *session->api, QStringLiteral("admin"));
        v1::ExportAuditRequest request;
        request.set_format(v1::EXPORT_FORMAT_CSV);

        QByteArray file;
        v1::ExportAuditInfo info;
        int messages = 0;
        awaitSync([&]() -> QCoro::Task<> {
            auto stream = session->api->exportAudit(request);
            for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
                ++messages;
                // The info comes with one of the messages, so it is copied when met. The chunk is
                // appended each time; where none is set it is empty and adds nothing.
                if ((*it).has_info())
                    info = (*it).info();
                file.append(QByteArray::fromStdString((*it).chunk()));
            }
        }());
        // With a single message the joining of chunks would not be tested.
        QVERIFY(messages > 1);
        QVERIFY(info.entry_count() > 0);
        QVERIFY(QString::fromStdString(info.file_name()).endsWith(QStringLiteral(".csv")));
        // The digest covers the joined bytes, so a missing, repeated or misplaced chunk changes
        // it. toHex() gives lower-case digits, the form the server's value must have.
        QCOMPARE(QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex(),
                 QByteArray::fromStdString(info.sha256()));
    }

    void appHeaderReachesTheServerOnlyWithAnUpdater()
    {
        DevServer server;
        auto session = apiFor(server);
        signIn(server, *session->api, QStringLiteral("admin"));
        const QString build = QString::number(quorvel::AppIdentity::current().build);
        // The argument is the build, a colon and the text to show; for build 10 it would be
        // "10:Build 10 leaks."
        server.admin({QStringLiteral("update-signals"), QStringLiteral("--refuse"),
                      build + QStringLiteral(":Build ") + build + QStringLiteral(" leaks.")});

        // Without the app header the server cannot tell the build, so it does not refuse it.
        awaitSync(session->api->whoAmI());

        // From here on calls carry the app header, and the same whoAmI that just passed is refused
        // with status 9.
        RecordingSink sink;
        const ApiError e = failureOf(session->api->whoAmI());
        QCOMPARE(e.code(), 9);
        QTRY_COMPARE(sink.notes.size(), 1);
        QCOMPARE(sink.notes.first().refusal,
                 std::optional<QString>(QStringLiteral("Build ") + build + QStringLiteral(" leaks.")));
    }

    void updateSignalsReachTheSinkFromUnaryAndStreamingCalls()
    {
        DevServer server;
        auto session = apiFor(server);
        signIn(server, *session->api, QStringLiteral("admin"));
        server.admin({QStringLiteral("update-signals"), QStringLiteral("--latest"),
                      QStringLiteral("1.0.1+11"), QStringLiteral("--minimum"), QStringLiteral("11")});
        RecordingSink sink;
        // "1.0.1+11" and the plain "11" both come out as build 11.
        const ServerSignals expected{11, 11, std::nullopt};

        awaitSync(session->api->getSystemStatus());
        // One report for each call: the list holds one entry after the unary call and two after
        // the stream.
        QTRY_COMPARE(sink.notes.size(), 1);
        QCOMPARE(sink.notes.last(), expected);

        awaitSync([&]() -> QCoro::Task<> {
            // The stream is dropped after its first event, when this coroutine ends; the signals
            // must have been reported without waiting for the stream's end.
            auto stream = session->api->watch(0);
            auto first = stream.begin(); // the first event; headers came with it
            co_await std::move(first);
        }());
        QTRY_COMPARE(sink.notes.size(), 2);
        QCOMPARE(sink.notes.last(), expected);
    }

    void serverDownGivesTheUnreachableText()
    {
        auto server = std::make_unique<DevServer>();
        auto session = apiFor(*server);
        // Stops the server before the first call, so the client has never had a connection. It can
        // outlive the server because it was given the address, not the server itself.
        server.reset();

        const ApiError e = failureOf(session->api->whoAmI());
        QCOMPARE(e.code(), 14);
        QVERIFY2(e.message().startsWith(QStringLiteral("Cannot reach the identity service (")),
                 qPrintable(e.message()));
        // The brackets must hold a reason a person can use, not the bare name of the status.
        QVERIFY2(!e.message().contains(QStringLiteral("(UNAVAILABLE)")), qPrintable(e.message()));
        QVERIFY(e.message().endsWith(QStringLiteral("). Nothing was changed; try again.")));
    }
};

QTEST_GUILESS_MAIN(GrpcAccessApiTest)
#include "test_grpc_access_api.moc"
