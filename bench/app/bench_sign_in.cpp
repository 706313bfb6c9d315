// Sign-in to the shell drawn with its first data, on loopback: the console
// started through its entry point against the development identity server.
#include "app/AccessApp.h"
#include "app/Main.h"
#include "app/Root.h"
#include "bench/support/Figures.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinTextField.h"
#include "state/MeStore.h"
#include "state/SessionController.h"
#include "state/Workspace.h"
#include "tests/support/AwaitSync.h"
#include "tests/support/DevServerFixture.h"
#include "tests/support/FakePlugins.h"
#include "util/PluginRegistry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTextStream>

#include <algorithm>

using namespace quorvel;

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    test::DevServer server;
    PluginRegistry plugins;
    plugins.registerSecureStorage(std::make_shared<test::FakeSecureStorage>());
    QWidget window;
    window.resize(1320, 820);
    auto console = app::start(&window, plugins,
                              {.caPath = test::devPkiDir() + QStringLiteral("/ca.crt"),
                               .target = {server.address(), server.serverName()}});
    if (!console)
        return 1;
    window.show();
    auto &controller = app::rootOf(*console)->controller();
    QTextStream out(stdout);
    std::vector<qint64> times;
    for (int round = 0; round < rounds + 1; ++round) {
        if (!QTest::qWaitFor(
                [&] { return window.findChild<VeltrinButton *>(QStringLiteral("login-submit")); }))
            return 1;
        const QString code = server.totp(QStringLiteral("admin"));
        const QString password = server.password(QStringLiteral("admin"));
        window.findChild<VeltrinTextField *>(QStringLiteral("login-user"))->controller()->setText("admin");
        window.findChild<VeltrinTextField *>(QStringLiteral("login-password"))
            ->controller()
            ->setText(password);
        window.findChild<VeltrinTextField *>(QStringLiteral("login-totp"))->controller()->setText(code);
        QElapsedTimer clock;
        clock.start();
        window.findChild<VeltrinButton *>(QStringLiteral("login-submit"))->props().onPressed();
        const bool shown = QTest::qWaitFor(
            [&] {
                return app::Root::screenOf(controller) == app::Root::Screen::shell &&
                       controller.workspace()->me().loaded() && !controller.workspace()->me().loading();
            },
            10000);
        if (!shown)
            return 1;
        window.repaint(); // the frame with the shell and its data
        const qint64 elapsed = clock.nsecsElapsed() / 1000;
        if (round > 0) // the first round warms up the channel and the caches
            times.push_back(elapsed);
        test::awaitSync(controller.signOut());
    }
    std::sort(times.begin(), times.end());
    out << "sign-in to shell with first data over " << times.size() << " rounds: median "
        << times[times.size() / 2] / 1000.0 << " ms, max " << times.back() / 1000.0 << " ms" << Qt::endl;
    const double median = times[times.size() / 2] / 1000.0;
    return bench::figure(QStringLiteral("app: sign-in to shell with first data, median"), bench::ms(median),
                         QStringLiteral("< 300 ms"), median < 300)
               ? 0
               : 1;
}
