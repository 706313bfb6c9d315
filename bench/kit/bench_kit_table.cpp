// VeltrinTable with rows shaped like the audit list: the cost of the first show, of a
// full re-sort and of painting one viewport after a scroll, at 1,000 and 100,000 rows.
// Exits non-zero when a figure misses its budget.

#include "bench/support/Figures.h"
#include "kit/VeltrinTable.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextStream>

#include <algorithm>
#include <random>

using namespace quorvel;

namespace {

// Builds synthetic rows, shows them in a real table widget and times the work by painting into
// images, without running an event loop. One measuring pass creates a table, clicks two of its
// headers, scrolls from top to bottom and deletes it. Five passes at each size are reduced to one
// set of medians, which main prints side by side and checks against fixed limits. Besides absolute
// times, main compares the frame cost at both sizes, to show whether painting depends on the total
// number of rows.
struct Entry {
    qint64 seq;
    // Seconds since the Unix epoch; the Time column formats them for display but sorts by the
    // number.
    qint64 time;
    QString actor;
    QString action;
    QString target;
    QString app;
};

// The seed is fixed, so each call with the same count yields the same rows and runs can be
// compared. The braces evaluate their items from left to right, so reordering the random draws
// would change the data.
std::vector<Entry> entries(int count)
{
    static const QStringList actions = {"person.create",    "person.disable", "person.enable",
                                        "grant.add",        "grant.revoke",   "session.end",
                                        "approval.approve", "password.reset"};
    // The empty string is a value like the others, so some rows have a blank App cell.
    static const QStringList apps = {"quorvel", "billing", "support-desk", "ledger", ""};
    std::mt19937 random(42);
    std::vector<Entry> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        // seq counts from 1 without gaps, which keeps the row ids made from it unique.
        rows.push_back({qint64(i + 1), 1700000000 + qint64(random() % 30000000),
                        QStringLiteral("admin%1").arg(random() % 400),
                        actions[int(random() % actions.size())],
                        QStringLiteral("user%1").arg(random() % 20000), apps[int(random() % apps.size())]});
    }
    return rows;
}

// Describes six columns, each with a cell for display and a separate sort key. The rows come in by
// rising seq while the initial sort is by falling seq, so the first show has to reverse their
// order.
VeltrinTableProps<Entry> auditProps(std::vector<Entry> rows)
{
    return {.columns = {{.id = "seq",
                         .label = "#",
                         .cell = [](const Entry &e) { return VeltrinCell(QString::number(e.seq)); },
                         .sortKey = [](const Entry &e) { return VeltrinSortKey(e.seq); },
                         .width = 60,
                         .align = VeltrinAlign::end},
                        {.id = "time",
                         .label = "Time",
                         .cell =
                             [](const Entry &e) {
                                 // Sorting this text would put "10 Jan" before "2 Jan", which is
                                 // why the sort key is the raw time.
                                 return VeltrinCell(QDateTime::fromSecsSinceEpoch(e.time).toString(
                                     QStringLiteral("d MMM y HH:mm")));
                             },
                         .sortKey = [](const Entry &e) { return VeltrinSortKey(e.time); },
                         .flex = 3},
                        {.id = "actor",
                         .label = "By",
                         .cell = [](const Entry &e) { return VeltrinCell(e.actor); },
                         .sortKey = [](const Entry &e) { return VeltrinSortKey(e.actor); },
                         .flex = 2},
                        {.id = "action",
                         .label = "Action",
                         .cell = [](const Entry &e) { return VeltrinCell(e.action); },
                         .sortKey = [](const Entry &e) { return VeltrinSortKey(e.action); },
                         .flex = 3},
                        {.id = "target",
                         .label = "About",
                         .cell = [](const Entry &e) { return VeltrinCell(e.target); },
                         .sortKey = [](const Entry &e) { return VeltrinSortKey(e.target); },
                         .flex = 2},
                        {.id = "app",
                         .label = "App",
                         .cell = [](const Entry &e) { return VeltrinCell(e.app); },
                         .sortKey = [](const Entry &e) { return VeltrinSortKey(e.app); },
                         .flex = 2}},
            .rows = std::move(rows),
            .rowId = [](const Entry &e) { return QString::number(e.seq); },
            .selected = {QStringLiteral("17")},
            .onSelect = [](const QSet<QString> &) {},
            .initialSortColumn = "seq",
            .initialAscending = false,
            .rowHeight = 28,
            .emptyText = "No entries"};
}

// render() paints at once into the image, so the caller can time it without waiting for a paint
// event.
void renderAll(QWidget *w, QImage &into)
{
    QPainter p(&into);
    w->render(&p);
}

// Nanoseconds to milliseconds with the fraction kept: 1,500,000 gives 1.5.
double ms(qint64 nanos)
{
    return double(nanos) / 1e6;
}

// All values are in milliseconds.
struct Figures {
    double firstShow;
    double resortText;
    double resortNumber;
    double frameMedian;
    // The 95th percentile of the scroll frames, not the slowest one.
    double frameWorst;
};

