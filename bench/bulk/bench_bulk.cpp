// 1,000 people disabled at once from the People screen, on loopback against the development
// server, signed in as an identity-admin: from the confirmation to the results drawn over the
// window, at most 1.2 times the wall time of the same 1,000 calls made raw, 4 at a time, on a
// connection of its own; and the UI thread never busy more than 8 ms at a time meanwhile
// (its own CPU time between two turns of the event loop). Two rounds of each, in the order
// raw, console, console, raw, each on 1,000 people not used before. Exits non-zero when a
// figure misses its budget.
#include "tests/widget/app/ConsoleHarness.h"

#include "api/GrpcAccessApi.h"
#include "bench/support/EventTimes.h"
#include "bench/support/Figures.h"
#include "bench/support/LoopGaps.h"
#include "bench/support/SignedIn.h"
#include "bench/support/Stats.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinTable.h"
#include "state/ChangeBatch.h"
#include "state/PeopleStore.h"
#include "state/Workspace.h"
#include "tests/support/AwaitSync.h"
#include "ui/common/Navigation.h"
#include "util/ProcessMemory.h"

#include <QApplication>
#include <QElapsedTimer>

using namespace quorvel;
using bench::runUntil;
namespace v1 = veltrin::identity::v1;

namespace {

constexpr int people = 1000;
constexpr int calls = state::ChangeBatch::defaultCalls;

// Every active person as the server lists them, in its order.
QList<v1::Person> activePeople(api::AccessApi &raw)
{
    QList<v1::Person> all;
    api::ListPeopleOptions options{.query = {}, .states = {v1::PERSON_STATE_ACTIVE}, .pageSize = 1000};
    do {
        const auto page = test::awaitSync(raw.listPeople(options));
        all.append(QList<v1::Person>(page.people().begin(), page.people().end()));
        options.pageToken = QString::fromStdString(page.next_page_token());
    } while (!options.pageToken.isEmpty());
    return all;
}

// One of `calls` senders: takes the next person until none is left.
QCoro::Task<> sendDisables(std::shared_ptr<api::AccessApi> raw, std::shared_ptr<QList<v1::Person>> queue)
{
    while (!queue->isEmpty()) {
        const v1::Person person = queue->takeFirst();
        auto call = raw->disablePerson(QString::fromStdString(person.username()), person.version(),
                                       QStringLiteral("Bench"));
        co_await std::move(call);
    }
}

// The last 1,000 active people disabled through the raw API, 4 at a time; its wall time.
double rawRound(const std::shared_ptr<api::AccessApi> &raw)
{
    const auto active = activePeople(*raw);
    auto queue = std::make_shared<QList<v1::Person>>(active.mid(active.size() - people));
    QElapsedTimer timer;
    timer.start();
    std::vector<QCoro::Task<>> senders;
    for (int i = 0; i < calls; ++i)
        senders.push_back(sendDisables(raw, queue));
    test::awaitSync(state::awaitAll(std::move(senders)));
    return double(timer.nsecsElapsed()) / 1e6;
}

struct ConsoleRound {
    double wallMs = 0;    // confirmation to the results drawn
    double answersMs = 0; // confirmation to the last answer
    double busyMs = 0;    // the longest UI-thread stretch, to the results drawn and faded in
    double sendingMs = 0; // the same, to the last answer
    double chooseMs = 0;  // the longest stretch of Ctrl+A over 1,000 rows to the pane drawn
    int done = 0;         // done or left out
};

// The first 1,000 active people of the list chosen with Ctrl+A and disabled through the pane.
std::optional<ConsoleRound> consoleRound(test::ConsoleHarness &console)
{
    const auto failed = [](const char *what) -> std::optional<ConsoleRound> {
        QTextStream(stdout) << "the round stopped: " << what << Qt::endl;
        return std::nullopt;
    };
    auto &store = console.controller().workspace()->people();
    while (store.people().size() < people && store.nextPageToken()) {
        store.loadMore();
        if (!runUntil([&] { return !store.loading(); }, 30000))
            return failed("a page did not come");
    }
    if (store.people().size() != people) {
        QTextStream(stdout) << "the list holds " << store.people().size() << " people, not " << people
                            << Qt::endl;
        return std::nullopt;
    }
    ConsoleRound round;
    auto *table = console.find<VeltrinTable>(QStringLiteral("people-table"));
    table->setFocus(Qt::TabFocusReason);
    {
        bench::LoopGaps gaps;
        gaps.start();
        QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
        const QString header = QString::number(people) + QStringLiteral(" people selected");
        if (!runUntil(
                [&] {
                    auto *shown = console.find(QStringLiteral("bulk-header"));
                    return shown && shown->accessibleName() == header &&
                           console.find(QStringLiteral("bulk-disable"));
                },
                10000)) {
            QTextStream(stdout) << "the pane did not show the 1,000" << Qt::endl;
            return std::nullopt;
        }
        runUntil([] { return false; }, 50);
        gaps.stop();
        round.chooseMs = gaps.longestCpuMs();
    }
    console.press(QStringLiteral("bulk-disable"));
    if (!runUntil([&] { return console.find(QStringLiteral("reason-field")) != nullptr; }, 10000))
        return failed("no reason asked");
    console.type(QStringLiteral("reason-field"), QStringLiteral("Bench"));

    auto *app = static_cast<bench::TimedApplication *>(qApp);
    app->record(true);
    bench::LoopGaps gaps;
    gaps.start();
    QElapsedTimer timer;
    timer.start();
    console.press(QStringLiteral("reason-confirm"));
    std::shared_ptr<state::ChangeBatch> batch;
    runUntil([&] { return (batch = store.batch()) != nullptr; }, 10000);
    if (!batch)
        return failed("no batch");
    if (!runUntil([&] { return batch->finished(); }, 120000))
        return failed("the batch did not end");
    round.answersMs = double(timer.nsecsElapsed()) / 1e6;
    round.sendingMs = gaps.longestCpuMs();
    if (!runUntil([&] { return console.find(QStringLiteral("bulk-summary")) != nullptr; }, 30000))
        return failed("no results");
    round.wallMs = double(timer.nsecsElapsed()) / 1e6;
    runUntil([] { return false; }, 200); // the results' layer fades in
    gaps.stop();
    round.busyMs = gaps.longestCpuMs();
    app->record(false);
    app->print(QStringLiteral("the longest stretches from the confirmation to the results faded in"));
    // The signed-in admin is among the rows chosen, and is left out.
    round.done =
        batch->count(state::ChangeBatch::Outcome::done) + batch->count(state::ChangeBatch::Outcome::skipped);
    if (round.done != people)
        QTextStream(stdout) << "of " << batch->size() << ": " << round.done << " done, "
                            << batch->count(state::ChangeBatch::Outcome::refused) << " refused, "
                            << batch->count(state::ChangeBatch::Outcome::conflict) << " conflicts, "
                            << batch->count(state::ChangeBatch::Outcome::skipped) << " skipped" << Qt::endl;
    console.press(QStringLiteral("bulk-done"));
    runUntil([&] { return console.find(QStringLiteral("bulk-summary")) == nullptr; }, 5000);
    runUntil([] { return false; }, 600); // the layer fades out before the list takes keys
    return round;
}

} // namespace

