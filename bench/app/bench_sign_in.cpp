// Sign-in to the shell drawn with its first data, on loopback: the console
// started through its entry point against the development identity server.
// Prints the total, the console's own share (the total less the round trips of
// the calls on its way, timed raw in the same run on a fresh connection each, as
// a sign-in makes one), and the calls one sign-in makes within 3 s, by procedure.
#include "api/GrpcAccessApi.h"
#include "app/AccessApp.h"
#include "app/Main.h"
#include "app/Root.h"
#include "bench/support/Figures.h"
#include "bench/support/Stats.h"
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
#include <map>
#include <mutex>
#include <string>

#include <grpcpp/support/client_interceptor.h>

using namespace quorvel;

namespace {

namespace gx = grpc::experimental;
namespace v1 = veltrin::identity::v1;

// Counts every call that starts on any channel of the process, by procedure.
class CallCounter final : public gx::ClientInterceptorFactoryInterface {
public:
    gx::Interceptor *CreateClientInterceptor(gx::ClientRpcInfo *info) override
    {
        std::string method = info->method();
        method = method.substr(method.find_last_of('.') + 1); // "AuthService/WhoAmI"
        std::scoped_lock lock(m_mutex);
        ++m_counts[method];
        return new PassOn;
    }

    std::map<std::string, int> take()
    {
        std::scoped_lock lock(m_mutex);
        return std::exchange(m_counts, {});
    }

private:
    struct PassOn final : gx::Interceptor {
        void Intercept(gx::InterceptorBatchMethods *methods) override { methods->Proceed(); }
    };
    std::mutex m_mutex;
    std::map<std::string, int> m_counts;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The calls a sign-in waits for, one after another, on a fresh connection:
// Login, WhoAmI, then the Me page's WhoAmI, ListSessions, ListApprovalRequests
// and ListAudit. Milliseconds.
double rawPath(const test::DevServer &server)
{
    QElapsedTimer clock;
    clock.start();
    auto api = std::make_shared<api::GrpcAccessApi>(
        server.caPem(), std::function<void()>(), api::ChannelTarget{server.address(), server.serverName()});
    const auto login = test::awaitSync(
        api->login(QStringLiteral("admin"), server.password(QStringLiteral("admin")), server.totp("admin")));
    api->setToken(QString::fromStdString(login.token()));
    test::awaitSync(api->whoAmI());
    test::awaitSync(api->whoAmI());
    test::awaitSync(api->listSessions());
    api::ListApprovalsOptions pending;
    pending.states.append(v1::APPROVAL_STATE_PENDING);
    test::awaitSync(api->listApprovals(pending));
    v1::ListAuditRequest recent;
    recent.set_page_size(20);
    recent.set_person("admin");
    test::awaitSync(api->listAudit(recent));
    const double elapsed = clock.nsecsElapsed() / 1e6;
    test::awaitSync(api->logout());
    test::awaitSync(api->close());
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    CallCounter calls;
    gx::RegisterGlobalClientInterceptorFactory(&calls);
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

    // Milliseconds from pressing "Sign in" to the shell drawn with the Me page's data; -1 when it
    // was not shown.
    const auto signIn = [&]() -> double {
        if (!QTest::qWaitFor(
                [&] { return window.findChild<VeltrinButton *>(QStringLiteral("login-submit")); }))
            return -1;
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
        // An event loop, not QTest::qWaitFor: that sleeps 10 ms between its looks, and each
        // answer on the way would wait for the next look.
        const bool shown = bench::runUntil(
            [&] {
                return app::Root::screenOf(controller) == app::Root::Screen::shell &&
                       controller.workspace()->me().loaded() && !controller.workspace()->me().loading();
            },
            10000);
        if (!shown)
            return -1;
        window.repaint(); // the frame with the shell and its data
        return clock.nsecsElapsed() / 1e6;
    };

    std::vector<double> totals;
    std::vector<double> raw;
    for (int round = 0; round < rounds + 1; ++round) {
        const double total = signIn();
        if (total < 0)
            return 1;
        if (round > 0) // the first round warms up the caches
            totals.push_back(total);
        test::awaitSync(controller.signOut());
        raw.push_back(rawPath(server));
    }

    // One more, to count its calls: each store's first load, the watch stream's ready
    // signal reloading what has loaded, and the Me page's registry.
    calls.take();
    if (signIn() < 0)
        return 1;
    QTest::qWait(3000);
    const auto made = calls.take();
    test::awaitSync(controller.signOut());

    const double total = median(totals);
    const double share = total - median(raw);
    out << "sign-in to shell with first data over " << totals.size() << " rounds: median " << total
        << " ms, max " << *std::max_element(totals.begin(), totals.end()) << " ms; its calls raw, median "
        << median(raw) << " ms; the console's own share " << share << " ms" << Qt::endl;
    out << "calls of one sign-in within 3 s, by procedure:";
    for (const auto &[method, count] : made)
        out << ' ' << QString::fromStdString(method) << " " << count;
    out << Qt::endl;
    bool ok = bench::figure(QStringLiteral("app: sign-in to shell with first data, median"), bench::ms(total),
                            QStringLiteral("< 300 ms"), total < 300);
    ok &= bench::figure(QStringLiteral("app: sign-in, the console's own share (total - raw calls)"),
                        bench::ms(share), QStringLiteral("<= 30 ms"), share <= 30);
    return ok ? 0 : 1;
}
