// The people list exported to CSV on loopback against the development server (10,000
// people, or the size at-scale.sh gives), every state, signed in as an identity-admin:
// the export's throughput (people a second, from Export… to the receipt, the file chosen
// at once) at least 0.8 of the raw paged listing's, the same pages read on a connection
// of its own in the same run; and the longest stretch the UI thread was kept busy. Then the
// access matrix of everyone to CSV against the same matrix read raw (reported). Exits
// non-zero when the people figure misses its budget.
#include "tests/widget/app/ConsoleHarness.h"

#include "api/GrpcAccessApi.h"
#include "bench/support/Figures.h"
#include "bench/support/LoopGaps.h"
#include "bench/support/SignedIn.h"
#include "bench/support/Stats.h"
#include "kit/VeltrinCheckbox.h"
#include "kit/VeltrinSegmented.h"
#include "kit/VeltrinSelect.h"
#include "state/AppsStore.h"
#include "state/PeopleStore.h"
#include "state/Workspace.h"
#include "tests/support/AwaitSync.h"
#include "ui/apps/AppsScreen.h"
#include "ui/common/Navigation.h"
#include "util/ProcessMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace quorvel;
using bench::percentile;
using bench::runUntil;

int main(int argc, char **argv)
{
    quorvel::keepFreedMemory(); // as the console does
    QApplication application(argc, argv);
    test::DevServer server(bench::seed());
    if (server.port() == 0)
        return 2;
    test::ConsoleHarness console(&server);
    auto selector = std::make_shared<test::FakeFileSelector>();
    console.plugins.registerFileSelector(selector);
    QTemporaryDir dir;
    selector->choice = dir.filePath(QStringLiteral("people.csv"));
    if (!bench::launchSignedIn(console, server))
        return 2;
    auto &people = console.controller().workspace()->people();
    console.root()->navigation().go(ui::Section::people);
    runUntil([&] { return people.loaded() && !people.loading(); }, 30000);
    console.find<VeltrinSelect>(QStringLiteral("people-filter"))->choose(4); // everyone
    runUntil([&] { return !people.loading(); }, 30000);

    api::GrpcAccessApi raw(server.caPem(), {}, {server.address(), server.serverName()});
    const auto login = test::awaitSync(
        raw.login(QStringLiteral("admin"), server.password(QStringLiteral("admin")), server.totp("admin")));
    raw.setToken(QString::fromStdString(login.token()));

    // One export from the press of `button` to its receipt, `file` chosen in the save panel:
    // its time in ms, the longest busy stretch kept in `busy`; none when it did not finish.
    const auto exportOnce = [&](const QString &button, const QString &file,
                                double &busy) -> std::optional<double> {
        bench::LoopGaps gaps;
        gaps.start();
        QElapsedTimer timer;
        timer.start();
        selector->choice = dir.filePath(file); // the fake save panel hands its choice over once
        console.press(button);
        if (!runUntil([&] { return console.find(QStringLiteral("receipt-summary")) != nullptr; }, 120000)) {
            QTextStream(stdout) << "the export did not finish: " << file << Qt::endl;
            return std::nullopt;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        gaps.stop();
        busy = std::max(busy, gaps.longestCpuMs());
        console.press(QStringLiteral("receipt-done"));
        runUntil([&] { return console.find(QStringLiteral("receipt-summary")) == nullptr; }, 5000);
        runUntil([] { return false; }, 600); // the receipt's layer fades out before the list takes clicks
        return ms;
    };

    std::vector<double> rawMs;
    std::vector<double> exportMs;
    double longestBusy = 0;
    qint64 count = 0;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        api::ListPeopleOptions options{
            .query = {}, .states = people.states(), .pageSize = state::PeopleStore::exportPageSize};
        count = 0;
        do {
            const auto page = test::awaitSync(raw.listPeople(options));
            count += page.people_size();
            options.pageToken = QString::fromStdString(page.next_page_token());
        } while (!options.pageToken.isEmpty());
        rawMs.push_back(double(timer.nsecsElapsed()) / 1e6);

        const auto ms = exportOnce(QStringLiteral("people-export"),
                                   QStringLiteral("people-%1.csv").arg(round), longestBusy);
        if (!ms)
            return 1;
        exportMs.push_back(*ms);
    }
    const double rawMedian = percentile(rawMs, 0.5);
    const double exportMedian = percentile(exportMs, 0.5);
    const double ratio = rawMedian / exportMedian;
    QTextStream(stdout) << count << " people: raw paged listing median " << rawMedian << " ms, export median "
                        << exportMedian << " ms; longest UI-thread busy stretch " << longestBusy << " ms"
                        << Qt::endl;

    // The matrix of everyone, every app: one answer, written a few hundred rows at a time.
    auto &apps = console.controller().workspace()->apps();
    console.root()->navigation().go(ui::Section::apps);
    runUntil([&] { return console.find<ui::AppsScreen>(QString()) != nullptr; }, 30000);
    console.find<ui::AppsScreen>(QString())
        ->findChild<VeltrinSegmented *>(QStringLiteral("apps-tab"))
        ->choose(1);
    runUntil([&] { return apps.loaded() && !apps.loading() && !apps.rows().isEmpty(); }, 60000);
    console.find<VeltrinCheckbox>(QStringLiteral("matrix-inactive"))->toggle();
    runUntil([&] { return apps.includeInactive() && !apps.loading(); }, 60000);
    std::vector<double> rawMatrixMs;
    std::vector<double> matrixMs;
    double matrixBusy = 0;
    qsizetype matrixRows = 0;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        matrixRows = test::awaitSync(raw.getAccessMatrix({.appId = {}, .includeInactive = true})).rows.size();
        rawMatrixMs.push_back(double(timer.nsecsElapsed()) / 1e6);

        const auto ms = exportOnce(QStringLiteral("matrix-export"),
                                   QStringLiteral("matrix-%1.csv").arg(round), matrixBusy);
        if (!ms)
            return 1;
        matrixMs.push_back(*ms);
    }
    const double rawMatrixMedian = percentile(rawMatrixMs, 0.5);
    const double matrixMedian = percentile(matrixMs, 0.5);
    QTextStream(stdout) << matrixRows << " matrix rows: raw read median " << rawMatrixMedian
                        << " ms, export median " << matrixMedian << " ms; longest UI-thread busy stretch "
                        << matrixBusy << " ms" << Qt::endl;

    bench::figure(QStringLiteral("people export: longest UI-thread busy stretch"), bench::ms(longestBusy),
                  QStringLiteral("reported"), true);
    bench::figure(QStringLiteral("matrix export: throughput over the raw matrix read"),
                  bench::ratio(rawMatrixMedian / matrixMedian), QStringLiteral("reported"), true);
    bench::figure(QStringLiteral("matrix export: longest UI-thread busy stretch"), bench::ms(matrixBusy),
                  QStringLiteral("reported"), true);
    return bench::figure(QStringLiteral("people export: throughput over the raw paged listing"),
                         bench::ratio(ratio), QStringLiteral(">= 0.80"), ratio >= 0.8)
               ? 0
               : 1;
}
