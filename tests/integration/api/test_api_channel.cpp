// GrpcAccessApi and its channel against a recording TLS server: what calls put
// on the wire, how replies and streams come back, trust, connection age, close.

#include <QtTest>

#include <coroutine>

#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include "RecordingServer.h"
#include "RecordingSink.h"
#include "api/ApiError.h"
#include "api/GrpcAccessApi.h"
#include "tests/support/ApiFailure.h"
#include "tests/support/AwaitSync.h"
#include "util/AppIdentity.h"

using namespace quorvel;
using namespace quorvel::api;
using quorvel::test::awaitSync;
using quorvel::test::failureOf;
using quorvel::test::RecordingServer;
using quorvel::test::RecordingSink;
using quorvel::test::ScriptedReply;
using quorvel::test::TestPki;

// Runs a GrpcAccessApi against a scripted TLS server living in the same process and compares two
// views of each call: what the server recorded, and what the client's coroutines returned or
// threw. A test scripts the server first, then makes its calls, with awaitSync or failureOf
// bringing a coroutine's outcome back into plain test code. The server is declared before the
// client throughout, so the client goes first when a test ends. Effects that reach the other side
// later, such as a cancelled stream, are polled with QTRY_COMPARE.
Q_DECLARE_METATYPE(ScriptedReply)
Q_DECLARE_METATYPE(ServerSignals)

namespace {

// The servers are reached by loopback address, so this name is handed to the channel separately.
// It equals TestPki's default certificate name and is also the authority the calls should carry.
const QString serverName = QStringLiteral("identity.quorvel.test");

// A coroutine whose frame its owner destroys, suspended or not: for a wait that must
// never be resumed, which a task would leave behind when it goes.
struct Owned {
    // The body runs at once up to its first wait. It also suspends at its end, so the frame still
    // exists when ~Owned() destroys it; a frame that freed itself on finishing would be destroyed
    // twice.
    struct promise_type {
        Owned get_return_object() { return Owned{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        // Nobody awaits this coroutine, so an escaping exception has no one to go to and ends the
        // process.
        void unhandled_exception() { std::terminate(); }
    };
    explicit Owned(std::coroutine_handle<promise_type> handle) : handle(handle) {}
    // A copy would destroy the same frame a second time.
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    // Destroying a suspended frame runs the destructors of its locals but none of the code after
    // the wait.
    ~Owned() { handle.destroy(); }
    std::coroutine_handle<promise_type> handle;
};

// Reads a stream to its end. The generator is taken by value, so it lives in this coroutine's
// frame while the loop is suspended. If the stream fails, the exception leaves through the
// co_await and the items gathered so far are lost, so a test that needs them must keep its own
// list.
QCoro::Task<QList<v1::IdentityEvent>> collect(QCoro::AsyncGenerator<v1::IdentityEvent> stream)
{
    QList<v1::IdentityEvent> items;
    for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
        items.append(*it);
        // A consumer slower than the network, so reading has to wait for it.
        if (items.size() % 10 == 0) {
            // Pauses after items 10, 20 and so on: 200 events give twenty pauses, at least 100 ms
            // in all, while two events give none.
            auto sleepForCall = QCoro::sleepFor(std::chrono::milliseconds(5));
            co_await std::move(sleepForCall);
        }
    }
    co_return items;
}

template <typename Message> Message requestOf(const quorvel::test::RecordedCall &call)
{
    // Empty bytes parse as a message with nothing set, so a call recorded without its request
    // looks like one with default fields. Bytes that do not parse only log a warning; the caller's
    // comparisons have to catch the rest.
    Message message;
    if (!message.ParseFromArray(call.request.constData(), int(call.request.size())))
        qWarning() << "unreadable request of" << call.method;
    return message;
}

// Connections the server listening on `port` has accepted and not yet closed:
// the server side of the sockets, as this process hosts the server. gRPC may
// use IPv6 sockets with mapped IPv4 addresses, so both tables count.
int connectionsTo(int port)
{
    // The tables write a port as four upper-case hex digits after the address, so 8080 is matched
    // as ":1F90".
    const QByteArray local = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int count = 0;
    for (const char *path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile table(QString::fromLatin1(path));
        // Where a table cannot be opened it adds nothing, so without /proc the count is 0.
        if (!table.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : table.readAll().split('\n')) {
            const auto fields = line.simplified().split(' ');
            // Field 1 is the local address and field 3 the state, where 01 means established; the
            // listening socket has another state and is left out. The client's end of a connection
            // has this port as its remote address, in field 2, so each connection counts once. The
            // size check drops the empty last line.
            if (fields.size() > 3 && fields[1].endsWith(local) && fields[3] == "01")
                ++count;
        }
    }
    return count;
}

} // namespace

// Only the certificates are shared between tests, as making them runs a script. Each test builds
// its own server and client, so recorded calls and counters start from zero.
class ApiChannelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestPki> m_pki;
    // Has the expected server name but a CA of its own, so a client trusting m_pki can object only
    // to the signer.
    std::unique_ptr<TestPki> m_otherCa;
    // Differs in the certificate's name; a client given this CA can object only to the name.
    std::unique_ptr<TestPki> m_otherName;

