// The watch stream: the ready signal, live events, resuming after a sequence
// number without gap or duplicate, resynchronising, heartbeats, who sees
// what, and how streams end.
#include "IdentityClient.h"

#include <QTest>

#include <memory>
#include <thread>

using quorvel::test::DevServer;

// Runs watch streams against a live development server and checks what arrives on them. One server
// and one signed-in admin client are set up before the first test and shared by all but the last,
// which destroys a server of its own. Events are caused through the server's admin tool or by a
// real grant call, then read back in order on WatchReader streams. Because the shared log keeps
// growing, expected sequence numbers are worked out from lastSeq() or from an event already read,
// not written as constants.
class TestDevServerWatch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void readyThenLive();
    void resumesWithoutGapOrDuplicate();
    void readersSeeEverythingOthersTheirOwn();
    void endedSessionEndsItsStream();
    void droppedAndCancelledStreams();
    void resync_data();
    void resync();
    void shutdownEndsStreams();

private:
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<IdentityClient> admin_;

    // Asks over admin_'s own session, so it works only while that client exists and is signed in.
    std::int64_t lastSeq() const
    {
        return admin_
            ->call(admin_->system, &v1::SystemService::Stub::GetSystemStatus, v1::GetSystemStatusRequest())
            .message.last_event_seq();
    }
    // With no user given the argument is left out entirely, so the tool gets two arguments instead
    // of an empty third one.
    void emitEvents(int count, const QString &user = {}) const
    {
        server_->admin(user.isEmpty() ? QStringList{"emit-events", QString::number(count)}
                                      : QStringList{"emit-events", QString::number(count), user});
    }
    // Compares the names of the kinds, so that a mismatch prints readable text instead of two
    // numbers. A failed check returns from this helper only; the calling test carries on with its
    // next line.
    static void expectKind(WatchReader &stream, v1::IdentityEventKind kind)
    {
        const auto event = stream.nextSkippingHeartbeats();
        QVERIFY(event);
        QCOMPARE(v1::IdentityEventKind_Name(event->kind()), v1::IdentityEventKind_Name(kind));
    }
};

void TestDevServerWatch::initTestCase()
{
    // A heartbeat each second is what lets the pauses of 1.5 and 2.5 seconds further down span at
    // least one.
    server_ = std::make_unique<DevServer>("demo", QStringList{"--heartbeat-seconds", "1"});
    admin_ = std::make_unique<IdentityClient>(*server_);
    QVERIFY(admin_->signIn(*server_, "admin").ok());
}

void TestDevServerWatch::cleanupTestCase()
{
    // The client goes first, while the server it is connected to still runs.
    admin_.reset();
    server_.reset();
}

void TestDevServerWatch::readyThenLive()
{
    WatchReader stream(*admin_, 0);
    expectKind(stream, v1::IDENTITY_EVENT_KIND_READY);
    // Read after READY and before the first emit, so that the new events are exactly the next
    // numbers: with before at 7 they are 8 and 9, and the grant below is 10.
    const std::int64_t before = lastSeq();
    emitEvents(2);
    for (std::int64_t seq = before + 1; seq <= before + 2; ++seq) {
        const auto event = stream.nextSkippingHeartbeats();
        QVERIFY(event);
        QCOMPARE(event->seq(), seq);
        // Events made by the admin tool carry this fixed actor; the grant below, made over the
        // API, carries the signed-in user instead.
        QCOMPARE(event->actor(), std::string("server-admin"));
    }

    // A real change names who, what and by whom.
    v1::GrantRoleRequest grant;
    grant.set_username("member");
    grant.mutable_grant()->set_app_id("status-board");
    grant.mutable_grant()->set_role("board-viewer");
    grant.mutable_grant()->set_reason("Follows incidents.");
    const auto made = admin_->call(admin_->grants, &v1::GrantService::Stub::GrantRole, grant);
    QVERIFY(made.ok());
    const auto event = stream.nextSkippingHeartbeats();
    QVERIFY(event);
    QCOMPARE(event->kind(), v1::IDENTITY_EVENT_KIND_GRANT_ADDED);
    QCOMPARE(event->seq(), before + 3);
    QCOMPARE(event->username(), std::string("member"));
    QCOMPARE(event->app_id(), std::string("status-board"));
    QCOMPARE(event->role(), std::string("board-viewer"));
    QCOMPARE(event->grant_id(), made.message.grant().id());
    QCOMPARE(event->actor(), std::string("admin"));
    QVERIFY(event->time().seconds() > 0);
}

