// The searchable picker at 10,000 candidates, as the grant sheet fills it with people:
// the UI-thread time of opening it (build, show, first paint) and of each filtering
// keystroke (filter, paint), beside the same at 1,000 candidates, and the select's menu
// opened over 10,000 options. Exits non-zero when a figure misses its budget.

#include "bench/support/Figures.h"
#include "kit/VeltrinApp.h"
#include "kit/VeltrinMenu.h"
#include "kit/VeltrinPicker.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinTextField.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>
#include <random>

using namespace quorvel;

namespace {

std::vector<VeltrinPickerEntry> people(int count)
{
    static const QStringList first = {"Ada",     "Alan", "Grace",   "Linus",  "Margaret", "Edsger",
                                      "Barbara", "Ken",  "Frances", "Dennis", "Radia",    "Niklaus",
                                      "Hedy",    "Tim",  "Sophie",  "Lucas"};
    static const QStringList last = {"Lovelace", "Turing",   "Hopper", "Adams",   "Hamilton", "Dijkstra",
                                     "Liskov",   "Thompson", "Allen",  "Ritchie", "Perlman",  "Wirth",
                                     "Lamarr",   "Berners",  "Wilson", "Martin"};
    std::mt19937 random(7);
    std::vector<VeltrinPickerEntry> entries;
    entries.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString a = first[int(random() % first.size())];
        const QString b = last[int(random() % last.size())];
        const QString user = (a + QLatin1Char('.') + b).toLower() + QString::number(i);
        entries.push_back({user, a + QLatin1Char(' ') + b, user});
    }
    return entries;
}

double ms(qint64 nanos)
{
    return double(nanos) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void paint(QWidget *w, QImage &into)
{
    QPainter p(&into);
    w->render(&p);
}

struct Figures {
    double open;   // build with the candidates, show, paint
    double filter; // the slowest keystroke's filter and paint
};

// One opening and a search typed into it, as a person types "lin", then "linus.a", then clears it.
Figures measureOnce(const std::vector<VeltrinPickerEntry> &entries)
{
    QImage target(400, 260, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    auto *picker = new VeltrinPicker({.entries = entries,
                                      .value = {},
                                      .onChanged = [](const QString &) {},
                                      .placeholder = "Search people",
                                      .emptyText = "Nobody matches",
                                      .noneChosen = "Nobody chosen yet.",
                                      .width = 300});
    picker->show();
    paint(picker, target);
    const double open = ms(timer.nsecsElapsed());

    double slowest = 0;
    auto *editor = picker->field()->editor();
    auto keystroke = [&](Qt::Key key, const QString &text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        timer.restart();
        QApplication::sendEvent(editor, &press);
        paint(picker, target);
        slowest = std::max(slowest, ms(timer.nsecsElapsed()));
    };
    for (const QChar c : QStringLiteral("linus.a"))
        keystroke(Qt::Key_unknown, QString(c));
    // The keystrokes reached the search: fewer people match than were given.
    if (picker->query() != QStringLiteral("linus.a") || picker->matches().size() >= entries.size())
        qFatal("the keystrokes did not filter the picker");
    for (int i = 0; i < 7; ++i)
        keystroke(Qt::Key_Backspace, {});
    delete picker;
    return {open, slowest};
}

// The machine is shared: each figure is the median of nine runs.
Figures measure(int count)
{
    const auto entries = people(count);
    std::vector<double> open, filter;
    for (int run = 0; run < 9; ++run) {
        const Figures f = measureOnce(entries);
        open.push_back(f.open);
        filter.push_back(f.filter);
    }
    return {median(open), median(filter)};
}

// A select over `count` options: the click that opens its menu, until the menu is painted.
double menuOpen(int count)
{
    VeltrinOptions<int> options;
    for (int i = 0; i < count; ++i)
        options.emplace_back(i, QStringLiteral("Person %1").arg(i));
    auto *home = new QWidget;
    auto *select =
        new VeltrinSelect(VeltrinSelectProps<int>{.options = std::move(options), .value = count / 2});
    (new QVBoxLayout(home))->addWidget(select);
    VeltrinApp app({.home = home, .appTitle = "Bench", .theme = {}, .navigatorKey = {}, .builder = {}});
    app.resize(800, 600);
    app.show();
    QImage target(app.size(), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    select->open();
    auto *panel = app.findChild<MenuPanel *>();
    if (panel)
        paint(app.navigator(), target);
    const double took = ms(timer.nsecsElapsed());
    app.navigator()->pop();
    QTest::qWait(0);
    return panel ? took : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    measureOnce(people(1000)); // warm up fonts and glyph caches

    const Figures small = measure(1000);
    const Figures large = measure(10000);
    std::vector<double> menus;
    for (int run = 0; run < 5; ++run)
        menus.push_back(menuOpen(10000));
    const double menu = median(menus);

    auto row = [&](const char *name, double a, double b) {
        out << qSetFieldWidth(40) << Qt::left << name << qSetFieldWidth(12) << Qt::right
            << QString::number(a, 'f', 2) << QString::number(b, 'f', 2) << qSetFieldWidth(0) << "\n";
    };
    out << qSetFieldWidth(40) << Qt::left << "VeltrinPicker, people (ms)" << qSetFieldWidth(12) << Qt::right
        << "1,000"
        << "10,000" << qSetFieldWidth(0) << "\n";
    row("open (build, show, paint)", small.open, large.open);
    row("slowest keystroke (filter, paint)", small.filter, large.filter);
    out << "select's menu over 10,000 options, open and paint: " << QString::number(menu, 'f', 2) << " ms\n";
    out.flush();

    bool ok = bench::figure(QStringLiteral("kit: picker of 10,000 people, open and first paint"),
                            bench::ms(large.open), QStringLiteral("<= 16 ms"), large.open <= 16);
    ok &= bench::figure(QStringLiteral("kit: picker of 10,000 people, keystroke filter and paint"),
                        bench::ms(large.filter), QStringLiteral("<= 16 ms"), large.filter <= 16);
    return ok ? 0 : 1;
}
