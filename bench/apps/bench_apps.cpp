// The access matrix of the Apps section with about 8,800 rows (the development server's
// large:10000 seed), in the signed-in console: how long the screen takes from a matrix
// answer to the drawn window (after a change, and when nothing changed), to narrow the
// matrix to one app and back, and to show the answer after "Include disabled and
// offboarded" is toggled; what painting costs a frame while scrolling; and the longest
// time the UI thread is kept busy meanwhile. Exits non-zero when a figure misses its
// budget.
//
// The machine is shared: wall-clock times include waiting for a core. Busy times and
// paint costs are also given as the UI thread's own CPU time.

#include "bench/support/Figures.h"
#include "bench/support/LoopGaps.h"
#include "bench/support/SignedIn.h"
#include "kit/VeltrinCheckbox.h"
#include "kit/VeltrinSegmented.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinTable.h"
#include "state/AppsStore.h"
#include "state/Workspace.h"
#include "tests/support/AwaitSync.h"
#include "tests/widget/app/ConsoleHarness.h"
#include "ui/apps/AppsScreen.h"
#include "ui/common/Navigation.h"
#include "util/ProcessMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

using namespace quorvel;
using namespace quorvel::test;
namespace v1 = veltrin::identity::v1;

namespace {

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(double(values.size()) * q))];
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// From the store's notice that an answer is in to the window drawn again: the first of
// the store's listeners starts the clock, one connected after the screen's draws the
// window, and once more when the watched table's sort on a worker thread is in (that
// frame is the one timed). Only answers that arrive while armed count.
class AnswerToFrame {
public:
    AnswerToFrame(state::AppsStore &store, QWidget &window, QObject *firstContext)
        : m_store(store), m_window(window)
    {
        QObject::connect(&store, &state::BaseStore::changed, firstContext, [this] {
            if (m_armed && !m_store.loading()) {
                m_timer.start();
                m_cpu = bench::threadCpuMs();
            }
        });
    }
    void listenLast(QObject *context)
    {
        QObject::connect(&m_store, &state::BaseStore::changed, context, [this] {
            if (!m_armed || m_store.loading() || !m_timer.isValid())
                return;
            m_window.repaint();
            if (m_table && m_table->sorting())
                return;
            take();
        });
    }
    void watch(VeltrinTable *table)
    {
        m_table = table;
        QObject::connect(table, &VeltrinTable::sorted, table, [this] {
            if (m_armed && m_timer.isValid()) {
                m_window.repaint();
                take();
            }
        });
    }
    // Times the next answer; yields its wall-clock and CPU figures once it came.
    std::optional<std::pair<double, double>> next(const std::function<void()> &ask)
    {
        const size_t before = m_samples.size();
        m_armed = true;
        // An event loop, not a polling wait: a sort's order posted from a worker thread is
        // taken as soon as it comes, as the console's own loop takes it.
        QEventLoop loop;
        m_loop = &loop;
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        ask();
        if (m_samples.size() == before)
            loop.exec();
        m_loop = nullptr;
        if (m_samples.size() == before)
            return std::nullopt;
        return std::pair{m_samples.back(), m_cpuSamples.back()};
    }

private:
    void take()
    {
        m_samples.push_back(msSince(m_timer));
        m_cpuSamples.push_back(bench::threadCpuMs() - m_cpu);
        m_timer.invalidate();
        m_armed = false;
        if (m_loop)
            m_loop->quit();
    }
    state::AppsStore &m_store;
    QEventLoop *m_loop = nullptr;
    QWidget &m_window;
    QPointer<VeltrinTable> m_table;
    QElapsedTimer m_timer;
    double m_cpu = 0;
    bool m_armed = false;
    std::vector<double> m_samples;
    std::vector<double> m_cpuSamples;
};

// The longest busy time of each phase, so that a miss can be placed.
class BusyPhases {
public:
    BusyPhases() { begin(); }
    void end(const QString &name)
    {
        m_gaps->stop();
        m_phases.emplace_back(name, m_gaps->longestCpuMs());
        m_longestCpu = std::max(m_longestCpu, m_gaps->longestCpuMs());
        m_longestWall = std::max(m_longestWall, m_gaps->longestWallMs());
        begin();
    }
    double longestCpu() const { return m_longestCpu; }
    double longestWall() const { return m_longestWall; }
    const std::vector<std::pair<QString, double>> &phases() const { return m_phases; }

private:
    void begin()
    {
        m_gaps = std::make_unique<bench::LoopGaps>();
        m_gaps->start();
    }
    std::unique_ptr<bench::LoopGaps> m_gaps;
    std::vector<std::pair<QString, double>> m_phases;
    double m_longestCpu = 0;
    double m_longestWall = 0;
};

// Wall-clock and CPU times of the same events.
struct Timings {
    std::vector<double> wall;
    std::vector<double> cpu;
    void add(std::pair<double, double> sample)
    {
        wall.push_back(sample.first);
        cpu.push_back(sample.second);
    }
};