void TestDevServerWatch::resumesWithoutGapOrDuplicate()
{
    // Outlives the block below, whose end destroys the first stream while two of its five events
    // are still unread.
    std::int64_t seen = 0;
    {
        WatchReader stream(*admin_, 0);
        expectKind(stream, v1::IDENTITY_EVENT_KIND_READY);
        emitEvents(5);
        // The console remembers the third and then loses the stream.
        for (int i = 0; i < 3; ++i)
            seen = stream.nextSkippingHeartbeats()->seq();
    }
    emitEvents(4);
    // Heartbeats come every second while nothing happens.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    // Worked through: if the five events were 11 to 15, seen is 13 and the next four are 16 to 19.
    // The resumed stream must then deliver 14 to 19, and expected ends at 20, which is 13 + 1 + 2
    // + 4.
    WatchReader resumed(*admin_, seen);
    std::int64_t expected = seen + 1;
    // When resuming, READY comes after the missed events and so marks the end of the catch-up. The
    // loop also stops on an empty result; the total checked after it then shows that events are
    // missing.
    for (auto event = resumed.nextSkippingHeartbeats();
         event && event->kind() != v1::IDENTITY_EVENT_KIND_READY; event = resumed.nextSkippingHeartbeats())
        QCOMPARE(event->seq(), expected++);
    QCOMPARE(expected, seen + 1 + 2 + 4); // the two unread, then the four after

    // Live events follow the catch-up directly; heartbeats carry nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // The pause before this is longer than the heartbeat interval, so the event has to be found
    // behind a heartbeat and still carry the next number.
    emitEvents(1, "member");
    const auto live = resumed.nextSkippingHeartbeats();
    QVERIFY(live);
    QCOMPARE(live->seq(), expected);
    QCOMPARE(live->username(), std::string("member"));
    QVERIFY(resumed.heartbeats > 0);

    WatchReader beats(*admin_, 0);
    expectKind(beats, v1::IDENTITY_EVENT_KIND_READY);
    // Uses next() because the skipping reader would pass over the very event wanted here.
    const auto beat = beats.next();
    QVERIFY(beat);
    QCOMPARE(beat->kind(), v1::IDENTITY_EVENT_KIND_HEARTBEAT);
    QCOMPARE(beat->seq(), 0);
    QVERIFY(beat->username().empty() && beat->person_id().empty());
}

void TestDevServerWatch::readersSeeEverythingOthersTheirOwn()
{
    IdentityClient member(*server_), auditor(*server_);
    QVERIFY(member.signIn(*server_, "member").ok());
    QVERIFY(auditor.signIn(*server_, "auditor").ok());
    // Both streams must have reported READY before anything is emitted: a stream opened after 0
    // starts with READY and replays no earlier events.
    WatchReader own(member, 0), all(auditor, 0);
    expectKind(own, v1::IDENTITY_EVENT_KIND_READY);
    expectKind(all, v1::IDENTITY_EVENT_KIND_READY);
    emitEvents(2, "admin");
    emitEvents(1, "member");
    // The two events about admin were emitted first, so if they leaked into this stream, one of
    // them would be read here in place of the member's own.
    const auto mine = own.nextSkippingHeartbeats();
    QVERIFY(mine);
    QCOMPARE(mine->username(), std::string("member"));
    for (const char *user : {"admin", "admin", "member"})
        QCOMPARE(all.nextSkippingHeartbeats()->username(), std::string(user));
}

void TestDevServerWatch::endedSessionEndsItsStream()
{
    IdentityClient member(*server_);
    QVERIFY(member.signIn(*server_, "member").ok());
    WatchReader stream(member, 0);
    expectKind(stream, v1::IDENTITY_EVENT_KIND_READY);
    server_->admin({"end-sessions", "member"});
    // The client is told the reason as an ordinary event first; only then does the stream close
    // with its error status.
    const auto ended = stream.nextSkippingHeartbeats();
    QVERIFY(ended);
    QCOMPARE(ended->kind(), v1::IDENTITY_EVENT_KIND_SESSION_ENDED);
    QCOMPARE(stream.finish().error_code(), grpc::StatusCode::UNAUTHENTICATED);
}

