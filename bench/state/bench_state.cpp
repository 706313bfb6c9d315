// The state layer on loopback against the development server seeded with
// 10,000 people, signed in as an identity-admin with every store loaded:
//  - a burst of 1,000 events (the admin tool's emit-events): exactly one
//    reload of each loaded store per 200 ms window, and the UI thread never
//    busy for more than 8 ms at a time while the burst is processed;
//  - one event, made by another console's change, to every loaded store
//    refreshed: at most 200 ms + 30 ms from the event's arrival, median and
//    95th percentile of 100 changes (also shown from the start of the change);
//    beside it, not judged, the same for a change of a grant's expiry, after which
//    the whole access matrix is read again.
// Exits non-zero when a figure misses its budget.

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "DevServerFixture.h"
#include "api/GrpcAccessApi.h"
#include "bench/support/Figures.h"
#include "bench/support/LoopGaps.h"
#include "bench/support/Stats.h"
#include "state/ApprovalsStore.h"
#include "state/AppsStore.h"
#include "state/AuditStore.h"
#include "state/KeychainSessionStore.h"
#include "state/MeStore.h"
#include "state/PeopleStore.h"
#include "state/SessionController.h"
#include "state/SystemStore.h"
#include "state/WatchController.h"
#include "state/Workspace.h"
#include "tests/support/AwaitSync.h"
#include "util/PluginRegistry.h"
#include "util/ProcessMemory.h"

using namespace quorvel;
using bench::median;
using bench::percentile;
using bench::runUntil;
using namespace quorvel::state;
using SteadyClock = std::chrono::steady_clock;

namespace {

QTextStream out(stdout);

// System timers that count the coalescing windows opened; a window opens when
// the first event of a burst reaches the workspace.
class CountingTimers final : public Timers {
public:
    int windows = 0;
    SteadyClock::time_point lastOpened;
    std::unique_ptr<PendingTimer> singleShot(std::chrono::milliseconds delay,
                                             std::function<void()> fire) override
    {
        if (delay == Workspace::coalescing) {
            ++windows;
            lastOpened = SteadyClock::now();
        }
        return Timers::system().singleShot(delay, std::move(fire));
    }
};

// When each store last notified, and how often.
class Notifications {
public:
    void watch(const QString &name, BaseStore &store)
    {
        QObject::connect(&store, &BaseStore::changed, [this, name] {
            m_times[name].push_back(SteadyClock::now());
            if (m_onNotified)
                m_onNotified();
        });
        m_names.append(name);
    }
    const QStringList &names() const { return m_names; }
    void clear() { m_times.clear(); }
    int count(const QString &name) const
    {
        const auto it = m_times.find(name);
        return it == m_times.end() ? 0 : int(it->second.size());
    }
    // The first notification of the store after `since`, if any.
    std::optional<SteadyClock::time_point> firstAfter(const QString &name,
                                                      SteadyClock::time_point since) const
    {
        const auto it = m_times.find(name);
        if (it == m_times.end())
            return std::nullopt;
        for (const auto &t : it->second) {
            if (t > since)
                return t;
        }
        return std::nullopt;
    }

    // These wait on the notifications themselves: a polling timer would take
    // CPU time from the console and server being measured.

