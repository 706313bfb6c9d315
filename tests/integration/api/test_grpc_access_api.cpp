// GrpcAccessApi against the development identity server over real TLS.

#include <QtTest>

#include <qcoro/qcorotask.h>

#include "DevServerFixture.h"
#include "api/ApiError.h"
#include "api/GrpcAccessApi.h"
#include "tests/support/ApiFailure.h"
#include "tests/support/AwaitSync.h"

using namespace quorvel::api;
using quorvel::test::awaitSync;
using quorvel::test::DevServer;
using quorvel::test::failureOf;

namespace {

struct Session {
    int expiries = 0;
    std::unique_ptr<GrpcAccessApi> api;
};

std::unique_ptr<Session> apiFor(const DevServer &server)
{
    auto session = std::make_unique<Session>();
    session->api = std::make_unique<GrpcAccessApi>(
        server.caPem(), [s = session.get()] { ++s->expiries; },
        ChannelTarget{server.address(), server.serverName()});
    return session;
}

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
        server.admin({QStringLiteral("end-sessions"), QStringLiteral("admin")});

        QCOMPARE(failureOf(api.whoAmI()).code(), 16);
        QCOMPARE(session->expiries, 1);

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

        std::vector<QCoro::Task<v1::ListPeopleResponse>> pages;
        for (int i = 0; i < 30; ++i)
            pages.push_back(api.listPeople({.pageSize = 5}));
        for (auto &page : pages)
            QCOMPARE(awaitSync(std::move(page)).people_size(), 5);
        awaitSync(api.close());
    }

    void serverDownGivesTheUnreachableText()
    {
        auto server = std::make_unique<DevServer>();
        auto session = apiFor(*server);
        server.reset();

        const ApiError e = failureOf(session->api->whoAmI());
        QCOMPARE(e.code(), 14);
        QVERIFY2(e.message().startsWith(QStringLiteral("Cannot reach the identity service (")),
                 qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QStringLiteral("(UNAVAILABLE)")), qPrintable(e.message()));
        QVERIFY(e.message().endsWith(QStringLiteral("). Nothing was changed; try again.")));
    }
};

QTEST_GUILESS_MAIN(GrpcAccessApiTest)
#include "test_grpc_access_api.moc"
