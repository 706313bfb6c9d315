/*
 * Checks how a screen's tasks run an action, keep its busy state and error, bind commands and
 * start the first load. The actions wait on a gate, so a test can look at the state while one is
 * still running, then open the gate and wait for the result. The gate and the result variables
 * live on the test's stack and are used by reference, so a test has to see the run finish before
 * it returns.
 */
#include <QCoroFuture>
#include <QPointer>
#include <QPromise>
#include <QtTest>

#include "api/ApiError.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinLabel.h"
#include "tests/support/KitWindow.h"
#include "ui/common/AppCommands.h"
#include "ui/common/ScreenTasks.h"

using namespace quorvel;
using namespace quorvel::ui;

namespace {

// An action that waits until the test lets it end, then succeeds or fails.
struct Gate {
    QPromise<void> promise;
    std::optional<api::ApiError> failure;

    // Started at once, so that the future is pending, not merely unstarted, when pass() begins to
    // wait on it.
    Gate() { promise.start(); }
    QCoro::Task<> pass()
    {
        auto opened = promise.future();
        co_await opened;
        // Read after the wait, so a test may set the failure at any time before it opens the gate.
        if (failure)
            throw *failure;
    }
    void open() { promise.finish(); }
};

} // namespace

class ScreenTasksTest : public QObject {
    Q_OBJECT

private slots:
    // No failure code means that the action succeeds. The two failing rows differ in where the
    // text comes from: the error's own message, or the describe function, which turns code 7 into
    // "code 7".
    void runKeepsBusyAndError_data()
    {
        QTest::addColumn<std::optional<int>>("failureCode");
        QTest::addColumn<bool>("describe");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("succeeded");

        QTest::newRow("success") << std::optional<int>() << false << "" << true;
        QTest::newRow("failure: its message") << std::optional<int>(7) << false << "Not allowed." << false;
        QTest::newRow("failure: described") << std::optional<int>(7) << true << "code 7" << false;
    }

    void runKeepsBusyAndError()
    {
        QFETCH(std::optional<int>, failureCode);
        QFETCH(bool, describe);
        QFETCH(QString, error);
        QFETCH(bool, succeeded);
        QWidget screen;
        auto *tasks = new ScreenTasks(&screen);
        // Set beforehand to show that starting a run clears the old error, even before the new
        // action has ended.
        tasks->setError(QStringLiteral("An earlier error."));
        Gate gate;
        if (failureCode)
            gate.failure = api::ApiError(*failureCode, QStringLiteral("Not allowed."));
        int started = 0;
        // Counts its calls, so the refused second run can be told from one that started the action
        // again.
        auto action = [&gate, &started] {
            ++started;
            return gate.pass();
        };
        std::optional<bool> result;
        tasks
            ->run(action, {.describe = describe ? ScreenTasks::Describe([](const api::ApiError &e) {
                               return QStringLiteral("code %1").arg(e.code());
                           })
                                                : ScreenTasks::Describe()})
            .then([&result](bool ok) { result = ok; });
        QVERIFY(tasks->busy());
        QVERIFY(tasks->error().isEmpty());
        // A second run while busy does nothing and yields false.
        bool second = true;
        // The answer is expected without returning to the event loop: the refused run ends at
        // once, while the first is still waiting at the gate.
        tasks->run(action).then([&second](bool ok) { second = ok; });
        QCOMPARE(started, 1);
        QVERIFY(!second);

        gate.open();
        QTRY_VERIFY(result);
        QCOMPARE(*result, succeeded);
        QVERIFY(!tasks->busy());
        QCOMPARE(tasks->error(), error);
    }