    // Runs the event loop until `done` holds, checked at every notification,
    // or the time is up.
    bool waitFor(const std::function<bool()> &done, int timeoutMs)
    {
        if (done())
            return true;
        QEventLoop loop;
        m_onNotified = [&] {
            if (done())
                loop.quit();
        };
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        m_onNotified = nullptr;
        return done();
    }
    // Until no store has notified for `quietMs`.
    void waitQuiet(int quietMs, int timeoutMs = 60000)
    {
        QEventLoop loop;
        QTimer quiet;
        quiet.setSingleShot(true);
        quiet.setInterval(quietMs);
        QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
        m_onNotified = [&] { quiet.start(); };
        quiet.start();
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        m_onNotified = nullptr;
    }

private:
    QStringList m_names;
    std::map<QString, std::vector<SteadyClock::time_point>> m_times;
    std::function<void()> m_onNotified;
};

double millis(SteadyClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The speed of this machine at the moment: the median time of a fixed piece of
// arithmetic. Shared machines run at different speeds from one minute to the
// next, and every figure above moves with it.
double fixedWorkMs()
{
    std::vector<double> times;
    volatile std::uint64_t sink = 0;
    for (int run = 0; run < 21; ++run) {
        const auto start = SteadyClock::now();
        for (std::uint64_t i = 0; i < 3'000'000; ++i)
            sink = sink + i * i;
        times.push_back(millis(SteadyClock::now() - start));
    }
    return percentile(times, 0.5);
}

std::shared_ptr<api::GrpcAccessApi> apiFor(const test::DevServer &server, std::function<void()> onExpired)
{
    return std::make_shared<api::GrpcAccessApi>(server.caPem(), std::move(onExpired),
                                                api::ChannelTarget{server.address(), server.serverName()});
}

} // namespace

int main(int argc, char **argv)
{
    keepFreedMemory(); // as the console does
    QCoreApplication app(argc, argv);
    test::DevServer server(bench::seed());
    if (server.port() == 0)
        return 2;

    PluginRegistry plugins; // no secure store: nothing is remembered
    KeychainSessionStore store(plugins);
    CountingTimers timers;
    SessionController controller(
        store, [&server](std::function<void()> onExpired) { return apiFor(server, std::move(onExpired)); },
        Clock::system(), timers);
    test::awaitSync(controller.signIn("admin", server.password("admin"), server.totp("admin")));
    Workspace &workspace = *controller.workspace();
    if (!runUntil([&] { return workspace.status().status() == WatchStatus::live; }, 60000)) {
        out << "the watch stream did not become live" << Qt::endl;
        return 2;
    }
    test::awaitSync(workspace.people().reload());
    const auto matrixShown = workspace.apps().showMatrix(); // the Apps section is open
    test::awaitSync(workspace.apps().reload());
    test::awaitSync(workspace.audit().reload());

    Notifications notifications;
    notifications.watch("people", workspace.people());
    notifications.watch("apps", workspace.apps());
    notifications.watch("approvals", workspace.approvals());
    notifications.watch("audit", workspace.audit());
    notifications.watch("me", workspace.me());
    notifications.watch("system", workspace.system());
    notifications.waitQuiet(1000);
    bool allOk = true;

    // A burst of 1,000 events.
    {
        const qint64 target = workspace.status().lastSeq() + 1000;
        notifications.clear();
        timers.windows = 0;
        server.admin({"emit-events", "1000"});
        bench::LoopGaps gaps;
        gaps.start();
        const auto start = SteadyClock::now();
        const bool arrived = runUntil([&] { return workspace.status().lastSeq() >= target; }, 60000);
        const double arrivalMs = millis(SteadyClock::now() - start);
        notifications.waitQuiet(1000);
        gaps.stop();
        out << "burst of 1000 events: " << (arrived ? "all arrived" : "NOT all arrived") << " in "
            << arrivalMs << " ms; coalescing windows: " << timers.windows << "; reloads per store:";
        bool oneEach = arrived && timers.windows > 0;
        for (const auto &name : notifications.names()) {
            out << " " << name << " " << notifications.count(name);
            oneEach &= notifications.count(name) == timers.windows;
        }
        out << Qt::endl;
        allOk &= bench::figure(QStringLiteral("state: reloads per store per 200 ms window, 1000-event burst"),
                               oneEach ? QStringLiteral("1") : QStringLiteral("not 1"),
                               QStringLiteral("exactly 1"), oneEach);
        out << "longest gap between event-loop turns while the burst was processed: " << gaps.longestWallMs()
            << " ms wall clock, " << gaps.longestCpuMs() << " ms of UI-thread CPU time" << Qt::endl;
        allOk &= bench::figure(QStringLiteral("state: longest UI-thread busy stretch, burst"),
                               bench::ms(gaps.longestCpuMs()), QStringLiteral("<= 8 ms"),
                               gaps.longestCpuMs() <= 8.0);
    }

    // One change by another console, 100 times.
    {
        const auto other = apiFor(server, {});
        const auto login =
            test::awaitSync(other->login("admin", server.password("admin"), server.totp("admin")));
        other->setToken(QString::fromStdString(login.token()));
        const QString subject = QStringLiteral("user000001");
        // Each change made by the other console, timed from its event's arrival to the
        // last store refreshed; none when one did not arrive as an event.
        struct Round {
            std::vector<double> latencies;
            std::vector<double> fromChange;
            std::map<QString, std::vector<double>> perStore;
        };
        const auto timeChanges = [&](int count, const auto &change) -> std::optional<Round> {
            Round round;
            for (int i = 0; i < count; ++i) {
                notifications.waitQuiet(300);
                const auto changedAt = SteadyClock::now();
                change(i);
                const auto allRefreshed = [&] {
                    return std::all_of(
                        notifications.names().begin(), notifications.names().end(),
                        [&](const QString &name) { return notifications.firstAfter(name, changedAt); });
                };
                if (!notifications.waitFor(allRefreshed, 10000)) {
                    out << "change " << i << " did not reach every loaded store" << Qt::endl;
                    return std::nullopt;
                }
                const auto arrivedAt = timers.lastOpened;
                if (arrivedAt < changedAt) {
                    out << "change " << i << " refreshed the stores without an event" << Qt::endl;
                    return std::nullopt;
                }
                SteadyClock::time_point latest = changedAt;
                for (const auto &name : notifications.names()) {
                    const auto refreshed = *notifications.firstAfter(name, changedAt);
                    round.perStore[name].push_back(millis(refreshed - arrivedAt));
                    latest = std::max(latest, refreshed);
                }
                round.latencies.push_back(millis(latest - arrivedAt));
                round.fromChange.push_back(millis(latest - changedAt));
            }
            return round;
        };
        qint64 version = test::awaitSync(other->getPerson(subject)).person().version();
        const auto renamed = timeChanges(100, [&](int i) {
            version = test::awaitSync(
                          other->updatePerson(subject, version,
                                              {.displayName = QStringLiteral("Bench %1").arg(i), .note = {}}))
                          .version();
        });
        if (!renamed)
            return 1;
        const auto &[latencies, fromChange, perStore] = *renamed;
        const double median = percentile(latencies, 0.5);
        const double p95 = percentile(latencies, 0.95);
        out << "one event to every loaded store refreshed, " << latencies.size() << " changes: median "
            << median << " ms, 95th percentile " << p95 << " ms, best " << percentile(latencies, 0.0)
            << " ms, worst " << percentile(latencies, 1.0) << " ms" << Qt::endl;
        out << "  from the start of the other console's change: median " << percentile(fromChange, 0.5)
            << " ms, 95th percentile " << percentile(fromChange, 0.95) << " ms" << Qt::endl;
        out << "  median per store:";
        for (const auto &name : notifications.names())
            out << " " << name << " " << percentile(perStore.at(name), 0.5);
        out << " ms" << Qt::endl;
        // A change to what someone holds reads the whole matrix again: shown beside, not judged.
        v1::GrantSpec spec;
        spec.set_app_id("activation");
        spec.set_role("activation-viewer");
        spec.set_reason("bench");
        QString grantId;
        try {
            grantId = QString::fromStdString(test::awaitSync(other->grantRole(subject, spec)).grant().id());
        } catch (const api::ApiError &error) {
            out << "no grant to change: " << error.message() << Qt::endl;
        }
        if (!grantId.isEmpty()) {
            const auto regranted = timeChanges(40, [&](int i) {
                test::awaitSync(other->setGrantExpiry(
                    grantId, QDateTime::currentDateTimeUtc().addDays(30 + i), QStringLiteral("bench")));
            });
            if (!regranted)
                return 1;
            out << "a grant's expiry changed to every loaded store refreshed (the whole matrix read), "
                << regranted->latencies.size() << " changes: median " << percentile(regranted->latencies, 0.5)
                << " ms, 95th percentile " << percentile(regranted->latencies, 0.95)
                << " ms; apps store median "
                << percentile(regranted->perStore.at(QStringLiteral("apps")), 0.5) << " ms" << Qt::endl;
        }
        out << "  a fixed piece of arithmetic took " << fixedWorkMs()
            << " ms on this machine just now (about 1.2 ms when it runs at full speed)" << Qt::endl;
        allOk &= bench::figure(QStringLiteral("state: one event to every store refreshed, median"),
                               bench::ms(median), QStringLiteral("<= 230 ms"), median <= 230.0);
        allOk &= bench::figure(QStringLiteral("state: one event to every store refreshed, 95th pct"),
                               bench::ms(p95), QStringLiteral("<= 230 ms"), p95 <= 230.0);
        test::awaitSync(other->close());
    }

    test::awaitSync(controller.signOut());
    return allOk ? 0 : 1;
}
