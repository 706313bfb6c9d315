// The "Go to…" palette on loopback against the development server seeded with 10,000
// people, signed in as an identity-admin, in UI-thread CPU time:
//  - a keystroke to the list of sections and commands drawn: at most 16 ms (p95);
//  - from just before the search of a typing burst goes out to the people found drawn (sending it,
//    taking its answer, drawing the list): at most 30 ms (p95).
// Exits non-zero when a figure misses its budget.
#include "tests/widget/app/ConsoleHarness.h"

#include "bench/support/Figures.h"
#include "bench/support/LoopGaps.h"
#include "bench/support/SignedIn.h"
#include "bench/support/Stats.h"
#include "ui/common/Navigation.h"
#include "ui/palette/CommandPalette.h"
#include "ui/people/PeopleScreen.h"
#include "util/ProcessMemory.h"

#include <QApplication>
#include <QEventLoop>
#include <QListWidget>
#include <QTimer>

using namespace quorvel;
using bench::percentile;
using bench::runUntil;
using bench::threadCpuMs;

namespace {

QTextStream out(stdout);

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

ui::CommandPalette *palette(const QWidget *window)
{
    for (auto *found : window->findChildren<ui::CommandPalette *>())
        if (found->isVisible())
            return found;
    return nullptr;
}

bool showsPeople(const ui::CommandPalette *shown)
{
    return std::ranges::any_of(shown->shown(),
                               [](const ui::PaletteEntry &e) { return e.kind == ui::PaletteKind::person; });
}

} // namespace

int main(int argc, char **argv)
{
    quorvel::keepFreedMemory(); // as the console does
    QApplication application(argc, argv);
    test::DevServer server(bench::seed());
    if (server.port() == 0)
        return 2;
    test::ConsoleHarness console(&server);
    if (!bench::launchSignedIn(console, server))
        return 2;
    QWidget *window = console.window.get();
    console.root()->navigation().go(ui::Section::people);
    pause(1000);
    window->activateWindow();
    QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
    if (!runUntil([&] { return palette(window) != nullptr; }, 5000)) {
        out << "the palette did not open" << Qt::endl;
        return 1;
    }
    auto *shown = palette(window);
    auto *field = shown->findChild<VeltrinSearchField *>(QStringLiteral("palette-search"))->editor();
    bool allOk = true;

    // Keystrokes over sections and commands: typing titles and taking them back, each key
    // handled and the palette drawn before the next.
    {
        std::vector<double> keys;
        const QStringList titles{QStringLiteral("refresh"), QStringLiteral("sidebar"),
                                 QStringLiteral("audit"), QStringLiteral("sign out"),
                                 QStringLiteral("full screen")};
        for (int round = 0; round < 4; ++round)
            for (const QString &title : titles) {
                for (const QChar ch : title) {
                    const double start = threadCpuMs();
                    QTest::keyClick(field, ch.toLatin1());
                    shown->repaint();
                    keys.push_back(threadCpuMs() - start);
                    pause(15);
                }
                for (qsizetype i = 0; i < title.size(); ++i) {
                    const double start = threadCpuMs();
                    QTest::keyClick(field, Qt::Key_Backspace);
                    shown->repaint();
                    keys.push_back(threadCpuMs() - start);
                    pause(15);
                }
                pause(400); // the people search of the burst comes and goes
            }
        const double p95 = percentile(keys, 0.95);
        out << "keystroke to sections and commands drawn: median " << percentile(keys, 0.5) << " ms, p95 "
            << p95 << " ms over " << keys.size() << " keys" << Qt::endl;
        allOk &= bench::figure(QStringLiteral("palette: keystroke to sections and commands drawn, p95"),
                               bench::ms(p95), QStringLiteral("<= 16 ms"), p95 <= 16);
    }

    // Typing bursts that find people: from the last key (drawn) to the people drawn.
    {
        std::vector<double> answers;
        for (int burst = 0; burst < 20; ++burst) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
            pause(400);
            const QString text = QStringLiteral("user00%1").arg(burst + 10);
            for (const QChar ch : text) {
                QTest::keyClick(field, ch.toLatin1());
                shown->repaint();
                pause(20);
            }
            // The search goes out once typing has paused; the 1 ms polling of the wait from
            // here on is counted too, so the figure is an upper bound.
            pause(int(ui::PeopleScreen::searchDelay.count()) - 40);
            const double start = threadCpuMs();
            if (!runUntil([&] { return showsPeople(shown); }, 10000)) {
                out << "no people were found for " << text << Qt::endl;
                return 1;
            }
            shown->repaint();
            answers.push_back(threadCpuMs() - start);
        }
        const double p95 = percentile(answers, 0.95);
        out << "burst end to people drawn: median " << percentile(answers, 0.5) << " ms, p95 " << p95 << " ms"
            << Qt::endl;
        allOk &= bench::figure(QStringLiteral("palette: people answer to list drawn, p95"), bench::ms(p95),
                               QStringLiteral("<= 30 ms"), p95 <= 30);
    }
    return allOk ? 0 : 1;
}
