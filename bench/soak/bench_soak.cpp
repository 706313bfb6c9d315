// The state layer as the console runs it, signed in as an identity-admin to
// the development server seeded with 10,000 people, for ten minutes (or the
// seconds given as the first argument; bench/soak/run.sh --long: thirty
// minutes): another console changes a person every 100 ms, each change is an
// event that reaches the workspace, and the server drops the watch stream once
// a minute. Every five seconds it samples the process's resident memory,
// threads, open file descriptors and sockets, prints that curve, then the
// figures: memory growth after the first minute at most 5 %, threads,
// descriptors and sockets flat (within 2 of their count at the first minute,
// for the channel's own short-lived helpers), and at most 16 threads at any
// sample. Exits non-zero when a figure misses its budget.

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "DevServerFixture.h"
#include "api/GrpcAccessApi.h"
#include "bench/support/Figures.h"
#include "state/AppsStore.h"
#include "state/AuditStore.h"
#include "state/KeychainSessionStore.h"
#include "state/PeopleStore.h"
#include "state/SessionController.h"
#include "state/WatchController.h"
#include "state/Workspace.h"
#include "tests/support/AwaitSync.h"
#include "util/PluginRegistry.h"
#include "util/ProcessMemory.h"

using namespace quorvel;
using namespace quorvel::state;

namespace {

QTextStream out(stdout);

struct Sample {
    int second = 0;
    double rssMiB = 0;
    int threads = 0;
    int fds = 0;
    int sockets = 0;
};

Sample sample(int second)
{
    Sample s{.second = second};
    QFile status("/proc/self/status");
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2 && parts[0] == "VmRSS:")
                s.rssMiB = parts[1].toDouble() / 1024.0;
            if (parts.size() >= 2 && parts[0] == "Threads:")
                s.threads = parts[1].toInt();
        }
    }
    std::error_code failed;
    for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd", failed)) {
        ++s.fds;
        s.sockets += std::filesystem::read_symlink(fd.path(), failed).string().starts_with("socket:");
    }
    return s;
}

std::shared_ptr<api::GrpcAccessApi> apiFor(const test::DevServer &server, std::function<void()> onExpired)
{
    return std::make_shared<api::GrpcAccessApi>(server.caPem(), std::move(onExpired),
                                                api::ChannelTarget{server.address(), server.serverName()});
}

// One change of the subject by the other console; the next starts only when
// this one has its answer, so changes never pile up.
QCoro::Task<> change(std::shared_ptr<api::AccessApi> other, qint64 &version, int n, bool &busy, int &failed)
{
    busy = true;
    try {
        auto update = other->updatePerson("user000001", version,
                                          {.displayName = QString("Soak %1").arg(n), .note = {}});
        version = (co_await std::move(update)).version();
    } catch (...) {
        ++failed;
    }
    busy = false;
}

} // namespace