void TestDevServerWatch::droppedAndCancelledStreams()
{
    WatchReader first(*admin_, 0), second(*admin_, 0);
    expectKind(first, v1::IDENTITY_EVENT_KIND_READY);
    expectKind(second, v1::IDENTITY_EVENT_KIND_READY);
    // The tool counts the streams open on the whole shared server, so 2 is right only if the
    // readers of earlier tests are gone.
    QCOMPARE(server_->admin({"drop-watch"}), QString("Ended 2 watch stream(s)."));
    for (WatchReader *stream : {&first, &second}) {
        const auto status = stream->finish();
        QCOMPARE(status.error_code(), grpc::StatusCode::UNAVAILABLE);
        QCOMPARE(status.error_message(),
                 std::string("The server's admin tool ended the watch stream. Reconnect to resume."));
    }
    // A dropped stream resumes without a resync.
    WatchReader again(*admin_, lastSeq());
    expectKind(again, v1::IDENTITY_EVENT_KIND_READY);

    // Streams the client cancels are gone from the server.
    {
        WatchReader a(*admin_, 0), b(*admin_, 0);
        expectKind(a, v1::IDENTITY_EVENT_KIND_READY);
        expectKind(b, v1::IDENTITY_EVENT_KIND_READY);
        again.cancel();
    }
    QTRY_COMPARE_WITH_TIMEOUT(server_->admin({"drop-watch"}), QString("Ended 0 watch stream(s)."), 5000);
}

void TestDevServerWatch::resync_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("afterSeq"); // relative to the last event: -1 for an old one, +N ahead

    QTest::newRow("ahead of the server") << QStringList{} << 1000;
    // Emits enough events to push number 1 out of the log, which is where the negative offset
    // makes the test resume.
    QTest::newRow("older than the retained log") << QStringList{"emit-events", "10005"} << -1;
    // Offset 0 resumes at the newest event, which needs no resync on a running server, so it is
    // the restart alone that calls for one here.
    QTest::newRow("from before a restart") << QStringList{"restart-epoch"} << 0;
}

void TestDevServerWatch::resync()
{
    QFETCH(QStringList, command);
    QFETCH(int, afterSeq);
    // Taken before the command runs, since the command may itself move the numbering on.
    const std::int64_t last = lastSeq();
    WatchReader open(*admin_, 0);
    expectKind(open, v1::IDENTITY_EVENT_KIND_READY);
    if (!command.isEmpty())
        server_->admin(command);
    // With last at 40 the three rows resume after 1040, 1 and 40.
    const std::int64_t resumeAfter = afterSeq < 0 ? 1 : last + afterSeq;

    WatchReader stream(*admin_, resumeAfter);
    expectKind(stream, v1::IDENTITY_EVENT_KIND_RESYNC_REQUIRED);
    expectKind(stream, v1::IDENTITY_EVENT_KIND_READY);
    emitEvents(1);
    const auto live = stream.nextSkippingHeartbeats();
    QVERIFY(live);
    // Compared with a fresh lastSeq() and not with last + 1, because a row's command may have
    // added thousands of events in between.
    QCOMPARE(live->seq(), lastSeq());
    if (command == QStringList{"restart-epoch"}) // a restart ends the open streams too
        QCOMPARE(open.finish().error_code(), grpc::StatusCode::UNAVAILABLE);
}

void TestDevServerWatch::shutdownEndsStreams()
{
    // A separate server, since this test stops it while the client and its stream are still open.
    auto server = std::make_unique<DevServer>();
    IdentityClient admin(*server);
    QVERIFY(admin.signIn(*server, "admin").ok());
    WatchReader stream(admin, 0);
    expectKind(stream, v1::IDENTITY_EVENT_KIND_READY);
    server.reset();
    const auto status = stream.finish();
    QCOMPARE(status.error_code(), grpc::StatusCode::UNAVAILABLE);
    QCOMPARE(status.error_message(), std::string("The identity server is stopping."));
}

QTEST_GUILESS_MAIN(TestDevServerWatch)
#include "test_devserver_watch.moc"
