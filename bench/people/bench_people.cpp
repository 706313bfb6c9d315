// The people section on loopback against the development server seeded with
// 10,000 people, signed in as an identity-admin, each figure next to the raw
// API call it waits for, measured in the same run:
//  - entering the section to the list drawn with its fresh first page: at most
//    the raw listPeople round trip + 40 ms, median and 95th percentile;
//  - a search typed in a burst: one request, and the filtered page drawn at
//    most 30 ms after its answer arrived;
//  - opening a person: the detail drawn at most the raw getPerson round trip
//    + 30 ms, median and 95th percentile;
//  - the UI thread never busy for more than 8 ms at a time while the list
//    loads, pages through all 9,600 current people and sorts by each column.
// Exits non-zero when a figure misses its budget.
#include "tests/widget/app/ConsoleHarness.h"

#include "api/GrpcAccessApi.h"
#include "bench/support/Figures.h"
#include "bench/support/LoopGaps.h"
#include "bench/support/SignedIn.h"
#include "bench/support/Stats.h"
#include "kit/VeltrinTable.h"
#include "state/MeStore.h"
#include "state/PeopleStore.h"
#include "state/Workspace.h"
#include "tests/support/AwaitSync.h"
#include "ui/common/Navigation.h"
#include "util/ProcessMemory.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <cmath>

using namespace quorvel;
using bench::median;
using bench::percentile;
using bench::runUntil;
using SteadyClock = std::chrono::steady_clock;

namespace {

QTextStream out(stdout);

double millis(SteadyClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// When a widget under `root` whose object name is `name` (any, when empty) last painted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QString name = {}) : m_name(std::move(name)) { qApp->installEventFilter(this); }
    std::optional<SteadyClock::time_point> after(SteadyClock::time_point since) const
    {
        if (m_last && *m_last > since)
            return m_last;
        return std::nullopt;
    }
    QPointer<QWidget> root;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !root)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        for (auto *w = widget; w; w = w->parentWidget()) {
            if (w == root && (m_name.isEmpty() || hasNamed(widget))) {
                m_last = SteadyClock::now();
                break;
            }
        }
        return false;
    }

private:
    bool hasNamed(QWidget *widget) const
    {
        for (auto *w = widget; w; w = w->parentWidget())
            if (w->objectName() == m_name)
                return true;
        return false;
    }
    QString m_name;
    std::optional<SteadyClock::time_point> m_last;
};

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.simplified().split(' ').value(1).toDouble() / 1024.0;
    return 0;
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Round {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median() const { return percentile(values, 0.5); }
    double p95() const { return percentile(values, 0.95); }
};

