// Writes pictures of the console's main screens, light and dark, to a folder:
// login, first sign-in with its QR code, offline, and the shell.
// Usage: console_screens DIR   (QT_QPA_PLATFORM=offscreen works)
#include "ConsoleHarness.h"
#include "screens_oversight.h"
#include "screens_people.h"

#include "kit/VeltrinTheme.h"

#include <QApplication>
#include <QDir>

using namespace quorvel;
using namespace quorvel::test;

namespace quorvel::test {
// Declared here and not in a header, so the signature and namespace must match the definition in
// screens_apps.cpp.
bool shootApps(const DevServer &server, const QString &dir, const QString &look);
}

namespace {

bool save(const ConsoleHarness &console, const QString &dir, const QString &name)
{
    QTest::qWait(300); // spinners and fades settle
    const QString file = QDir(dir).filePath(name + QStringLiteral(".png"));
    // grab renders the widget itself, not the screen, which is why the offscreen platform is
    // enough.
    const bool ok = console.window->grab().save(file);
    QTextStream(stdout) << (ok ? "wrote " : "could not write ") << file << '\n';
    return ok;
}

// Each scene has its own block, so its console is gone before the next one starts. The &= operator
// still runs its right side after a failure, unlike &&, so a missing screen does not stop the
// later pictures.
bool shoot(const QString &dir, const QString &look)
{
    DevServer server;
    bool ok = true;
    {
        ConsoleHarness console(&server);
        console.launch();
        ok &= QTest::qWaitFor([&] { return console.find(QStringLiteral("login-user")) != nullptr; });
        ok &= save(console, dir, QStringLiteral("login-") + look);
        console.signIn(server, QStringLiteral("clara.nilsen"), false);
        ok &= QTest::qWaitFor([&] { return console.find(QStringLiteral("qr-code")) != nullptr; });
        ok &= save(console, dir, QStringLiteral("first-sign-in-") + look);
    }
    {
        ConsoleHarness console(nullptr);
        // A remembered session with an unreachable server leads to the offline screen instead of
        // the login form.
        console.remember(QStringLiteral("admin"), QStringLiteral("token"));
        console.launch();
        ok &= QTest::qWaitFor([&] { return console.find(QStringLiteral("offline-text")) != nullptr; });
        ok &= save(console, dir, QStringLiteral("offline-") + look);
    }
    {
        ConsoleHarness console(&server);
        console.launch();
        console.signIn(server, QStringLiteral("admin"));
        ok &= QTest::qWaitFor([&] { return console.find(QStringLiteral("sidebar-me")) != nullptr; });
        QTest::qWait(500); // the watcher goes live
        ok &= save(console, dir, QStringLiteral("shell-") + look);
    }
    ok &= shootPeople(dir, look);
    ok &= shootApps(server, dir, look);
    return ok;
}

} // namespace

// Exits with 0 when all went well, 1 when a screen or picture failed and 2 when the folder is
// missing from the command line.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: console_screens DIR\n";
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    bool ok = true;
    // The look passed to the functions below only names the files, so the theme has to be forced
    // first or pictures would be saved under the wrong name.
    VeltrinTheme::force(VeltrinBrightness::light);
    ok &= shoot(dir, QStringLiteral("light"));
    ok &= shootOversight(dir, QStringLiteral("light"));
    VeltrinTheme::force(VeltrinBrightness::dark);
    ok &= shoot(dir, QStringLiteral("dark"));
    ok &= shootOversight(dir, QStringLiteral("dark"));
    return ok ? 0 : 1;
}