int main(int argc, char **argv)
{
    keepFreedMemory(); // as the console does
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QString(argv[1]).toInt() : 600;
    test::DevServer server(QStringLiteral("large:10000"));
    if (server.port() == 0)
        return 2;

    PluginRegistry plugins; // no secure store: nothing is remembered
    KeychainSessionStore store(plugins);
    int signOuts = 0;
    SessionController controller(store, [&server, &signOuts](std::function<void()> onExpired) {
        return apiFor(server, [&signOuts, onExpired] {
            ++signOuts;
            onExpired();
        });
    });
    test::awaitSync(controller.signIn("admin", server.password("admin"), server.totp("admin")));
    Workspace &workspace = *controller.workspace();
    test::awaitSync(workspace.people().reload());
    const auto matrixShown = workspace.apps().showMatrix(); // the Apps section is open
    test::awaitSync(workspace.apps().reload());
    test::awaitSync(workspace.audit().reload());
    int reloads = 0;
    QObject::connect(&workspace.people(), &BaseStore::changed, [&reloads] { ++reloads; });
    int drops = 0;
    int reconnections = 0;
    QObject::connect(&workspace.status(), &WatchController::changed,
                     [&] { reconnections += workspace.status().status() == WatchStatus::live; });

    const auto other = apiFor(server, {});
    const auto login = test::awaitSync(other->login("admin", server.password("admin"), server.totp("admin")));
    other->setToken(QString::fromStdString(login.token()));
    qint64 version = test::awaitSync(other->getPerson("user000001")).person().version();

    int changes = 0;
    int failed = 0;
    bool busy = false;
    QTimer changer;
    changer.setInterval(100);
    QObject::connect(&changer, &QTimer::timeout, [&] {
        if (!busy)
            change(other, version, ++changes, busy, failed);
    });

    std::vector<Sample> curve{sample(0)};
    int elapsed = 0;
    QTimer sampler;
    sampler.setInterval(5000);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        elapsed += 5;
        curve.push_back(sample(elapsed));
        const Sample &s = curve.back();
        out << "t=" << s.second << "s rss=" << QString::number(s.rssMiB, 'f', 1)
            << " MiB threads=" << s.threads << " fds=" << s.fds << " sockets=" << s.sockets
            << " changes=" << changes << " people-reloads=" << reloads << Qt::endl;
        if (elapsed % 60 == 0 && elapsed < seconds) {
            drops += server.admin({"drop-watch"}).startsWith("Ended 1 ");
        }
        if (elapsed >= seconds)
            app.quit();
    });
    changer.start();
    sampler.start();
    app.exec();
    changer.stop();
    sampler.stop();

    // Let the last events arrive.
    const qint64 last = server.admin({"status"}).section("last event: ", 1).section('\n', 0, 0).toLongLong();
    QTimer settle;
    QObject::connect(&settle, &QTimer::timeout, [&] {
        if (workspace.status().lastSeq() >= last)
            app.quit();
    });
    settle.start(50);
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);
    app.exec();

    const auto atMinute =
        std::find_if(curve.begin(), curve.end(), [](const Sample &s) { return s.second >= 60; });
    if (atMinute == curve.end()) {
        out << "run for at least a minute to measure growth" << Qt::endl;
        return 2;
    }
    const Sample base = *atMinute;
    const Sample end = curve.back();
    int maxThreads = 0, maxFds = 0, maxSockets = 0;
    for (auto it = atMinute; it != curve.end(); ++it) {
        maxThreads = std::max(maxThreads, it->threads);
        maxFds = std::max(maxFds, it->fds);
        maxSockets = std::max(maxSockets, it->sockets);
    }
    const double growth = (end.rssMiB - base.rssMiB) / base.rssMiB * 100.0;
    out << "changes made " << changes << " (" << failed << " failed), watch drops " << drops
        << ", reconnections to live " << reconnections << ", people reloads " << reloads << ", sign-outs "
        << signOuts << ", last event " << last << ", last handled " << workspace.status().lastSeq()
        << Qt::endl;
    bool ok = true;
    ok &= bench::figure("soak: resident memory growth after minute 1",
                        QString::number(growth, 'f', 2) + " % (" + QString::number(base.rssMiB, 'f', 1) +
                            " -> " + QString::number(end.rssMiB, 'f', 1) + " MiB)",
                        "<= 5 %", growth <= 5.0);
    const auto flat = [&](const char *name, int at, int max, int now) {
        return bench::figure(QString("soak: %1 after minute 1 (then, max, end)").arg(name),
                             QString("%1, %2, %3").arg(at).arg(max).arg(now), "within 2",
                             max - at <= 2 && now - at <= 2);
    };
    ok &= flat("threads", base.threads, maxThreads, end.threads);
    const int mostThreads = std::max_element(curve.begin(), curve.end(), [](auto &a, auto &b) {
                                return a.threads < b.threads;
                            })->threads;
    ok &= bench::figure("soak: threads after sign-in, most at any sample", QString::number(mostThreads),
                        "<= 16", mostThreads <= 16);
    ok &= flat("open descriptors", base.fds, maxFds, end.fds);
    ok &= flat("sockets", base.sockets, maxSockets, end.sockets);
    ok &= bench::figure("soak: events not handled by the end",
                        QString::number(last - workspace.status().lastSeq()), "0",
                        workspace.status().lastSeq() >= last);
    ok &= bench::figure("soak: sign-outs", QString::number(signOuts), "0", signOuts == 0);
    test::awaitSync(other->close());
    test::awaitSync(controller.signOut());
    return ok ? 0 : 1;
}