    // Busy is told per control; a failure reported in a dialog leaves no inline text, and
    // the change stays busy until the dialog is closed.
    void runReportsInADialog_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("title");
        QTest::newRow("any failure") << 9 << "Not done";
        QTest::newRow("version conflict") << 10 << "Changed by someone else";
    }
    void runReportsInADialog()
    {
        QFETCH(int, code);
        QFETCH(QString, title);
        test::KitWindow w;
        auto *tasks = new ScreenTasks(w.home);
        Gate gate;
        gate.failure = api::ApiError(code, QStringLiteral("The person is offboarded."));
        std::optional<bool> result;
        tasks
            ->run([&gate] { return gate.pass(); },
                  {.id = QStringLiteral("act-disable"), .failure = ShowFailure::dialog})
            .then([&result](bool ok) { result = ok; });
        // Busy under its own id only, so other controls of the screen can stay usable while this
        // action runs.
        QVERIFY(tasks->busy(QStringLiteral("act-disable")));
        QVERIFY(!tasks->busy(QStringLiteral("act-enable")));

        gate.open();
        QTRY_COMPARE(w.nav()->overlays().size(), 1);
        QCOMPARE(w.nav()->findChild<VeltrinLabel *>(QStringLiteral("dialog-title"))->text(), title);
        QVERIFY(tasks->busy(QStringLiteral("act-disable")));
        // The gate is open and the action has failed, yet run() has no result until the dialog is
        // answered.
        QVERIFY(!result);
        auto *ok = w.nav()->findChild<VeltrinButton *>(QStringLiteral("dialog-ok"));
        QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
        QTRY_VERIFY(result);
        QVERIFY(!*result);
        QVERIFY(!tasks->busy());
        QVERIFY(tasks->error().isEmpty());
        QTRY_VERIFY(w.nav()->overlays().isEmpty());
    }

    void runYieldsFalseOnceTheScreenIsGone()
    {
        auto *screen = new QWidget;
        auto *tasks = new ScreenTasks(screen);
        Gate gate;
        std::optional<bool> result;
        tasks->run([&gate] { return gate.pass(); }).then([&result](bool ok) { result = ok; });
        // The screen goes while the action is still waiting. The action itself then succeeds, but
        // the run must yield false, so that its caller does not carry on with a screen that no
        // longer exists.
        delete screen;
        gate.open();
        QTRY_VERIFY(result);
        QVERIFY(!*result);
    }

    void commandsAreBoundWhileShown()
    {
        AppCommands commands;
        QWidget screen;
        auto *tasks = new ScreenTasks(&screen);
        int refreshed = 0;
        tasks->bindWhileShown(commands, Cmd::refresh, [&refreshed] { ++refreshed; });
        // Binding alone does not make the command available; the screen has to be shown first.
        QVERIFY(!commands.has(Cmd::refresh));
        screen.show();
        QVERIFY(commands.run(Cmd::refresh));
        QCOMPARE(refreshed, 1);
        screen.hide();
        QVERIFY(!commands.has(Cmd::refresh));

        // The binding of a newer screen outlasts the old one.
        screen.show();
        {
            QWidget newer;
            auto *newerTasks = new ScreenTasks(&newer);
            newerTasks->bindWhileShown(commands, Cmd::refresh, [] {});
            newer.show();
            // Hiding the old screen must remove its own binding only. The newer screen took over
            // the same command when it was shown, so the command stays available.
            screen.hide();
            QVERIFY(commands.has(Cmd::refresh));
        }
        // The newer screen was destroyed at the end of the block without being hidden first, and
        // its binding must be gone as well.
        QVERIFY(!commands.has(Cmd::refresh));
    }

    void loadRunsOnceAfterTheFirstFrame()
    {
        QWidget screen;
        auto *tasks = new ScreenTasks(&screen);
        int loads = 0;
        tasks->loadAfterFirstFrame([&loads] { ++loads; });
        QTest::qWait(10);
        QCOMPARE(loads, 0); // not before it is shown
        screen.show();
        QCOMPARE(loads, 0); // not while the first frame is being built
        QTRY_COMPARE(loads, 1);
        screen.hide();
        // Showing the screen again must not start a second load, so the count stays at 1 after the
        // wait.
        screen.show();
        QTest::qWait(10);
        QCOMPARE(loads, 1);
    }
};

QTEST_MAIN(ScreenTasksTest)
#include "test_screen_tasks.moc"