    // The server must have been built from m_pki, since that is the CA the client is given.
    // Without onExpired the callback is empty.
    std::unique_ptr<GrpcAccessApi> apiTo(const RecordingServer &server, std::function<void()> onExpired = {})
    {
        return std::make_unique<GrpcAccessApi>(m_pki->caPem(), std::move(onExpired),
                                               ChannelTarget{server.address(), serverName});
    }

private slots:
    // QtTest runs this before the first test, so the environment variable is in place before a
    // channel exists. The CA it names also signs the server of the "certificate from another CA"
    // row, so a client falling back to it would connect there and fail that test.
    void initTestCase()
    {
        m_pki = std::make_unique<TestPki>();
        m_otherCa = std::make_unique<TestPki>();
        m_otherName = std::make_unique<TestPki>(QStringLiteral("other.quorvel.test"));
        // gRPC's own fallback trust file names a CA that must never be used.
        qputenv("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH", m_otherCa->caPath().toLocal8Bit());
    }

    void metadataOfEveryCall()
    {
        RecordingServer server(*m_pki);
        auto api = apiTo(server);

        // Four calls, each awaited before the next so that their index is their order: no token,
        // token, token with a sink, token after the sink has gone.
        awaitSync(api->getSystemStatus());
        api->setToken(QStringLiteral("t0ken"));
        awaitSync(api->getSystemStatus());
        {
            // Registered for this block only; its destructor unregisters it, so the fourth call
            // shows that the app header goes away again.
            RecordingSink sink;
            awaitSync(api->getSystemStatus());
        }
        awaitSync(api->getSystemStatus());

        const auto calls = server.calls();
        QCOMPARE(calls.size(), 4);
        for (const auto &call : calls) {
            QCOMPARE(call.authority, serverName.toUtf8());
            QVERIFY2(call.metadata.value("user-agent").startsWith("Quorvel 1.0.0 macOS"),
                     call.metadata.value("user-agent").constData());
            // Neither compressed requests nor compressed replies: identity is the only encoding offered.
            QCOMPARE(call.acceptedEncodings, 1u << GRPC_COMPRESS_NONE);
        }
        QVERIFY(!calls[0].metadata.contains("authorization"));
        QCOMPARE(calls[1].metadata.value("authorization"), QByteArray("Bearer t0ken"));
        QVERIFY(!calls[1].metadata.contains("x-veltrin-app"));
        QCOMPARE(calls[2].metadata.value("x-veltrin-app"), AppIdentity::current().appHeader().toUtf8());
        QVERIFY(!calls[3].metadata.contains("x-veltrin-app"));
    }