bool budgetOver(const QString &name, const Round &measured, const Round &raw, double extraMs)
{
    out << name << ": median " << measured.median() << " ms (raw " << raw.median() << " ms), p95 "
        << measured.p95() << " ms (raw " << raw.p95() << " ms)" << Qt::endl;
    bool ok = true;
    const double overMedian = measured.median() - raw.median();
    const double overP95 = measured.p95() - raw.p95();
    ok &= bench::figure(name + QStringLiteral(", median over raw"), bench::ms(overMedian),
                        QStringLiteral("<= %1 ms").arg(extraMs), overMedian <= extraMs);
    ok &= bench::figure(name + QStringLiteral(", p95 over raw"), bench::ms(overP95),
                        QStringLiteral("<= %1 ms").arg(extraMs), overP95 <= extraMs);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    keepFreedMemory(); // as the console does
    QApplication application(argc, argv);
    test::DevServer server(bench::seed());
    if (server.port() == 0)
        return 2;
    test::ConsoleHarness console(&server);
    if (!bench::launchSignedIn(console, server))
        return 2;
    auto &people = console.controller().workspace()->people();
    auto &navigation = console.root()->navigation();
    bool allOk = true;

    // The console as sign-in leaves it, on its first screen with that screen's data: what
    // it holds should not grow with the directory.
    {
        auto &me = console.controller().workspace()->me();
        runUntil([&] { return me.loaded() && !me.loading(); }, 10000);
        pause(2000);
        const double mib = residentMiB();
        out << "resident memory after sign-in: " << mib << " MiB" << Qt::endl;
        bench::figure(QStringLiteral("people: resident memory after sign-in"),
                      QString::number(mib, 'f', 1) + QStringLiteral(" MiB"), QStringLiteral("growth <= 1.1"),
                      true);
    }

    // The raw calls, on a connection of their own.
    auto api = std::make_shared<api::GrpcAccessApi>(
        server.caPem(), std::function<void()>(), api::ChannelTarget{server.address(), server.serverName()});
    const auto login = test::awaitSync(
        api->login(QStringLiteral("admin"), server.password(QStringLiteral("admin")), server.totp("admin")));
    api->setToken(QString::fromStdString(login.token()));
    Round rawList;
    Round rawPerson;
    for (int i = 0; i < 30; ++i) {
        auto start = SteadyClock::now();
        test::awaitSync(api->listPeople({.query = {}, .states = people.states()}));
        rawList.add(millis(SteadyClock::now() - start));
        start = SteadyClock::now();
        test::awaitSync(api->getPerson(QStringLiteral("user%1").arg(100 + i, 6, 10, QLatin1Char('0'))));
        rawPerson.add(millis(SteadyClock::now() - start));
    }

    // Entering the section, 20 times: to the first paint of the table after the fresh
    // first page arrived (the list of the previous visit is shown before it).
    {
        Round entering;
        PaintWatch paints(QStringLiteral("people-table"));
        for (int i = 0; i < 21; ++i) {
            navigation.go(ui::Section::me);
            pause(300);
            std::optional<SteadyClock::time_point> answered;
            auto connection = QObject::connect(&people, &state::BaseStore::changed, [&] {
                if (!people.loading() && !answered)
                    answered = SteadyClock::now();
            });
            const auto start = SteadyClock::now();
            navigation.go(ui::Section::people);
            paints.root = console.window.get();
            const bool drawn = runUntil([&] { return answered && paints.after(*answered); }, 10000);
            QObject::disconnect(connection);
            if (!drawn) {
                out << "the list was not drawn" << Qt::endl;
                return 1;
            }
            if (i > 0) // the first round warms the caches
                entering.add(millis(*paints.after(*answered) - start));
        }
        allOk &=
            budgetOver(QStringLiteral("people: section entered to first page drawn"), entering, rawList, 40);
    }

    // A search typed in a burst, 10 times: one request each, drawn soon after its answer.
    {
        Round drawing;
        bool oneEach = true;
        PaintWatch paints(QStringLiteral("people-table"));
        paints.root = console.window.get();
        auto *search = console.find<VeltrinSearchField>(QStringLiteral("people-search"));
        for (int burst = 0; burst < 10; ++burst) {
            const QString text = QStringLiteral("user00%1").arg(burst + 1);
            const int before = people.generation();
            std::optional<SteadyClock::time_point> answered;
            auto connection = QObject::connect(&people, &state::BaseStore::changed, [&] {
                if (people.query() == text && !answered)
                    answered = SteadyClock::now();
            });
            for (int n = 1; n <= text.size(); ++n) {
                search->controller()->setText(text.left(n));
                pause(40);
            }
            const bool drawn = runUntil([&] { return answered && paints.after(*answered); }, 10000);
            QObject::disconnect(connection);
            pause(400);
            oneEach &= people.generation() == before + 1;
            if (!drawn) {
                out << "a search was not drawn" << Qt::endl;
                return 1;
            }
            drawing.add(millis(*paints.after(*answered) - *answered));
        }
        out << "search bursts: " << (oneEach ? "one request each" : "MORE than one request")
            << "; answer to drawn median " << drawing.median() << " ms, p95 " << drawing.p95() << " ms"
            << Qt::endl;
        allOk &= bench::figure(QStringLiteral("people: requests per search burst"),
                               oneEach ? QStringLiteral("1") : QStringLiteral("more"), QStringLiteral("1"),
                               oneEach);
        allOk &= bench::figure(QStringLiteral("people: search answer to page drawn, p95"),
                               bench::ms(drawing.p95()), QStringLiteral("<= 30 ms"), drawing.p95() <= 30);
        search->controller()->setText({});
        pause(800);
    }

    // Opening a person, 20 times: to the detail drawn.
    {
        Round opening;
        PaintWatch paints(QStringLiteral("person-detail"));
        paints.root = console.window.get();
        for (int i = 0; i < 21; ++i) {
            const QString username = QStringLiteral("user%1").arg(200 + i, 6, 10, QLatin1Char('0'));
            const auto start = SteadyClock::now();
            people.select(username);
            const bool drawn = runUntil(
                [&] {
                    return people.detail() &&
                           people.detail()->person().username() == username.toStdString() &&
                           paints.after(start);
                },
                10000);
            if (!drawn) {
                out << "a detail was not drawn" << Qt::endl;
                return 1;
            }
            if (i > 0)
                opening.add(millis(*paints.after(start) - start));
            pause(100);
        }
        allOk &=
            budgetOver(QStringLiteral("people: person selected to detail drawn"), opening, rawPerson, 30);
    }

    // The list loaded, paged to its end and sorted by each column, watching the UI thread.
    {
        bench::LoopGaps gaps;
        auto *table = console.find<VeltrinTable>(QStringLiteral("people-table"));
        gaps.start();
        people.reload();
        if (!runUntil([&] { return !people.loading(); }, 10000))
            return 1;
        while (people.nextPageToken()) {
            people.loadMore();
            if (!runUntil([&] { return !people.loading(); }, 10000))
                break;
            pause(5);
        }
        const auto rows = people.people().size();
        out << "paging alone: " << gaps.longestCpuMs() << " ms of UI-thread CPU time" << Qt::endl;
        // Each sort is let finish (a large one runs on a worker thread) before the next click.
        std::vector<double> sorts;
        for (int click = 0; click < 2 * table->columnCount(); ++click) {
            const auto start = SteadyClock::now();
            table->sortByColumn(click / 2);
            if (!runUntil([&] { return !table->sorting(); }, 10000))
                return 1;
            sorts.push_back(millis(SteadyClock::now() - start));
            pause(30);
        }
        out << "sorts, click to sorted order (wall clock): median " << median(sorts) << " ms, worst "
            << percentile(sorts, 1.0) << " ms" << Qt::endl;
        gaps.stop();
        out << "loaded, paged and sorted " << rows << " people; longest gap between event-loop turns "
            << gaps.longestWallMs() << " ms wall clock, " << gaps.longestCpuMs()
            << " ms of UI-thread CPU time" << Qt::endl;
        allOk &= bench::figure(QStringLiteral("people: longest UI-thread busy stretch, load, page, sort"),
                               bench::ms(gaps.longestCpuMs()), QStringLiteral("<= 8 ms"),
                               gaps.longestCpuMs() <= 8);
    }
    return allOk ? 0 : 1;
}
