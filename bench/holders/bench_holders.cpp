// "Who holds this" over one role held by 2,000 people of the development server's
// large:10000 seed: from the button to the list drawn with every grant read, against
// the same 2,000 reads made straight through the API with as many calls at a time;
// the longest time the UI thread is kept busy while the list fills; and sorting the
// full list by a column, drawn; then the review of the same holders, every row decided
// at once and the rows filtered, drawn. Exits non-zero when a figure misses its budget.

#include "bench/support/Figures.h"
#include "bench/support/LoopGaps.h"
#include "bench/support/SignedIn.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinTable.h"
#include "state/AppsStore.h"
#include "state/BaseStore.h"
#include "state/HolderRecords.h"
#include "state/Workspace.h"
#include "tests/support/AwaitSync.h"
#include "tests/widget/app/ConsoleHarness.h"
#include "ui/apps/AppsScreen.h"
#include "ui/apps/ReviewPage.h"
#include "ui/common/Navigation.h"
#include "util/ProcessMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <deque>

using namespace quorvel;
using namespace quorvel::test;
using bench::runUntil;
namespace v1 = veltrin::identity::v1;

namespace {

constexpr int holders = 2000;

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs `step` for each person with `calls` of them under way at a time.
QCoro::Task<> eachAtATime(QStringList people, int calls, std::function<QCoro::Task<>(QString)> step)
{
    auto queue = std::make_shared<std::deque<QString>>(people.begin(), people.end());
    auto worker = [](std::shared_ptr<std::deque<QString>> queue,
                     std::function<QCoro::Task<>(QString)> step) -> QCoro::Task<> {
        while (!queue->empty()) {
            const QString next = queue->front();
            queue->pop_front();
            auto done = step(next);
            co_await std::move(done);
        }
    };
    std::vector<QCoro::Task<>> workers;
    for (int i = 0; i < calls; ++i)
        workers.push_back(worker(queue, step));
    auto all = state::awaitAll(std::move(workers));
    co_await std::move(all);
}

// Reads every person's record as plainly as it can be done.
QCoro::Task<> readAll(std::shared_ptr<api::AccessApi> api, QStringList people, int calls)
{
    return eachAtATime(std::move(people), calls, [api](QString username) -> QCoro::Task<> {
        auto read = api->getPerson(username);
        co_await std::move(read);
    });
}

// Grants the role to people 16 at a time, so that setting up takes seconds, not minutes.
QCoro::Task<> grantTo(std::shared_ptr<api::AccessApi> api, QStringList people)
{
    return eachAtATime(std::move(people), 16, [api](QString username) -> QCoro::Task<> {
        v1::GrantSpec spec;
        spec.set_app_id("activation");
        spec.set_role("activation-viewer");
        spec.set_reason("Benchmark: reads the activation desk.");
        auto grant = api->grantRole(username, spec);
        co_await std::move(grant);
    });
}

} // namespace