    // The expected values stand in the order latest build, minimum build, refusal. From "1.0.1+11"
    // only the number after the plus is kept, 11, while a bare "12" is read as it is.
    void updateSignalsReachTheSink_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<ServerSignals>("expected");
        QTest::newRow("latest in headers, unary")
            << false << ScriptedReply{.headers = {{"x-veltrin-app-latest", "1.0.1+11"}}}
            << ServerSignals{11, {}, {}};
        QTest::newRow("minimum in trailers, unary")
            << false << ScriptedReply{.trailers = {{"x-veltrin-app-minimum", "12"}}}
            << ServerSignals{{}, 12, {}};
        // The refusal is what follows the prefix, without the space after the colon. The dash in
        // it is not ASCII, so the text must also survive the trip in the status message.
        QTest::newRow("refusal in status, unary")
            << false << ScriptedReply{.code = 9, .message = "app-update-required: Bitte – jetzt."}
            << ServerSignals{{}, {}, QStringLiteral("Bitte – jetzt.")};
        QTest::newRow("minimum in trailers, stream")
            << true << ScriptedReply{.trailers = {{"x-veltrin-app-minimum", "12"}}}
            << ServerSignals{{}, 12, {}};
        // A prefix with no text is still a refusal: the optional holds an empty string, which
        // differs from the {} of the other rows.
        QTest::newRow("refusal in status, stream")
            << true << ScriptedReply{.code = 9, .message = "app-update-required:"}
            << ServerSignals{{}, {}, QString()};
    }

    void updateSignalsReachTheSink()
    {
        QFETCH(bool, stream);
        QFETCH(ScriptedReply, reply);
        QFETCH(ServerSignals, expected);
        RecordingServer server(*m_pki);
        server.setReply(reply);
        server.setWatch(2, false);
        auto api = apiTo(server);
        // Must be registered before the call, as it keeps only what is reported while it exists.
        RecordingSink sink;

        try {
            // In the rows with status 9 the exception leaves collect() before the size is
            // compared, so the count of 2 is checked only for the stream that ends well.
            if (stream)
                QCOMPARE(awaitSync(collect(api->watch(0))).size(), 2);
            else
                awaitSync(api->getSystemStatus());
            // Reached only when nothing was thrown, so a refused call that seems to succeed fails
            // here with 0 against 9.
            QCOMPARE(reply.code, 0);
        } catch (const ApiError &e) {
            QCOMPARE(e.code(), reply.code);
        }
        QTRY_COMPARE(sink.notes.size(), 1);
        QCOMPARE(sink.notes.first(), expected);
    }

    void repliesWithoutSignalsAreNotReported()
    {
        RecordingServer server(*m_pki);
        auto api = apiTo(server);
        RecordingSink sink;
        awaitSync(api->getSystemStatus());
        // A report may come after the reply, so events are processed a little longer before the
        // list is taken as empty.
        QTest::qWait(50);
        QVERIFY(sink.notes.isEmpty());
    }

    void untrustedServerGetsNothing_data()
    {
        QTest::addColumn<bool>("otherName");
        QTest::newRow("certificate from another CA") << false;
        QTest::newRow("certificate for another name") << true;
    }

    void untrustedServerGetsNothing()
    {
        QFETCH(bool, otherName);
        // The client trusts m_pki's CA and expects serverName. The other-name
        // server is trusted through its own CA but its certificate names another host.
        const TestPki &serverPki = otherName ? *m_otherName : *m_otherCa;
        RecordingServer server(serverPki);
        GrpcAccessApi api(otherName ? m_otherName->caPem() : m_pki->caPem(), {},
                          ChannelTarget{server.address(), serverName});
        // Set so that there is something to give away: a call in the server's list would mean that
        // metadata was sent before the certificate was refused.
        api.setToken(QStringLiteral("secret-token"));

        const ApiError e = failureOf(api.getSystemStatus());
        // Status 14 is gRPC's UNAVAILABLE: a failed handshake reads like a server that cannot be
        // reached.
        QCOMPARE(e.code(), 14);
        QVERIFY2(e.message().startsWith(QStringLiteral("Cannot reach the identity service (")),
                 qPrintable(e.message()));
        QVERIFY(server.calls().isEmpty());
    }

    void requestsCarryTheirArguments()
    {
        RecordingServer server(*m_pki);
        auto api = apiTo(server);
        awaitSync(api->listPeople({}));
        awaitSync(api->listSessions());
        awaitSync(api->setGrantExpiry(QStringLiteral("g-1"), std::nullopt, QStringLiteral("no end")));
        // The odd 123 ms show that the fraction is kept: 1'700'000'000'123 ms must arrive as
        // 1'700'000'000 seconds and 123'000'000 nanoseconds.
        awaitSync(api->setGrantExpiry(QStringLiteral("g-2"),
                                      QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC),
                                      QStringLiteral("ends")));
        // The version is above 4'294'967'295, so passing it through a 32-bit integer anywhere
        // would change it.
        awaitSync(api->disablePerson(QStringLiteral("ada"), 7'000'000'000, QStringLiteral("left")));
        awaitSync(api->listApprovals({}));
        awaitSync(api->endAllSessions(QStringLiteral("ada"), {}));

        const auto calls = server.calls();
        QCOMPARE(calls.size(), 7);
        QCOMPARE(calls[0].method, QByteArray("/veltrin.identity.v1.PeopleService/ListPeople"));
        const auto people = requestOf<v1::ListPeopleRequest>(calls[0]);
        // An empty filter still asks for pages of 200; the other fields stay unset.
        QCOMPARE(people.page_size(), 200);
        QVERIFY(people.query().empty() && people.page_token().empty() && people.states().empty());

        QCOMPARE(calls[1].method, QByteArray("/veltrin.identity.v1.SessionService/ListSessions"));
        QVERIFY(requestOf<v1::ListSessionsRequest>(calls[1]).username().empty());

        const auto noEnd = requestOf<v1::SetGrantExpiryRequest>(calls[2]);
        QCOMPARE(noEnd.grant_id(), std::string("g-1"));
        // No end is sent as an absent field, not as a zero time, which would be a date in 1970.
        QVERIFY(!noEnd.has_expires_at());
        const auto withEnd = requestOf<v1::SetGrantExpiryRequest>(calls[3]);
        QVERIFY(withEnd.has_expires_at());
        QCOMPARE(withEnd.expires_at().seconds(), 1'700'000'000);
        QCOMPARE(withEnd.expires_at().nanos(), 123'000'000);
        QCOMPARE(withEnd.reason(), std::string("ends"));

        const auto disable = requestOf<v1::DisablePersonRequest>(calls[4]);
        QCOMPARE(disable.expected_version(), 7'000'000'000);
        QCOMPARE(disable.reason(), std::string("left"));

        const auto approvals = requestOf<v1::ListApprovalRequestsRequest>(calls[5]);
        QCOMPARE(approvals.page_size(), 200);
        QVERIFY(!approvals.awaiting_me());

        const auto endAll = requestOf<v1::EndAllSessionsRequest>(calls[6]);
        QCOMPARE(endAll.username(), std::string("ada"));
        QVERIFY(!endAll.keep_current());
    }

    void notOfferedGivesTheFixedTextWhateverTheServerSaid()
    {
        RecordingServer server(*m_pki);
        // Status 12 is gRPC's UNIMPLEMENTED. The scripted message shares nothing with the expected
        // text, so letting it through would show.
        server.setReply({.code = 12, .message = "GrantService lives elsewhere"});
        auto api = apiTo(server);
        const ApiError e = failureOf(api->listApps());
        QCOMPARE(e.code(), 12);
        QCOMPARE(e.message(),
                 QStringLiteral("This server does not offer that yet. Update qel-identity and try again."));
    }

    void concurrentCallsResumeOnTheUiThread()
    {
        RecordingServer server(*m_pki);
        // The delay keeps calls open long enough to overlap.
        server.setReply({.delayMs = 20});
        auto api = apiTo(server);
        int onUiThread = 0;
        // The coroutines reach api and the counter through this closure, so it has to outlive
        // them; all are awaited before the test returns.
        auto one = [&]() -> QCoro::Task<> {
            auto getSystemStatusCall = api->getSystemStatus();
            const auto status = co_await std::move(getSystemStatusCall);
            // Checked after the wait, where a wrong thread would show. The version proves that the
            // reply belongs to a call the server answered.
            if (QThread::currentThread() == qApp->thread() && status.version() == "recording")
                ++onUiThread;
        };
        // A QCoro task starts when it is created, so the first loop puts all forty calls in flight
        // and the second only collects them.
        std::vector<QCoro::Task<>> calls;
        for (int i = 0; i < 40; ++i)
            calls.push_back(one());
        for (auto &call : calls)
            awaitSync(std::move(call));
        QCOMPARE(onUiThread, 40);
        QCOMPARE(server.calls().size(), 40);
    }

    void streamDeliversEveryMessageInOrder()
    {
        RecordingServer server(*m_pki);
        server.setWatch(200, false);
        auto api = apiTo(server);
        const auto events = awaitSync(collect(api->watch(0)));
        QCOMPARE(events.size(), 200);
        // Comparing each number with its position catches lost, repeated and swapped events alike.
        for (int i = 0; i < events.size(); ++i)
            QCOMPARE(events[i].seq(), i + 1);
    }

    // Status 16 ends a session only if there was one: the expiry callback runs once with a token
    // and not at all without.
    void streamFailingMidwayDeliversThenFails_data()
    {
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<int>("expiries");
        QTest::newRow("token set") << true << 1;
        QTest::newRow("no token") << false << 0;
    }

    void streamFailingMidwayDeliversThenFails()
    {
        QFETCH(bool, withToken);
        QFETCH(int, expiries);
        RecordingServer server(*m_pki);
        server.setWatch(3, false);
        // Watch sends its three events first and then ends with this status, gRPC's
        // UNAUTHENTICATED.
        server.setReply({.code = 16, .message = "Your session has ended."});
        int expired = 0;
        auto api = apiTo(server, [&] { ++expired; });
        if (withToken)
            api->setToken(QStringLiteral("t"));

        QList<qint64> seen;
        // The lambda is a temporary that lives until the end of this statement. That is long
        // enough, because failureOf waits for the coroutine before it returns.
        const ApiError e = failureOf([&]() -> QCoro::Task<> {
            QCORO_FOREACH(const v1::IdentityEvent &event, api->watch(0))
            {
                seen.append(event.seq());
            }
        }());
        QCOMPARE(seen, (QList<qint64>{1, 2, 3}));
        QCOMPARE(e.code(), 16);
        QCOMPARE(e.message(), QStringLiteral("Your session has ended."));
        QCOMPARE(expired, expiries);
    }

    void destroyingAStreamCancelsItsCall()
    {
        RecordingServer server(*m_pki);
        server.setWatch(2, true);
        auto api = apiTo(server);
        {
            // The server would hold this stream open, so only its destruction at the end of the
            // block can end the call.
            auto stream = api->watch(0);
            const auto first = awaitSync([&]() -> QCoro::Task<qint64> {
                auto beginCall = stream.begin();
                auto it = co_await std::move(beginCall);
                co_return (*it).seq();
            }());
            QCOMPARE(first, 1);
        }
        QTRY_COMPARE(server.cancelledWatches(), 1);
        QCOMPARE(server.openWatches(), 0);
    }

    void destroyingAWaitingStreamResumesNothing()
    {
        RecordingServer server(*m_pki);
        server.setWatch(0, true);
        auto api = apiTo(server);
        // Held by pointer so that the test can destroy the stream while the coroutine waiting on
        // it still exists.
        auto stream = std::make_unique<QCoro::AsyncGenerator<v1::IdentityEvent>>(api->watch(0));
        bool resumed = false;
        // Suspended inside the stream, waiting for a first event that never comes.
        auto waitForFirst = [&]() -> Owned {
            auto first = stream->begin();
            co_await first;
            resumed = true;
        };
        auto consumer = waitForFirst();
        // Waits until the server has the stream open, so that the reset hits a call under way and
        // not one still connecting.
        QTRY_COMPARE(server.openWatches(), 1);
        stream.reset();
        // An event sent around the time of the cancellation must not wake the consumer, whose
        // stream is gone.
        server.pushWatchEvent();
        QTRY_COMPARE(server.cancelledWatches(), 1);
        // Gives a wrongly queued resumption time to run before the flag is read.
        QTest::qWait(100);
        QVERIFY(!resumed);
    }

    void newCallsMoveToAFreshConnectionAfter3000Seconds()
    {
        RecordingServer server(*m_pki);
        server.setWatch(1, true);
        // The channel reads this variable as its clock, by reference, so it is declared before the
        // api. The test moves it by hand instead of waiting.
        auto now = std::chrono::steady_clock::now();
        GrpcAccessApi api(
            createChannel(m_pki->caPem(), ChannelTarget{server.address(), serverName}, [&] { return now; }),
            {});

        using Events = QCoro::AsyncGenerator<v1::IdentityEvent>;
        Events watch = api.watch(0);
        // The iterator is kept for the rest of the test, so the stream stays open on the first
        // connection.
        Events::iterator it = awaitSync([&]() -> QCoro::Task<Events::iterator> {
            auto first = watch.begin();
            co_return co_await std::move(first);
        }());
        QCOMPARE((*it).seq(), 1);
        awaitSync(api.getSystemStatus());
        // Calls 1 and 2 are made at age zero and one second short of the limit and share the
        // stream's connection. One second more reaches the limit exactly, and call 3 must already
        // use a new one.
        now += UpdateChannel::maxConnectionAge - std::chrono::seconds(1);
        awaitSync(api.getSystemStatus());
        now += std::chrono::seconds(1);
        awaitSync(api.getSystemStatus());
        awaitSync(api.getSystemStatus());

        const auto calls = server.calls();
        QCOMPARE(calls.size(), 5);
        QCOMPARE(calls[1].peer, calls[0].peer);
        QCOMPARE(calls[2].peer, calls[0].peer);
        QVERIFY(calls[3].peer != calls[0].peer);
        // The new connection is kept for the next call, not replaced each time.
        QCOMPARE(calls[4].peer, calls[3].peer);
        // The old connection, held by the stream, and the new one.
        QCOMPARE(connectionsTo(server.port()), 2);

        // The watch stream stayed on its connection and still delivers.
        server.pushWatchEvent();
        awaitSync([&]() -> QCoro::Task<> {
            auto advanced = ++it;
            co_await std::move(advanced);
        }());
        QCOMPARE((*it).seq(), 2);
        QCOMPARE(server.cancelledWatches(), 0);
    }

    void closeEndsStreamsWaitsForCallsAndDropsTheConnection()
    {
        RecordingServer server(*m_pki);
        server.setWatch(0, true);
        server.setReply({.delayMs = 300});
        auto api = apiTo(server);

        bool streamEnded = false;
        auto watchUntilEnd = [&]() -> QCoro::Task<> {
            try {
                QCORO_FOREACH(const v1::IdentityEvent &event, api->watch(0))
                {
                    Q_UNUSED(event);
                }
            } catch (const ApiError &) {
            }
            streamEnded = true;
        };
        auto watching = watchUntilEnd();
        // The stream must be open before the next call starts, so that the count of 2 below means
        // one Watch and one status call.
        QTRY_COMPARE(server.openWatches(), 1);

        bool unaryDone = false;
        auto callOnce = [&]() -> QCoro::Task<> {
            auto getSystemStatusCall2 = api->getSystemStatus();
            co_await std::move(getSystemStatusCall2);
            unaryDone = true;
        };
        auto running = callOnce();
        // The request has arrived but its answer is 300 ms away, so close() starts with the call
        // still running.
        QTRY_COMPARE(server.calls().size(), 2);
        bool unaryDoneWhenClosed = false;
        awaitSync([&]() -> QCoro::Task<> {
            auto closeCall = api->close();
            co_await std::move(closeCall);
            // Noted the moment close() returns. Reading unaryDone only after awaitSync could hide
            // a close that did not wait for the call.
            unaryDoneWhenClosed = unaryDone;
        }());
        QVERIFY(unaryDoneWhenClosed);
        QVERIFY(streamEnded);
        QTRY_COMPARE(server.cancelledWatches(), 1);
        QTRY_COMPARE(connectionsTo(server.port()), 0);

        // A closed api refuses new calls itself: the error is the unreachable one, and the
        // server's count stays at 2.
        const ApiError e = failureOf(api->getSystemStatus());
        QCOMPARE(e.code(), 14);
        QCOMPARE(server.calls().size(), 2);
    }
};

// The tests need an event loop to resume their coroutines, but no GUI.
QTEST_GUILESS_MAIN(ApiChannelTest)
#include "test_api_channel.moc"