bool within(const std::vector<double> &values, double budget)
{
    return quantile(values, 0.5) <= budget && quantile(values, 0.95) <= budget;
}

QString medianAndP95(const std::vector<double> &values)
{
    return bench::ms(quantile(values, 0.5)) + QStringLiteral(" / ") + bench::ms(quantile(values, 0.95));
}

} // namespace

int main(int argc, char **argv)
{
    quorvel::keepFreedMemory(); // as the console does
    QApplication application(argc, argv);
    QTextStream out(stdout);
    const int rounds = 15;

    DevServer server(bench::seed());
    const int people = bench::seed().section(u':', 1, 1).toInt();
    if (!server.port())
        return 2;
    ConsoleHarness console(&server);
    if (!bench::launchSignedIn(console, server, 60000))
        return 2;
    auto &store = console.controller().workspace()->apps();
    auto api = console.controller().workspace()->api();
    QObject first;
    AnswerToFrame answer(store, *console.window, &first);

    console.root()->navigation().go(ui::Section::apps);
    if (!QTest::qWaitFor([&] { return console.find<ui::AppsScreen>(QString()) != nullptr; }, 60000))
        return 2;
    QObject last;
    answer.listenLast(&last);
    if (!QTest::qWaitFor([&] { return store.loaded() && !store.loading(); }, 60000))
        return 2;

    // The matrix tab drawn from the rows already loaded.
    QElapsedTimer timer;
    timer.start();
    console.find<VeltrinSegmented>(QStringLiteral("apps-tab"))->choose(1);
    console.window->repaint();
    const double tabShown = msSince(timer);
    auto *table = console.find<VeltrinTable>(QStringLiteral("matrix-table"));
    answer.watch(table);
    if (!QTest::qWaitFor([&] { return !table->sorting(); }, 60000))
        return 2;
    const double tabSorted = msSince(timer);
    out << "matrix rows: " << table->rowCount() << ", apps: " << store.apps().size() << Qt::endl;

    auto settle = [] { QTest::qWait(400); }; // the watcher's own reload after a change passes

    // An answer after one change: one role granted or revoked, then "Refresh".
    Timings changed;
    QString grantId;
    for (int i = 0; i < rounds; ++i) {
        if (grantId.isEmpty()) {
            v1::GrantSpec spec;
            spec.set_app_id("activation");
            spec.set_role("activation-viewer");
            spec.set_reason("Benchmark.");
            grantId = QString::fromStdString(
                awaitSync(api->grantRole(QStringLiteral("user000011"), spec)).grant().id());
        } else {
            awaitSync(api->revokeGrant(std::exchange(grantId, QString()), QStringLiteral("Benchmark.")));
        }
        const auto took = answer.next([&] { console.press(QStringLiteral("apps-refresh")); });
        if (!took)
            return 2;
        changed.add(*took);
        settle();
    }

    // An answer that repeats the one before.
    Timings unchanged;
    for (int i = 0; i < rounds; ++i) {
        const auto took = answer.next([&] { console.press(QStringLiteral("apps-refresh")); });
        if (!took)
            return 2;
        unchanged.add(*took);
        QTest::qWait(50);
    }

    // Narrowing to one app and back: no request, only the screen.
    auto *select = console.find<VeltrinSelect>(QStringLiteral("matrix-app"));
    int storeNotices = 0;
    auto counting = QObject::connect(&store, &state::BaseStore::changed, [&] { ++storeNotices; });
    Timings narrowing, widening;
    for (int i = 0; i < 2 * rounds; ++i) {
        const bool narrow = i % 2 == 0;
        QTest::qWait(20); // the loop turns between two choices, as between two clicks
        const double cpu = bench::threadCpuMs();
        timer.start();
        select->choose(narrow ? int(select->labels().indexOf(QStringLiteral("Activation desk"))) : 0);
        console.window->repaint();
        (narrow ? narrowing : widening).add({msSince(timer), bench::threadCpuMs() - cpu});
        if (narrow && i == 0)
            out << "narrowed to Activation desk: "
                << console.find<VeltrinTable>(QStringLiteral("matrix-table"))->rowCount() << " rows"
                << Qt::endl;
    }
    QObject::disconnect(counting);

    // "Include disabled and offboarded": the screen asks the server again, then shows it.
    auto *inactive = console.find<VeltrinCheckbox>(QStringLiteral("matrix-inactive"));
    Timings toggling;
    for (int i = 0; i < 2 * rounds; ++i) {
        const auto took = answer.next([&] { inactive->toggle(); });
        if (!took)
            return 2;
        toggling.add(*took);
        if (i == 0)
            out << "with disabled and offboarded people: " << table->rowCount() << " rows" << Qt::endl;
        QTest::qWait(50);
    }

    // The same again as a person does it, with the window drawn when the loop gets to it
    // rather than at once: how long the UI thread is kept busy at a time.
    BusyPhases busy;
    for (int i = 0; i < rounds; ++i) {
        if (grantId.isEmpty()) {
            v1::GrantSpec spec;
            spec.set_app_id("billing");
            spec.set_role("billing-viewer");
            spec.set_reason("Benchmark.");
            grantId = QString::fromStdString(
                awaitSync(api->grantRole(QStringLiteral("user000012"), spec)).grant().id());
        } else {
            awaitSync(api->revokeGrant(std::exchange(grantId, QString()), QStringLiteral("Benchmark.")));
        }
        console.press(QStringLiteral("apps-refresh"));
        if (!QTest::qWaitFor([&] { return !store.loading(); }, 60000))
            return 2;
        settle();
    }
    busy.end(QStringLiteral("answers after a change"));
    for (int i = 0; i < 2 * rounds; ++i) {
        select->choose(i % 2 == 0 ? int(select->labels().indexOf(QStringLiteral("Billing console"))) : 0);
        QTest::qWait(50);
    }
    busy.end(QStringLiteral("filtering"));
    for (int i = 0; i < 2 * rounds; ++i) {
        const auto before = store.rows().constData();
        inactive->toggle();
        if (!QTest::qWaitFor([&] { return store.rows().constData() != before && !table->sorting(); }, 60000))
            return 2;
        QTest::qWait(50);
    }
    busy.end(QStringLiteral("toggling inactive people"));

    // Scrolling: one viewport painted after each step, top to bottom.
    auto *bar = table->verticalScrollBar();
    QImage frame(table->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> framesWall, framesCpu;
    {
        QPainter warmUp(&frame); // the first paint into a new image sets the painter up
        table->viewport()->render(&warmUp);
    }
    const int steps = 400;
    for (int i = 0; i < steps; ++i) {
        const int value = int(qint64(bar->maximum()) * i / (steps - 1));
        const double cpu = bench::threadCpuMs();
        timer.start();
        bar->setValue(value);
        QPainter p(&frame);
        table->viewport()->render(&p);
        p.end();
        framesWall.push_back(msSince(timer));
        framesCpu.push_back(bench::threadCpuMs() - cpu);
    }

    bool ok = true;
    using bench::figure;
    using bench::ms;
    out << "matrix tab drawn from loaded rows: " << ms(tabShown) << ", sorted by " << ms(tabSorted)
        << Qt::endl;
    // An answer is drawn within 30 ms of UI-thread CPU time at 10,000 people, 60 ms at a
    // matrix of 100,000 (about 88,000 rows); filtering keeps 30 ms at both. The budgets
    // are judged on CPU time; the wall clock follows, for what a person waits on this
    // shared machine.
    const bool large = people >= 100'000;
    auto timed = [&](const QString &name, const Timings &t, double budget = 30) {
        const bool met = within(t.cpu, budget);
        figure(QStringLiteral("apps: ") + name + QStringLiteral(", CPU med / p95"), medianAndP95(t.cpu),
               QStringLiteral("<= %1 ms").arg(budget), met);
        out << "  " << name << ", wall clock, median / p95: " << medianAndP95(t.wall) << Qt::endl;
        return met;
    };
    ok &= timed(QStringLiteral("answer after a change to frame"), changed, large ? 60 : 30);
    ok &= timed(QStringLiteral("unchanged answer to frame"), unchanged, large ? 60 : 30);
    ok &= timed(QStringLiteral("filter to one app"), narrowing);
    ok &= timed(QStringLiteral("filter back to every app"), widening);
    ok &= figure(QStringLiteral("apps: requests while filtering"), QString::number(storeNotices),
                 QStringLiteral("0"), storeNotices == 0);
    ok &= timed(QStringLiteral("inactive toggle, answer to frame"), toggling, large ? 60 : 30);
    ok &= figure(QStringLiteral("apps: scroll paint a frame, CPU, p95 / worst"),
                 ms(quantile(framesCpu, 0.95)) + QStringLiteral(" / ") + ms(quantile(framesCpu, 1.0)),
                 QStringLiteral("< 4 ms"), quantile(framesCpu, 1.0) < 4);
    out << "scroll paint a frame, wall clock, median / p95 / worst: " << ms(quantile(framesWall, 0.5))
        << " / " << ms(quantile(framesWall, 0.95)) << " / " << ms(quantile(framesWall, 1.0)) << Qt::endl;
    ok &= figure(QStringLiteral("apps: longest UI-thread busy time, CPU"), ms(busy.longestCpu()),
                 QStringLiteral("<= 8 ms"), busy.longestCpu() <= 8);
    for (const auto &[name, longest] : busy.phases())
        out << "longest busy time (CPU) while " << name << ": " << ms(longest) << Qt::endl;
    out << "longest gap between two loop turns (wall clock): " << ms(busy.longestWall()) << Qt::endl;
    return ok ? 0 : 1;
}
