// The console's screens as a screen reader reads them: every object a person can
// reach or act on has a role and a name.
#include "ConsoleHarness.h"

#include "app/Root.h"
#include "tests/support/AccessibleWalk.h"

#include <QAccessible>
#include <QAction>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// The objects of the window a screen reader could not announce, one a line; empty when all can be.
QString unannounced(QWidget *window, const char *screen)
{
    // The walk gives both the counts and the list of objects that lack a role or a name, so the
    // log line also shows how much of a screen was covered when everything passes.
    const auto walk = walkAccessible(window);
    qInfo("%s: %d of %d interactive objects have a role and a name", screen, walk.announced,
          walk.interactive);
    // Checked before the list: a walk that reaches nothing also has nothing unannounced, and a
    // blank or unbuilt screen would pass as a good one.
    if (walk.interactive == 0)
        return QStringLiteral("%1: nothing to reach").arg(QString::fromLatin1(screen));
    if (walk.unannounced.isEmpty())
        return {};
    // Each object gets its own indented line. Two entries a and b on "login" become "login:", then
    // "  a" and "  b" below it.
    return QString::fromLatin1(screen) + QStringLiteral(":\n  ") +
           walk.unannounced.join(QStringLiteral("\n  "));
}

} // namespace

// A macro and not a function, because QVERIFY2 fails by returning from the function it stands in.
// Inside a helper it would leave only the helper, and the test would run on. The do-while makes it
// a single statement.
#define EXPECT_ANNOUNCED(window, screen)                                                                     \
    do {                                                                                                     \
        const QString faults = unannounced(window, screen);                                                  \
        QVERIFY2(faults.isEmpty(), qPrintable(faults));                                                      \
    } while (false)

class AccessibleScreensTest : public QObject {
    Q_OBJECT

private slots:
    void signInScreens()
    {
        // Declared before the console, so it is destroyed after it and outlives every use the
        // console makes of it.
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        QTRY_VERIFY(console.find(QStringLiteral("login-user")));
        EXPECT_ANNOUNCED(console.window.get(), "login");
        // Passing false leaves out the one-time code, which brings up the login error banner
        // checked next.
        console.signIn(server, QStringLiteral("admin"), false);
        QTRY_VERIFY(console.find(QStringLiteral("login-error")));
        EXPECT_ANNOUNCED(console.window.get(), "login with an error");

        console.signIn(server, QStringLiteral("newcomer"), false);
        QTRY_VERIFY(console.find(QStringLiteral("first-new")));
        EXPECT_ANNOUNCED(console.window.get(), "first sign-in, password step");
        console.type(QStringLiteral("first-new"), QStringLiteral("a-long-own-passphrase"));
        console.type(QStringLiteral("first-again"), QStringLiteral("a-long-own-passphrase"));
        console.press(QStringLiteral("first-save"));
        QTRY_VERIFY(console.find(QStringLiteral("enrol-code")));
        EXPECT_ANNOUNCED(console.window.get(), "first sign-in, enrolment step");
        // The code is announced for what it is, not as a nameless picture.
        auto *qr = QAccessible::queryAccessibleInterface(console.find(QStringLiteral("qr-code")));
        // The lookup gives null when the widget is absent, so this check must come before the role
        // and the name are read.
        QVERIFY(qr);
        QCOMPARE(qr->role(), QAccessible::Graphic);
        QVERIFY(qr->text(QAccessible::Name).contains(QStringLiteral("QR code")));
        auto *secret = QAccessible::queryAccessibleInterface(console.find(QStringLiteral("enrol-secret")));
        QVERIFY(secret);
        QVERIFY(!secret->text(QAccessible::Name).isEmpty());
    }

    void shellAndChangePasswordSheet()
    {
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        console.signIn(server, QStringLiteral("admin"));
        QTRY_VERIFY(console.signedIn());
        QTRY_VERIFY(console.find(QStringLiteral("sidebar-people")));
        EXPECT_ANNOUNCED(console.window.get(), "shell");

        // The action is found by object name and triggered directly, so no menu has to be opened.
        auto *item = console.window->findChild<QAction *>(QStringLiteral("menu-change-password"));
        QVERIFY(item);
        item->trigger();
        QTRY_VERIFY(console.find(QStringLiteral("password-old")));
        EXPECT_ANNOUNCED(console.window.get(), "change-password sheet");
    }

    void offlineScreen()
    {
        // With no server and a saved session, launching ends on the offline screen. Without the
        // saved session it would show the login form.
        ConsoleHarness console(nullptr);
        console.remember(QStringLiteral("admin"), QStringLiteral("saved-token"));
        console.launch();
        QTRY_VERIFY(console.find(QStringLiteral("offline-text")));
        EXPECT_ANNOUNCED(console.window.get(), "offline");
    }
};

QTEST_MAIN(AccessibleScreensTest)
#include "test_accessible_screens.moc"