Figures measureOnce(int count)
{
    // Made before the timer starts, so generating the data is not part of the first show.
    auto rows = entries(count);
    QImage target(1100, 700, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;

    timer.start();
    // The table has no parent, so this function owns it and deletes it once the scroll frames are
    // taken.
    auto *table = new VeltrinTable(auditProps(std::move(rows)));
    table->resize(1100, 700);
    table->show();
    renderAll(table, target);
    const double firstShow = ms(timer.nsecsElapsed());

    // Sorts by a column the way a click does and returns the time for handling the event plus a
    // full repaint. The column id must match one in auditProps, as the key is found by the name
    // "col-" plus that id and is used without a check.
    auto clickHeader = [&](const QString &column) {
        auto *key = table->findChild<VeltrinTableKey *>(QStringLiteral("col-") + column);
        const QPointF at = key->rect().center();
        QMouseEvent release(QEvent::MouseButtonRelease, at, key->surface()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        // Restarted only now, so finding the key and building the event are not counted.
        timer.restart();
        // sendEvent delivers synchronously: the handler has returned before the table is painted.
        QApplication::sendEvent(key->surface(), &release);
        renderAll(table, target);
        return ms(timer.nsecsElapsed());
    };
    // The order of the two clicks matters for comparing runs: the text sort starts from falling
    // seq, the number sort from the order by actor. With only 400 actor names, 100,000 rows hold
    // many equal text keys.
    const double resortText = clickHeader(QStringLiteral("actor"));
    const double resortNumber = clickHeader(QStringLiteral("time"));

    // One viewport painted after each scroll step, across the whole list.
    QImage frame(table->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    auto *bar = table->verticalScrollBar();
    std::vector<double> frames;
    const int steps = 300;
    for (int i = 0; i < steps; ++i) {
        // Spreads the steps evenly over the bar: step 0 gives 0 and step 299 gives exactly the
        // maximum. The product is formed in 64 bits so that a long list cannot overflow it.
        const int value = int(qint64(bar->maximum()) * i / (steps - 1));
        timer.restart();
        bar->setValue(value);
        QPainter p(&frame);
        table->viewport()->render(&p);
        // Ends painting before the clock is read, so that the frame is complete when it is timed.
        p.end();
        frames.push_back(ms(timer.nsecsElapsed()));
    }
    std::sort(frames.begin(), frames.end());
    delete table;
    // With 300 sorted frames these are index 150 for the median and index 285 for the 95th
    // percentile.
    return {firstShow, resortText, resortNumber, frames[frames.size() / 2], frames[frames.size() * 95 / 100]};
}

// Takes a copy, so the caller's order stays as it was. The list must not be empty; five values
// give index 2, the true middle.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The machine is shared: each figure is the median of five runs.
Figures measure(int count)
{
    std::vector<double> show, text, number, frame, worst;
    for (int run = 0; run < 5; ++run) {
        const Figures f = measureOnce(count);
        show.push_back(f.firstShow);
        text.push_back(f.resortText);
        number.push_back(f.resortNumber);
        frame.push_back(f.frameMedian);
        worst.push_back(f.frameWorst);
    }
    // Each median is taken on its own, so the fields of one result may come from different runs.
    return {median(show), median(text), median(number), median(frame), median(worst)};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    // The result is dropped; without this pass the first 1,000-row run would carry the one-time
    // setup costs.
    measureOnce(1000); // warm up fonts, glyph caches and icons

    const Figures small = measure(1000);
    const Figures large = measure(100000);
    // The field width stays set on the stream, so it returns to 0 before the line break, which
    // would otherwise be padded too. The longest label is exactly 34 characters.
    auto row = [&](const char *name, double a, double b) {
        out << qSetFieldWidth(34) << Qt::left << name << qSetFieldWidth(12) << Qt::right
            << QString::number(a, 'f', 2) << QString::number(b, 'f', 2) << qSetFieldWidth(0) << "\n";
    };
    out << qSetFieldWidth(34) << Qt::left << "VeltrinTable, audit rows (ms)" << qSetFieldWidth(12)
        << Qt::right << "1,000"
        << "100,000" << qSetFieldWidth(0) << "\n";
    row("first show (build, sort, paint)", small.firstShow, large.firstShow);
    row("re-sort by a text column + paint", small.resortText, large.resortText);
    row("re-sort by a number column + paint", small.resortNumber, large.resortNumber);
    row("viewport after a scroll, median", small.frameMedian, large.frameMedian);
    row("viewport after a scroll, 95th", small.frameWorst, large.frameWorst);

    // For example, 0.6 ms against 0.5 ms gives 1.2, within the limit of 1.5.
    const double growth = large.frameMedian / small.frameMedian;
    out << "per-frame growth 100,000 / 1,000 rows: " << QString::number(growth, 'f', 2) << "\n";
    // Repeats the conditions of the four figures below and alone decides the exit code, so a
    // changed limit must be changed in both places. The 95th percentile is printed but not judged.
    const bool ok = large.firstShow < 150 && large.resortText < 150 && large.resortNumber < 150 &&
                    large.frameMedian < 4 && growth <= 1.5;
    // Writes out the buffered table first, so that output sent to stdout by another stream cannot
    // land ahead of it.
    out.flush();
    bench::figure(QStringLiteral("kit: table of 100,000 rows, first show"), bench::ms(large.firstShow),
                  QStringLiteral("< 150 ms"), large.firstShow < 150);
    // Shows the slower of the two sorts, though both have to meet the limit.
    bench::figure(QStringLiteral("kit: table of 100,000 rows, re-sort (text / number)"),
                  bench::ms(std::max(large.resortText, large.resortNumber)), QStringLiteral("< 150 ms"),
                  large.resortText < 150 && large.resortNumber < 150);
    bench::figure(QStringLiteral("kit: table of 100,000 rows, frame after a scroll"),
                  bench::ms(large.frameMedian), QStringLiteral("< 4 ms"), large.frameMedian < 4);
    bench::figure(QStringLiteral("kit: frame growth, 100,000 / 1,000 rows"), bench::ratio(growth),
                  QStringLiteral("<= 1.5"), growth <= 1.5);
    return ok ? 0 : 1;
}