int main(int argc, char **argv)
{
    quorvel::keepFreedMemory(); // as the console does
    QApplication application(argc, argv);
    QTextStream out(stdout);
    const int rounds = 3;

    DevServer server(bench::seed());
    if (!server.port())
        return 2;
    ConsoleHarness console(&server);
    if (!bench::launchSignedIn(console, server, 60000))
        return 2;
    auto api = console.controller().workspace()->api();
    auto &store = console.controller().workspace()->apps();

    // Active people only: the role is granted to the first 2,000 of them.
    QStringList people;
    for (int i = 1; people.size() < holders; ++i) {
        if (i % 10 != 0 && i % 25 != 0)
            people << QStringLiteral("user%1").arg(i, 6, 10, QLatin1Char('0'));
    }
    awaitSync(grantTo(api, people), 600000);

    auto &navigation = console.root()->navigation();
    auto openList = [&]() -> std::optional<std::pair<double, double>> {
        navigation.go(ui::Section::me);
        navigation.go(ui::Section::apps);
        if (!QTest::qWaitFor([&] { return store.loaded() && !store.loading() && store.rows().size() > 0; },
                             120000) ||
            !QTest::qWaitFor(
                [&] { return console.find(QStringLiteral("holders-activation-activation-viewer")); }, 60000))
            return std::nullopt;
        bench::LoopGaps gaps;
        gaps.start();
        QElapsedTimer timer;
        timer.start();
        console.press(QStringLiteral("holders-activation-activation-viewer"));
        auto done = [&] {
            auto *progress = console.find<VeltrinLabel>(QStringLiteral("holders-progress"));
            return progress && progress->text().endsWith(QStringLiteral(" holders"));
        };
        if (!runUntil(done, 120000))
            return std::nullopt;
        console.window->repaint();
        const double took = msSince(timer);
        gaps.stop();
        return std::pair{took, gaps.longestCpuMs()};
    };

    std::vector<double> ratios, lists, raws;
    double longestBusy = 0;
    int shown = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        awaitSync(readAll(api, people, state::HolderRecords::defaultCalls), 600000);
        const double raw = msSince(timer);
        const auto list = openList();
        if (!list)
            return 2;
        shown = console.find<VeltrinTable>(QStringLiteral("holders-table"))->rowCount();
        raws.push_back(raw);
        lists.push_back(list->first);
        ratios.push_back(list->first / raw);
        longestBusy = std::max(longestBusy, list->second);
    }
    out << "holders listed: " << shown << Qt::endl;

    // Sorting the full list by a grant column, then drawing it.
    auto *table = console.find<VeltrinTable>(QStringLiteral("holders-table"));
    std::vector<double> sorts;
    for (int i = 0; i < 10; ++i) {
        const double cpu = bench::threadCpuMs();
        table->sortByColumn(5);
        console.window->repaint();
        sorts.push_back(bench::threadCpuMs() - cpu);
    }

    // Narrowing the full list to one flag and back, drawn.
    auto *show = console.find<VeltrinSelect>(QStringLiteral("holders-show"));
    std::vector<double> filters;
    for (int i = 0; i < 10; ++i) {
        const double cpu = bench::threadCpuMs();
        show->choose(int(show->labels().indexOf(i % 2 == 0 ? QStringLiteral("Not reviewed this year")
                                                           : QStringLiteral("Every holder"))));
        console.window->repaint();
        filters.push_back(bench::threadCpuMs() - cpu);
    }

    // The review of the same 2,000: every row decided at once (Keep, then the decision
    // cleared), and the rows narrowed to the undecided ones and back, each drawn.
    console.press(QStringLiteral("holders-back"));
    if (!QTest::qWaitFor([&] { return console.find(QStringLiteral("review-activation-activation-viewer")); },
                         60000))
        return 2;
    console.press(QStringLiteral("review-activation-activation-viewer"));
    auto reviewReady = [&] {
        auto *status = console.find<VeltrinLabel>(QStringLiteral("review-status"));
        auto *rows = console.find<VeltrinTable>(QStringLiteral("review-table"));
        return status && rows && !store.loading() && rows->rowCount() >= holders &&
               !status->text().contains(QStringLiteral("reading"));
    };
    if (!runUntil(reviewReady, 240000))
        return 2;
    auto *review = console.find<VeltrinTable>(QStringLiteral("review-table"));
    const int reviewed = review->rowCount();
    review->setFocus();
    QTest::keyClick(review, Qt::Key_A, Qt::ControlModifier); // every row
    std::vector<double> decisions;
    int decided = 0;
    for (int i = 0; i < 10; ++i) {
        const double cpu = bench::threadCpuMs();
        console.press(i % 2 == 0 ? QStringLiteral("review-keep") : QStringLiteral("review-undecide"));
        console.window->repaint();
        decisions.push_back(bench::threadCpuMs() - cpu);
        if (i == 0)
            decided = console.find<ui::ReviewPage>(QStringLiteral("review"))->review().counts().keep;
    }
    auto *reviewShow = console.find<VeltrinSelect>(QStringLiteral("review-show"));
    std::vector<double> reviewFilters;
    for (int i = 0; i < 10; ++i) {
        const double cpu = bench::threadCpuMs();
        reviewShow->choose(int(reviewShow->labels().indexOf(
            i % 2 == 0 ? QStringLiteral("Not reviewed this year") : QStringLiteral("Every holding"))));
        console.window->repaint();
        reviewFilters.push_back(bench::threadCpuMs() - cpu);
    }
    out << "holdings reviewed: " << reviewed << ", decided at once: " << decided << Qt::endl;
    std::sort(decisions.begin(), decisions.end());
    std::sort(reviewFilters.begin(), reviewFilters.end());

    std::sort(ratios.begin(), ratios.end());
    std::sort(filters.begin(), filters.end());
    std::sort(sorts.begin(), sorts.end());
    for (int i = 0; i < rounds; ++i)
        out << "round " << i + 1 << ": list " << bench::ms(lists[i]) << ", raw reads " << bench::ms(raws[i])
            << Qt::endl;
    bool ok = shown == holders;
    ok &=
        bench::figure(QStringLiteral("holders: 2,000 listed with every grant / raw reads, median"),
                      bench::ratio(ratios[rounds / 2]), QStringLiteral("<= 1.5"), ratios[rounds / 2] <= 1.5);
    ok &= bench::figure(QStringLiteral("holders: longest UI-thread busy time, CPU"), bench::ms(longestBusy),
                        QStringLiteral("<= 8 ms"), longestBusy <= 8);
    ok &= bench::figure(QStringLiteral("holders: sort 2,000 and draw, CPU, worst"), bench::ms(sorts.back()),
                        QStringLiteral("<= 30 ms"), sorts.back() <= 30);
    ok &= bench::figure(QStringLiteral("holders: filter 2,000 by a flag and draw, CPU, worst"),
                        bench::ms(filters.back()), QStringLiteral("<= 30 ms"), filters.back() <= 30);
    ok &= reviewed >= holders && decided == reviewed;
    ok &= bench::figure(QStringLiteral("review: decide 2,000 at once and draw, CPU, worst"),
                        bench::ms(decisions.back()), QStringLiteral("<= 30 ms"), decisions.back() <= 30);
    ok &= bench::figure(QStringLiteral("review: filter 2,000 by a flag and draw, CPU, worst"),
                        bench::ms(reviewFilters.back()), QStringLiteral("<= 30 ms"),
                        reviewFilters.back() <= 30);
    return ok ? 0 : 1;
}