int main(int argc, char **argv)
{
    quorvel::keepFreedMemory(); // as the console does
    bench::TimedApplication application(argc, argv);
    // About 86 of every 100 seeded people are active: enough for four rounds of 1,000.
    test::DevServer server(bench::seed(QStringLiteral("large:6000")));
    if (server.port() == 0)
        return 2;
    test::ConsoleHarness console(&server);
    if (!bench::launchSignedIn(console, server))
        return 2;
    auto &store = console.controller().workspace()->people();
    console.root()->navigation().go(ui::Section::people);
    runUntil([&] { return store.loaded() && !store.loading(); }, 30000);
    console.find<VeltrinSelect>(QStringLiteral("people-filter"))->choose(1); // active
    runUntil([&] { return !store.loading(); }, 30000);

    auto raw = std::make_shared<api::GrpcAccessApi>(
        server.caPem(), [] {}, api::ChannelTarget{server.address(), server.serverName()});
    const auto login = test::awaitSync(
        raw->login(QStringLiteral("admin"), server.password(QStringLiteral("admin")), server.totp("admin")));
    raw->setToken(QString::fromStdString(login.token()));

    double rawMs = rawRound(raw);
    double consoleMs = 0;
    double answersMs = 0;
    double busy = 0;
    double sending = 0;
    double choose = 0;
    for (int i = 0; i < 2; ++i) {
        const auto round = consoleRound(console);
        if (!round || round->done != people) {
            QTextStream(stdout) << "the console's round " << i << " did not finish with " << people
                                << " done: " << (round ? round->done : -1) << Qt::endl;
            return 1;
        }
        consoleMs += round->wallMs;
        answersMs += round->answersMs;
        busy = std::max(busy, round->busyMs);
        sending = std::max(sending, round->sendingMs);
        choose = std::max(choose, round->chooseMs);
    }
    rawMs += rawRound(raw);

    const double ratio = consoleMs / rawMs;
    QTextStream(stdout) << people << " people disabled, " << calls
                        << " calls at a time, two rounds each: raw " << rawMs / 2
                        << " ms a round, the console " << consoleMs / 2
                        << " ms from the confirmation to the results drawn (" << answersMs / 2
                        << " ms to the last answer); longest UI-thread stretch " << busy
                        << " ms to the results faded in (" << sending << " ms to the last answer), " << choose
                        << " ms choosing the 1,000" << Qt::endl;
    bool ok = bench::figure(QStringLiteral("bulk disable of 1,000: longest UI-thread busy stretch"),
                            bench::ms(busy), QStringLiteral("<= 8 ms"), busy <= 8);
    bench::figure(QStringLiteral("bulk disable of 1,000: longest UI-thread stretch to the last answer"),
                  bench::ms(sending), QStringLiteral("reported"), true);
    bench::figure(QStringLiteral("bulk disable: Ctrl+A over 1,000 rows to the pane drawn, longest stretch"),
                  bench::ms(choose), QStringLiteral("reported"), true);
    ok &= bench::figure(QStringLiteral("bulk disable of 1,000: wall time over the raw calls"),
                        bench::ratio(ratio), QStringLiteral("<= 1.20"), ratio <= 1.2);
    return ok ? 0 : 1;
}
