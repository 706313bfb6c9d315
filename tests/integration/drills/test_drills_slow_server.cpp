// The console in its window against a server that answers slowly, or not
// before the call's deadline.

#include "api/ApiError.h"
#include "bench/support/LoopGaps.h"
#include "kit/VeltrinBadge.h"
#include "tests/widget/app/ConsoleHarness.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

int sessionCount(const DevServer &server)
{
    const auto match = QRegularExpression("sessions: (\\d+)").match(server.admin({"status"}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

void fillSignIn(const ConsoleHarness &console, const DevServer &server)
{
    QTRY_VERIFY(console.find("login-user"));
    console.type("login-user", "admin");
    console.type("login-password", server.password("admin"));
    console.type("login-totp", server.totp("admin"));
}

} // namespace

class DrillsSlowServerTest : public QObject {
    Q_OBJECT

private slots:
    // Every answer takes three seconds: the window keeps turning its event
    // loop, the button shows busy, and a second click or Return while it is
    // busy starts no second sign-in.
    void slowAnswersKeepTheWindowResponsive()
    {
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        fillSignIn(console, server);
        const int before = sessionCount(server);
        QVERIFY(before >= 0);
        server.admin({"delay", "3000"});

        auto *submit = console.find<VeltrinButton>("login-submit");
        const double beforeClick = bench::threadCpuMs();
        QTest::mouseClick(submit, Qt::LeftButton);
        const double clickMs = bench::threadCpuMs() - beforeClick;
        QVERIFY(submit->props().busy);
        QTest::qWait(300);
        QTest::mouseClick(submit, Qt::LeftButton);
        auto *password = console.find<VeltrinTextField>("login-password");
        QTest::keyClick(password->editor(), Qt::Key_Return);
        QVERIFY(submit->props().busy);
        // The wait for the server: the clicks' own handling is not part of it.
        bench::LoopGaps gaps;
        gaps.start();
        QTest::qWait(2000);
        gaps.stop();
        QVERIFY(!console.signedIn());

        QTRY_VERIFY_WITH_TIMEOUT(console.signedIn(), 20000);
        server.admin({"delay", "0"});
        QCOMPARE(sessionCount(server), before + 1);
        qInfo("longest turn of the event loop while waiting: %.1f ms on the thread's clock, %.1f ms wall; "
              "the first click took %.1f ms",
              gaps.longestCpuMs(), gaps.longestWallMs(), clickMs);
        QVERIFY2(gaps.longestCpuMs() <= 8.0, qPrintable(QString::number(gaps.longestCpuMs())));
    }

    // An answer later than the call's deadline ends the sign-in with the
    // library's message, and the form is usable again.
    void pastTheDeadlineShowsItsMessage()
    {
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        fillSignIn(console, server);
        server.admin({"delay", "25000"});
        console.press("login-submit");
        QTRY_VERIFY_WITH_TIMEOUT(console.find<VeltrinBanner>("login-error"), 30000);
        const QString shown = console.find<VeltrinBanner>("login-error")->text();
        qInfo("shown: %s", qPrintable(shown));
        QCOMPARE(shown, api::ApiError::fromStatus(4, "Deadline Exceeded").message());
        QVERIFY(console.find<VeltrinButton>("login-submit")->isActive());
        QVERIFY(!console.signedIn());
    }
};

QTEST_MAIN(DrillsSlowServerTest)
#include "test_drills_slow_server.moc"
