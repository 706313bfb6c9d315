/*
 * Checks a registry that maps commands to handlers owned by screens. Binding makes a command
 * runnable at once, while the changed() signal waits for the event loop and covers several binds
 * together. An owner can withdraw only its own binding, and disposal cancels a signal that is
 * still due.
 */
#include <QtTest>

#include "ui/common/AppCommands.h"

using quorvel::ui::AppCommands;
using quorvel::ui::Cmd;

class AppCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void notifiesOnceAfterTheFrame()
    {
        AppCommands commands;
        QSignalSpy changed(&commands, &AppCommands::changed);
        QObject screen;
        int runs = 0;
        commands.bind(Cmd::refresh, &screen, [&] { ++runs; });
        commands.bind(Cmd::newItem, &screen, [] {});
        QCOMPARE(changed.count(), 0); // not while screens are being built
        QVERIFY(commands.has(Cmd::refresh));
        QVERIFY(commands.run(Cmd::refresh));
        QCOMPARE(runs, 1);
        QTRY_COMPARE(changed.count(), 1);
        // Keeps the event loop running a little longer, so that a second signal for the second
        // bind would show up.
        QTest::qWait(20);
        QCOMPARE(changed.count(), 1);
    }

    void olderScreenDoesNotUnbindTheNewerOne()
    {
        AppCommands commands;
        QObject oldScreen, newScreen;
        int newRuns = 0;
        commands.bind(Cmd::refresh, &oldScreen, [] {});
        commands.bind(Cmd::refresh, &newScreen, [&] { ++newRuns; });
        // The newer bind has taken the command over, so this call must leave its handler alone.
        commands.unbind(Cmd::refresh, &oldScreen);
        QVERIFY(commands.run(Cmd::refresh));
        QCOMPARE(newRuns, 1);
        commands.unbind(Cmd::refresh, &newScreen);
        QVERIFY(!commands.has(Cmd::refresh));
        QVERIFY(!commands.run(Cmd::refresh));
    }

    void disposedRegistryDropsScheduledNotifications()
    {
        AppCommands commands;
        QSignalSpy changed(&commands, &AppCommands::changed);
        QObject screen;
        commands.bind(Cmd::refresh, &screen, [] {});
        // Comes before the event loop has run, while the signal from bind() is still due.
        commands.dispose();
        QTest::qWait(20);
        QCOMPARE(changed.count(), 0);
    }
};

QTEST_MAIN(AppCommandsTest)
#include "test_app_commands.moc"
