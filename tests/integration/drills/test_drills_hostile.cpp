// Broken answers reach the console as clean ApiErrors with their text, in
// bounded time, without a crash.

#include "HostileServer.h"
#include "RecordingServer.h"
#include "api/GrpcAccessApi.h"
#include "tests/support/Launch.h"

#include <QtTest>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Runs the console's real API client against the misbehaving servers and checks the error code,
// the text and, for streams, how many events got through first. Each data row names a server,
// which addressOf turns into an address for the client made here. The call is then launched and
// failureOf turns the Qt event loop until it ends. That loop also drives the raw servers, which
// live in this same thread, so a blocking wait would keep them from answering.
std::shared_ptr<api::GrpcAccessApi> apiAt(const TestPki &pki, const QString &address)
{
    auto api = std::make_shared<api::GrpcAccessApi>(
        pki.caPem(), [] {}, api::ChannelTarget{address, "identity.quorvel.test"});
    api->setToken("token");
    return api;
}

// Reads the whole event stream; yields the events read and how it ended.
QCoro::Task<int> readWatch(std::shared_ptr<api::AccessApi> api, std::shared_ptr<int> events)
{
    // The count lives outside the coroutine because a failing stream throws out of the loop and
    // the return value is never reached.
    auto stream = api->watch(0);
    for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it)
        ++*events;
    co_return *events;
}

// A call that hangs for 20 seconds is turned into an error with code -2, which no row expects, so
// the comparison fails with a telling text instead of blocking the run.
template <typename T> api::ApiError failureOf(std::shared_ptr<Launched<T>> run)
{
    if (!QTest::qWaitFor([&] { return run->finished; }, 20000))
        return api::ApiError(-2, "did not finish");
    return run->error();
}

} // namespace

class DrillsHostileTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Comes first, since all three servers take their certificate and key from it.
        m_pki = std::make_unique<TestPki>();
        m_hostile = std::make_unique<HostileServer>(*m_pki);
        m_withoutStatus = std::make_unique<RawReplyServer>(*m_pki, RawReplyServer::Reply::withoutStatus);
        m_cutOff = std::make_unique<RawReplyServer>(*m_pki, RawReplyServer::Reply::cutOff);
    }
    void cleanupTestCase()
    {
        m_cutOff.reset();
        m_withoutStatus.reset();
        m_hostile.reset();
    }

    // Unary answers: each call fails with the status and text given here.
    void brokenAnswer_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Code 13 is gRPC's INTERNAL: the bytes arrived intact but could not be parsed.
        QTest::newRow("malformed protobuf")
            << "hostile"
            << "whoAmI" << 13 << "The identity service sent an answer that cannot be read.";
        // Code 8 is RESOURCE_EXHAUSTED. The text sets the 104857600 bytes sent against the
        // client's limit of 67108864, which is 64 MiB.
        QTest::newRow("100 MiB message")
            << "hostile"
            << "getPerson" << 8 << "Received message larger than max (104857600 vs. 67108864)";
        // Code 2 is UNKNOWN. This row and the next expect the same result, as both replies end the
        // stream without a gRPC status.
        QTest::newRow("message cut off") << "cut off"
                                         << "whoAmI" << 2 << "Stream removed";
        QTest::newRow("no status") << "without status"
                                   << "whoAmI" << 2 << "Stream removed";
    }

    void brokenAnswer()
    {
        QFETCH(QString, server);
        QFETCH(QString, call);
        QFETCH(int, code);
        QFETCH(QString, message);
        const auto api = apiAt(*m_pki, addressOf(server));
        const api::ApiError error =
            call == "whoAmI" ? failureOf(launch(api->whoAmI())) : failureOf(launch(api->getPerson("member")));
        qInfo("%d: %s", error.code(), qPrintable(error.message()));
        QCOMPARE(error.code(), code);
        QCOMPARE(error.message(), message);
    }

    // Streams: the events before the broken part arrive, then the stream fails.
    void brokenStream_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("events");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // The first two events are whole and are counted; the third fails to parse.
        QTest::newRow("malformed event")
            << "hostile" << 2 << 13 << "The identity service sent an answer that cannot be read.";
        // The only message never becomes complete, so no event is counted before the failure.
        QTest::newRow("cut off") << "cut off" << 0 << 2 << "Stream removed";
    }

    void brokenStream()
    {
        QFETCH(QString, server);
        QFETCH(int, events);
        QFETCH(int, code);
        QFETCH(QString, message);
        const auto api = apiAt(*m_pki, addressOf(server));
        // Shared with the coroutine, so the number of events is still readable after it has
        // failed.
        auto read = std::make_shared<int>(0);
        const api::ApiError error = failureOf(launch(readWatch(api, read)));
        qInfo("%d: %s after %d events", error.code(), qPrintable(error.message()), *read);
        QCOMPARE(*read, events);
        QCOMPARE(error.code(), code);
        QCOMPARE(error.message(), message);
    }

private:
    QString addressOf(const QString &server) const
    {
        if (server == "hostile")
            return m_hostile->address();
        // Any name other than the two compared here leads to the server without a status, so a new
        // server needs its own branch.
        return (server == "cut off" ? m_cutOff : m_withoutStatus)->address();
    }

    std::unique_ptr<TestPki> m_pki;
    std::unique_ptr<HostileServer> m_hostile;
    std::unique_ptr<RawReplyServer> m_withoutStatus;
    std::unique_ptr<RawReplyServer> m_cutOff;
};

QTEST_GUILESS_MAIN(DrillsHostileTest)
#include "test_drills_hostile.moc"
