/*
 * Drives VeltrinTable with props, mouse and key events, and checks the order, selection, column
 * widths, cell contents and accessible counts that result. Harness plays the screen around the
 * table: a selection reported through onSelect is stored and handed back in fresh props. For
 * sorting, fullSortIds works out the expected order independently of the table and shownIds reads
 * the actual one, while AsideTable and CountedNames count key reads to show which rows were read
 * and on which thread. Sorts of long lists finish through the event loop, so those tests wait for
 * the sorted signal before they compare the final order.
 */
#include <QAccessible>
#include <QToolTip>
#include <QtTest>

#include <atomic>
#include <numeric>

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinTable.h"
#include "tests/support/ManualClock.h"

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// The key serves twice in Harness: the column sorts by it and shows its text in the cell.
struct Item {
    QString id;
    VeltrinSortKey key;
};

// A screen around one table: it stores the selection it is told of and passes it back,
// unless it ignores selection (as the access matrix does).
class Harness {
public:
    explicit Harness(std::vector<Item> items, bool keepSelection = true, QString emptyText = {},
                     bool multiSelect = false)
        : items(std::move(items)), keepSelection(keepSelection), emptyText(std::move(emptyText)),
          multiSelect(multiSelect)
    {
        // The table is made in the body because props() reads the other members, which must all be
        // set by then.
        table = new VeltrinTable(props());
        // With a manual clock the time between two clicks is exactly what a test says, however
        // slowly the test runs.
        table->setClock(&clock);
        table->resize(400, 27 + 28 * 8);
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table));
    }
    // Deleting the table here, before the members go, matters: it holds a pointer to clock and
    // callbacks that use this object.
    ~Harness() { delete table; }

    // Builds props from the members as they are now. A later change to items or selected reaches
    // the table only when a test or the callback passes props() to setProps again.
    VeltrinTableProps<Item> props()
    {
        return {.columns = {{.id = "key",
                             .label = "Key",
                             .cell = [](const Item &i) { return VeltrinCell(veltrinSortText(i.key)); },
                             .sortKey = [](const Item &i) { return i.key; }}},
                .rows = items,
                .rowId = [](const Item &i) { return i.id; },
                .selected = selected,
                .onSelect =
                    [this](const QSet<QString> &ids) {
                        // The report is recorded even when the harness then ignores it, so tests
                        // can tell "not reported" from "reported and not kept".
                        selectCalls.append(ids);
                        if (keepSelection) {
                            selected = ids;
                            table->setProps(props());
                        }
                    },
                .onOpen = [this](const Item &i) { opened.append(i.id); },
                .initialSortColumn = "key",
                .initialAscending = true,
                .rowHeight = 28,
                .emptyText = emptyText,
                .multiSelect = multiSelect};
    }

    void click(const QString &id, Qt::KeyboardModifiers modifiers = {})
    {
        // Row keys exist for rows in view, found by an object name made from the row's id. A test
        // that clicks a row far down must first make the table tall enough to show it.
        auto *key = table->findChild<VeltrinTableKey *>(QStringLiteral("row-") + id);
        QVERIFY2(key, qPrintable(id));
        QTest::mouseClick(key->surface(), Qt::LeftButton, modifiers, key->rect().center());
    }

    std::vector<Item> items;
    bool keepSelection;
    QString emptyText;
    bool multiSelect;
    QSet<QString> selected;
    // One entry for each report, each holding the whole selection rather than what changed in it.
    QList<QSet<QString>> selectCalls;
    QStringList opened;
    ManualClock clock;
    VeltrinTable *table = nullptr;
};

// The id's number equals the sort key, a number and not a text, so r10 comes after r9 and a row's
// place can be read from its id.
std::vector<Item> numbered(int count)
{
    std::vector<Item> items;
    for (int i = 0; i < count; ++i)
        items.push_back({QStringLiteral("r%1").arg(i), qint64(i)});
    return items;
}

// A row for the tests of a changed list: equal rows are the same person.
struct Person {
    QString id;
    QString name;
    // Both fields count: "b:Bob" and "b:Zed" have the same id but are unequal, which is what sets
    // a renamed row apart from an unchanged one.
    bool operator==(const Person &) const = default;
};

// "id:name" entries to rows.
std::vector<Person> peopleOf(const QStringList &entries)
{
    std::vector<Person> people;
    // The name is everything after the first colon, so "a:10" gives id "a" and name "10", and a
    // name may itself hold a colon.
    for (const auto &entry : entries)
        people.push_back({entry.section(u':', 0, 0), entry.section(u':', 1)});
    return people;
}

// More rows than a table sorts on the UI thread; names repeat, so that equal keys must keep
// their rows' order, and differ in case.
std::vector<Person> manyPeople(const QString &prefix, int extra = 300)
{
    std::vector<Person> people;
    // The number in the name repeats after 1000 rows because 7919 shares no factor with 1000. Row
    // 0 is "N0", row 1 "n919", row 3 "N757"; row 1000 is "n0", equal to row 0 once case is
    // dropped. Such pairs show whether a sort keeps the rows' order among equals.
    for (int i = 0; i < VeltrinTable::sortAsideFrom + extra; ++i)
        people.push_back({prefix + QString::number(i), (i % 3 ? QStringLiteral("n") : QStringLiteral("N")) +
                                                           QString::number(i * 7919 % 1000)});
    return people;
}

// The rank column's number for a row.
qint64 rankOf(const Person &p)
{
    // Drops one leading letter and maps the number into 0 to 96: "r10" gives 310 % 97 = 19. Ranks
    // repeat after 97 rows, so this column has ties too. Ids need a prefix of exactly one letter
    // for it to work.
    return p.id.mid(1).toLongLong() * 31 % 97;
}

// The ids in the order a full stable sort by that column gives.
QStringList fullSortIds(const std::vector<Person> &people, const QString &column, bool ascending)
{
    // Sorts positions rather than rows, so the rows stay untouched and a tie falls back to the
    // place in the list given.
    std::vector<int> order(people.size());
    std::iota(order.begin(), order.end(), 0);
    const auto key = [&](int i) {
        return column == "rank" ? VeltrinSortKey(rankOf(people[size_t(i)]))
                                : VeltrinSortKey(people[size_t(i)].name);
    };
    // Descending turns the comparison round instead of reversing the finished order, so equal rows
    // keep their given order both ways. For a:Bob, x:bob, b:Cid descending gives b, a, x, where
    // reversing would give b, x, a. It uses the comparison function itself, whose rule is checked
    // by sortsByTheColumnRule.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = compareVeltrinSortKeys(key(a), key(b));
        return ascending ? c < 0 : c > 0;
    });
    QStringList ids;
    for (const int i : order)
        ids << people[size_t(i)].id;
    return ids;
}

// Goes through all rows by position, whether or not they are scrolled into view.
QStringList shownIds(const VeltrinTable &table)
{
    QStringList ids;
    for (int i = 0; i < table.rowCount(); ++i)
        ids << table.idAt(i);
    return ids;
}

// A table of people by name and rank whose keys may be read aside; counts the keys read on
// the UI thread.
struct AsideTable {
    // Stays at 0 when a long sort reads its keys on a worker, and reaches the number of rows when
    // a short one reads them at once.
    std::atomic<int> uiReads = 0;
    VeltrinTableProps<Person> props(std::vector<Person> rows)
    {
        // Wraps a key function in one that first checks which thread it runs on. The wrapper
        // captures this, so an AsideTable has to outlive the tables made from its props; the tests
        // declare it first for that reason.
        auto counted = [this](auto key) {
            return [this, key](const Person &p) {
                if (QThread::currentThread() == qApp->thread())
                    ++uiReads;
                return key(p);
            };
        };
        return {.columns = {{.id = "name",
                             .label = "Name",
                             .cell = [](const Person &p) { return VeltrinCell(p.name); },
                             .sortKey = counted([](const Person &p) { return VeltrinSortKey(p.name); })},
                            {.id = "rank",
                             .label = "Rank",
                             .cell = [](const Person &p) { return VeltrinCell(QString::number(rankOf(p))); },
                             .sortKey = counted([](const Person &p) { return VeltrinSortKey(rankOf(p)); })}},
                .rows = std::move(rows),
                .rowId = [](const Person &p) { return p.id; },
                .initialSortColumn = "name",
                .sortAside = true};
    }
};

// A name column that counts the keys it gives (on any thread) and remembers the row it
// last made a cell of.
struct CountedNames {
    // Atomic because the key function can run on the sorting worker while the test reads the count
    // on the UI thread.
    std::atomic<int> reads = 0;
    // Kept as an address, not a copy, so a test can ask whether the table reads the very row in
    // the caller's list or a duplicate of it.
    const Person *lastRead = nullptr;
    std::vector<VeltrinColumn<Person>> columns()
    {
        return {{.id = "name",
                 .label = "Name",
                 .cell =
                     [this](const Person &p) {
                         lastRead = &p;
                         return VeltrinCell(p.name);
                     },
                 .sortKey =
                     [this](const Person &p) {
                         ++reads;
                         return VeltrinSortKey(p.name);
                     }}};
    }
};

} // namespace

// QtTest pairs each test with the slot of the same name ending in _data and runs the test once per
// row named there. Tables and harnesses are made anew in each run, so no selection or sort carries
// over.
class KitTableTest : public QObject {
    Q_OBJECT

private slots:
    void sortsByTheColumnRule_data()
    {
        QTest::addColumn<QList<QVariant>>("keys");
        QTest::addColumn<QStringList>("ascending");

        // All are compared in lower case, one character at a time: "a" is a prefix of "a10", and
        // "a10" precedes "a9" because 1 comes before 9.
        QTest::newRow("code units after lower-casing, not natural order")
            << QList<QVariant>{"b", "A", "a10", "a9"} << QStringList{"A", "a10", "a9", "b"};
        QTest::newRow("numbers numerically")
            << QList<QVariant>{10, 9, 100, -1} << QStringList{"-1", "9", "10", "100"};
        // The number 10 is compared as the text "10": it comes before "1a" because 0 precedes a
        // letter, and "1a" comes before "9".
        QTest::newRow("a number and a text compare as texts")
            << QList<QVariant>{"9", 10, "1a"} << QStringList{"10", "1a", "9"};
        QTest::newRow("a prefix comes first")
            << QList<QVariant>{"abc", "ab", "ABD"} << QStringList{"ab", "abc", "ABD"};
    }

    void sortsByTheColumnRule()
    {
        QFETCH(QList<QVariant>, keys);
        QFETCH(QStringList, ascending);
        std::vector<Item> items;
        for (const auto &k : keys) {
            // Integers become number keys and the rest text keys, so one list can mix both kinds.
            const VeltrinSortKey key = k.typeId() == QMetaType::Int ? VeltrinSortKey(qint64(k.toInt()))
                                                                    : VeltrinSortKey(k.toString());
            // The key's text is also the id, which lets the shown ids be compared directly with
            // the expected texts. Keys within a case must therefore differ.
            items.push_back({veltrinSortText(key), key});
        }
        Harness h(items);
        QCOMPARE(h.table->visibleRowIds(), ascending);

        // The sorted column's label flips the direction; a second click returns to the first.
        auto *label = h.table->findChild<VeltrinTableKey *>("col-key");
        QVERIFY(label);
        QTest::mouseClick(label->surface(), Qt::LeftButton, {}, label->rect().center());
        QStringList descending = ascending;
        // Plain reversal is a fair expectation only because no two keys in a case are equal; ties
        // would keep their given order in both directions.
        std::reverse(descending.begin(), descending.end());
        QCOMPARE(h.table->visibleRowIds(), descending);
        QVERIFY(!h.table->isAscending());
        QTest::mouseClick(label->surface(), Qt::LeftButton, {}, label->rect().center());
        QCOMPARE(h.table->visibleRowIds(), ascending);
    }

    // A list changed in a few places: the shown order is the one a full sort gives, and
    // only the rows that changed have their keys read, unless the rows parted too far.
    void changedRowsArePlacedAmongTheKept_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<int>("keysRead");

        const QStringList four{"a:Ann", "b:Bob", "c:Cid", "d:Dan"};
        // The three unchanged rows keep their keys, and b alone is read again and goes last as
        // "Zed".
        QTest::newRow("a renamed row moves to its place")
            << four << QStringList{"a:Ann", "b:Zed", "c:Cid", "d:Dan"} << false
            << QStringList{"a", "c", "d", "b"} << 1;
        // x equals both b and c once case is dropped. It stands between them in the new rows, so
        // it must be shown between them too.
        QTest::newRow("an added row goes among equal names by its place in the rows")
            << QStringList{"a:Ann", "b:Bob", "c:bob"} << QStringList{"a:Ann", "b:Bob", "x:BOB", "c:bob"}
            << false << QStringList{"a", "b", "x", "c"} << 1;
        QTest::newRow("a row gone reads no key")
            << four << QStringList{"a:Ann", "b:Bob", "d:Dan"} << false << QStringList{"a", "b", "d"} << 0;
        // e is new and c now reads "Abe", which makes two keys to read. By name the order
        // downwards is Eve, Dan, Bob, Ann, Abe.
        QTest::newRow("descending, added and renamed")
            << four << QStringList{"e:Eve", "a:Ann", "b:Bob", "c:Abe", "d:Dan"} << true
            << QStringList{"e", "d", "b", "a", "c"} << 2;
        QTest::newRow("equal names descending keep their rows' order")
            << QStringList{"a:Bob", "b:Cid"} << QStringList{"a:Bob", "x:bob", "b:Cid"} << true
            << QStringList{"b", "a", "x"} << 1;
        // No id is shared with the old rows, so there is nothing to place among and each of the
        // four keys has to be read.
        QTest::newRow("new rows throughout are all read")
            << four << QStringList{"w:Wes", "x:Xia", "y:Yve", "z:Zoe"} << false
            << QStringList{"w", "x", "y", "z"} << 4;
        // These keys go round in a circle: 9 is before 10 as numbers, but 10 is before "1a" and
        // "1a" before "9" as texts. Placing b among the kept order c, a therefore cannot give a
        // dependable result. Sorting all three from their given order yields a, b, c, and just b's
        // key is read anew.
        QTest::newRow("a number beside texts is ordered again from the keys kept")
            << QStringList{"a:10", "b:Ann", "c:9"} << QStringList{"a:10", "b:1a", "c:9"} << false
            << QStringList{"a", "b", "c"} << 1;
    }

    void changedRowsArePlacedAmongTheKept()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(bool, descending);
        QFETCH(QStringList, order);
        QFETCH(int, keysRead);
        int reads = 0;
        auto props = [&](const QStringList &entries) {
            return VeltrinTableProps<Person>{
                .columns = {{.id = "name",
                             .label = "Name",
                             .cell = [](const Person &p) { return VeltrinCell(p.name); },
                             .sortKey =
                                 [&reads](const Person &p) {
                                     ++reads;
                                     bool number = false;
                                     // A name made wholly of digits becomes a number key, which is
                                     // how "9" and "10" compare as numbers in the last case.
                                     const qint64 n = p.name.toLongLong(&number);
                                     return number ? VeltrinSortKey(n) : VeltrinSortKey(p.name);
                                 }}},
                .rows = peopleOf(entries),
                .rowId = [](const Person &p) { return p.id; },
                .initialSortColumn = "name"};
        };
        VeltrinTable table(props(before));
        // Sorting by the column already sorted flips its direction, so one call turns the initial
        // ascending order into descending.
        if (descending)
            table.sortByColumn(0);
        QCOMPARE(table.isAscending(), !descending);
        // Drops the reads made by the first sort and the flip, leaving those caused by the new
        // rows.
        reads = 0;
        table.setProps(props(after));
        QStringList shown;
        for (int i = 0; i < table.rowCount(); ++i)
            shown << table.idAt(i);
        QCOMPARE(shown, order);
        QCOMPARE(reads, keysRead);
    }

    // A long sort reads its keys and orders on a worker thread: until it is done the rows
    // keep the order they had (a row in the place of another in that place, new rows last),
    // then the order is the one a full sort gives.
    void aLongSortRunsAsideAndEndsInTheFullOrder_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("another column") << "column";
        QTest::newRow("the direction flipped") << "direction";
        QTest::newRow("rows added among the kept") << "added";
        QTest::newRow("a row changed") << "changed";
        QTest::newRow("every row new") << "new";
    }

    void aLongSortRunsAsideAndEndsInTheFullOrder()
    {
        QFETCH(QString, change);
        AsideTable aside;
        const auto before = manyPeople("r");
        VeltrinTable table(aside.props(before));
        QVERIFY(table.sorting());
        // The sort began in the constructor, before this spy existed. That works because its end
        // is delivered through the event loop, which first runs inside wait below.
        QSignalSpy sorted(&table, &VeltrinTable::sorted);
        QVERIFY(sorted.wait(10000));
        QCOMPARE(shownIds(table), fullSortIds(before, "name", true));
        const QStringList orderBefore = shownIds(table);

        auto after = before;
        QString column = "name";
        bool ascending = true;
        // In the first two cases the rows stay as they are, so the old order is what must be seen
        // until the new one is ready.
        QStringList shownUntilSorted = orderBefore;
        if (change == "column") {
            // Another column starts ascending, whichever direction the last one had, so ascending
            // stays true here.
            table.sortByColumn(1);
            column = "rank";
        } else if (change == "direction") {
            table.sortByColumn(0);
            ascending = false;
        } else if (change == "added") {
            QStringList added;
            for (int i = 0; i < 40; ++i) {
                const Person person{QStringLiteral("a%1").arg(i), QStringLiteral("n%1").arg(i * 37 % 1000)};
                // The place for row i is 101 * i, ending at 3939 for i = 39. The list must hold at
                // least 3900 rows beforehand, so lowering sortAsideFrom far enough would make this
                // insert run past the end.
                after.insert(after.begin() + i * 100 + i, person);
                added << person.id;
            }
            // The new rows are spread through the given list, yet until the sort is done they are
            // expected together at the end.
            shownUntilSorted += added;
        } else if (change == "changed") {
            // The id is unchanged, so the row keeps its place until the sort ends. Then "zz" comes
            // after all the names that start with n.
            after[10].name = "zz";
        } else {
            after = manyPeople("s", 400);
            // With no id in common there is no earlier order to keep, so the rows stand as given
            // for the time being.
            shownUntilSorted.clear();
            for (const auto &p : after)
                shownUntilSorted << p.id;
        }
        // The column and direction cases have already started their sort through sortByColumn; the
        // others start it here by handing over new rows.
        if (after != before)
            table.setProps(aside.props(after));
        QVERIFY(table.sorting());
        // This must be compared before the event loop runs again, since the finished order could
        // replace the interim one there.
        QCOMPARE(shownIds(table), shownUntilSorted);
        QVERIFY(sorted.wait(10000));
        QCOMPARE(shownIds(table), fullSortIds(after, column, ascending));
        QCOMPARE(table.sortColumn(), column);
        // Covers the first sort and the one after the change. Even a single changed row has its
        // key read on the worker when the list is this long.
        QCOMPARE(aside.uiReads.load(), 0);
    }

    // Rows given while a sort runs aside end it: only the order of the last rows is shown.
    // A table that goes while its sort runs leaves nothing behind that reaches it.
    void aSortAsideGivesWayToNewerRows()
    {
        // Declared before the table so that the column functions, which use it, stay valid for a
        // worker still running after the table is gone.
        AsideTable aside;
        auto table = std::make_unique<VeltrinTable>(aside.props(manyPeople("r")));
        QSignalSpy sorted(table.get(), &VeltrinTable::sorted);
        const auto last = manyPeople("t", 700);
        // With the constructor's sort this makes three started in a row with no event loop in
        // between. Their sizes and id prefixes differ, so an order from either of the first two
        // could not pass for the last.
        table->setProps(aside.props(manyPeople("s", 500)));
        table->setProps(aside.props(last));
        QVERIFY(sorted.wait(10000));
        QCOMPARE(shownIds(*table), fullSortIds(last, "name", true));
        // Leaves time for a late result of a replaced sort to arrive; it must neither signal again
        // nor change the order.
        QTest::qWait(100);
        QCOMPARE(sorted.count(), 1);
        QCOMPARE(shownIds(*table), fullSortIds(last, "name", true));

        table->sortByColumn(1);
        QVERIFY(table->sorting());
        // Destroys the table in the middle of its sort. The wait that follows gives the worker
        // time to finish, so a result still aimed at the dead table would surface within this
        // test.
        table.reset();
        QTest::qWait(100);
    }

    // Rows in pages are read back in order across pages of every size, and a list knows
    // whether it is another grown from it: the same pages first, in order.
    void pagedRowsReadAcrossPages_data()
    {
        QTest::addColumn<QList<int>>("pages");
        QTest::newRow("one page") << QList<int>{7};
        QTest::newRow("pages of a listing") << QList<int>{200, 200, 200, 57};
        QTest::newRow("single rows and a long page") << QList<int>{1, 1, 1000, 1, 255, 256, 3};
        QTest::newRow("empty pages add nothing") << QList<int>{0, 5, 0, 300};
    }

    void pagedRowsReadAcrossPages()
    {
        QFETCH(QList<int>, pages);
        VeltrinRows<int> rows;
        // Holds a copy of the list after each page. Later pages must not show up in these copies,
        // which is what the size comparisons below depend on.
        std::vector<VeltrinRows<int>> grown;
        int next = 0;
        for (const int size : pages) {
            std::vector<int> page(static_cast<size_t>(size));
            // Numbers run on from page to page, so each value equals its index in the whole list
            // and a page boundary off by one shows at once.
            std::iota(page.begin(), page.end(), next);
            next += size;
            rows.append(std::move(page));
            grown.push_back(rows);
        }
        QCOMPARE(rows.size(), qsizetype(next));
        for (int i = 0; i < next; ++i)
            QCOMPARE(rows[i], i);
        int walked = 0;
        for (const int row : rows)
            QCOMPARE(row, walked++);
        QCOMPARE(walked, next);
        for (size_t i = 0; i < grown.size(); ++i) {
            // The full list starts with each of its earlier stages, an empty one included. The
            // reverse holds only for a stage of the same size, because a shorter list cannot start
            // with a longer one.
            QVERIFY(rows.startsWith(grown[i]));
            QCOMPARE(grown[i].startsWith(rows), grown[i].size() == rows.size());
        }
        // A copy grown apart from the list is not the list grown.
        auto apart = grown.front();
        apart.append({-1});
        QCOMPARE(rows.startsWith(apart), false);
        // Equal values are not enough: two lists made separately from {0} do not share a page, and
        // sharing is what startsWith goes by.
        QVERIFY(!VeltrinRows<int>(std::vector<int>{0}).startsWith(VeltrinRows<int>(std::vector<int>{0})));
    }

    // Pages added to the rows shown are placed among them without reading a key of the rows
    // before or copying them: the table reads the very rows it was given. The order ends as
    // a full sort of every row gives it, and the selection and the sort chosen stay.
    void appendedPagesKeepEarlierRowsSelectionAndSort_data()
    {
        QTest::addColumn<int>("firstPage");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<bool>("sorted");
        QTest::newRow("short, by name") << 40 << false << true;
        QTest::newRow("short, by name descending") << 40 << true << true;
        QTest::newRow("short, in the order given") << 40 << false << false;
        QTest::newRow("long, sorted aside") << VeltrinTable::sortAsideFrom + 100 << false << true;
        QTest::newRow("long, sorted aside descending") << VeltrinTable::sortAsideFrom + 100 << true << true;
    }

    void appendedPagesKeepEarlierRowsSelectionAndSort()
    {
        QFETCH(int, firstPage);
        QFETCH(bool, descending);
        QFETCH(bool, sorted);
        // Has to hold the longest first page, sortAsideFrom + 100, and the two added pages of 150
        // and 200; 600 extra leaves room for those 450.
        const auto all = manyPeople("r", 600);
        CountedNames names;
        QSet<QString> selected{"r3", "r17"};
        // Columns are built anew for each call but count into the same names object, so the total
        // runs through the whole test.
        auto props = [&](const VeltrinRows<Person> &rows) {
            return VeltrinTableProps<Person>{.columns = names.columns(),
                                             .pagedRows = rows,
                                             .rowId = [](const Person &p) { return p.id; },
                                             .selected = selected,
                                             .initialSortColumn = sorted ? QStringLiteral("name") : QString(),
                                             .multiSelect = true,
                                             .sortAside = true};
        };
        // Returns at once when no sort is running. Waiting on the signal in that case would run
        // into the timeout, as nothing would send it.
        const auto settle = [](VeltrinTable &table) {
            return !table.sorting() || QSignalSpy(&table, &VeltrinTable::sorted).wait(10000);
        };
        VeltrinRows<Person> rows(std::vector<Person>(all.begin(), all.begin() + firstPage));
        VeltrinTable table(props(rows));
        QVERIFY(settle(table));
        // The flip has to reuse the keys already read, since the count at the end allows a single
        // read for each row, flipped or not.
        if (descending)
            table.sortByColumn(0);
        QVERIFY(settle(table));
        const int firstIndex = int(shownIds(table).indexOf("r0"));
        // Asking for the text makes the column build the cell, which records the address of the
        // row it was given.
        table.cellText(firstIndex, 0);
        QCOMPARE(names.lastRead, &rows[0]);

        // Two pages, each placed before the next comes.
        size_t shown = size_t(firstPage);
        // From a first page of 40 the count goes to 190 and then 390.
        for (const size_t page : {size_t(150), size_t(200)}) {
            rows.append(std::vector<Person>(all.begin() + std::ptrdiff_t(shown),
                                            all.begin() + std::ptrdiff_t(shown + page)));
            shown += page;
            table.setProps(props(rows));
            // Checked before waiting: added rows count at once, even while their place is still
            // being worked out aside.
            QCOMPARE(table.rowCount(), int(shown));
            QVERIFY(settle(table));
        }
        const std::vector<Person> expected(all.begin(), all.begin() + std::ptrdiff_t(shown));
        QStringList inOrder;
        for (const auto &p : expected)
            inOrder << p.id;
        // Without a sort column the expected order is simply the given one, and no key may be read
        // at all.
        QCOMPARE(shownIds(table), sorted ? fullSortIds(expected, "name", !descending) : inOrder);
        QCOMPARE(table.sortColumn(), sorted ? QStringLiteral("name") : QString());
        QCOMPARE(table.isAscending(), !descending);
        // Each row's key was read once: the first page's when shown, each page's when added.
        QCOMPARE(names.reads.load(), sorted ? int(shown) : 0);
        const auto at = shownIds(table);
        for (const QString &id : {QStringLiteral("r3"), QStringLiteral("r17")})
            QVERIFY(table.isSelectedAt(int(at.indexOf(id))));
        QVERIFY(!table.isSelectedAt(int(at.indexOf("r4"))));
        // The earliest row is still the one first given.
        table.cellText(int(at.indexOf("r0")), 0);
        // Comparing addresses shows that two rounds of growth neither moved the first row nor made
        // the table copy it.
        QCOMPARE(names.lastRead, &rows[0]);
    }

    // A page added while nothing is placed aside reads the keys of its rows alone.
    void aPageReadsOnlyItsOwnKeys()
    {
        CountedNames names;
        auto props = [&](const VeltrinRows<Person> &rows) {
            return VeltrinTableProps<Person>{.columns = names.columns(),
                                             .pagedRows = rows,
                                             .rowId = [](const Person &p) { return p.id; },
                                             .initialSortColumn = "name"};
        };
        VeltrinRows<Person> rows(peopleOf({"a:Dan", "b:Ann", "c:Cid"}));
        VeltrinTable table(props(rows));
        QCOMPARE(names.reads.load(), 3);
        rows.append(peopleOf({"d:Bob", "e:Abe"}));
        table.setProps(props(rows));
        QCOMPARE(names.reads.load(), 5);
        // By name: Abe, Ann, Bob, Cid, Dan. The two new rows land first and third, among the three
        // already placed.
        QCOMPARE(shownIds(table), (QStringList{"e", "b", "d", "c", "a"}));
        // The same rows again (another selection, say) read nothing.
        table.setProps(props(rows));
        QCOMPARE(names.reads.load(), 5);
        // A list grown apart from the one shown is compared row by row, as any other rows are.
        VeltrinRows<Person> apart(peopleOf({"a:Dan", "b:Ann", "c:Cid"}));
        apart.append(peopleOf({"f:Bea"}));
        // The values of the first three rows match the shown ones but their pages are not shared.
        // Rows d and e must go, and Bea is placed between Ann and Cid.
        table.setProps(props(apart));
        QCOMPARE(shownIds(table), (QStringList{"b", "f", "c", "a"}));
    }

    // A short list is sorted at once, on the UI thread, even when it could be sorted aside.
    void aShortSortStaysOnTheUiThread()
    {
        AsideTable aside;
        auto rows = manyPeople("r");
        // Cut below the length from which sorting goes aside, with the same names and sortAside
        // still set, so length alone makes the difference.
        rows.resize(200);
        VeltrinTable table(aside.props(rows));
        QVERIFY(!table.sorting());
        QCOMPARE(shownIds(table), fullSortIds(rows, "name", true));
        QCOMPARE(aside.uiReads.load(), 200);
    }

    void keyboardMovesFromEveryStart_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("currentId"); // set by a click first; empty: none
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("hidden"); // rows filtered out after the click
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("expected"); // the single selected id; empty: key passed on

        QTest::newRow("down from nothing selects the first")
            << 5 << "" << QStringList{} << QStringList{} << int(Qt::Key_Down) << "r0";
        QTest::newRow("up from nothing also stops at the first")
            << 5 << "" << QStringList{} << QStringList{} << int(Qt::Key_Up) << "r0";
        QTest::newRow("up at the first stays")
            << 5 << "r0" << QStringList{} << QStringList{} << int(Qt::Key_Up) << "r0";
        QTest::newRow("down from the current")
            << 5 << "r2" << QStringList{} << QStringList{} << int(Qt::Key_Down) << "r3";
        QTest::newRow("down at the last stays")
            << 5 << "r4" << QStringList{} << QStringList{} << int(Qt::Key_Down) << "r4";
        QTest::newRow("home") << 5 << "r3" << QStringList{} << QStringList{} << int(Qt::Key_Home) << "r0";
        QTest::newRow("end") << 5 << "r1" << QStringList{} << QStringList{} << int(Qt::Key_End) << "r4";
        // A page is ten rows here whatever the height of the table: 3 + 10 = 13. Near an end the
        // target is held to the list, so 25 + 10 stops at 29 and 4 - 10 at 0.
        QTest::newRow("page down by ten")
            << 30 << "r3" << QStringList{} << QStringList{} << int(Qt::Key_PageDown) << "r13";
        QTest::newRow("page down near the end stops at the last")
            << 30 << "r25" << QStringList{} << QStringList{} << int(Qt::Key_PageDown) << "r29";
        QTest::newRow("page up near the top stops at the first")
            << 30 << "r4" << QStringList{} << QStringList{} << int(Qt::Key_PageUp) << "r0";
        // With nothing current the start counts as -1, just before the first row: -1 + 10 = 9. The
        // same start makes Down land on 0.
        QTest::newRow("page down from nothing")
            << 30 << "" << QStringList{} << QStringList{} << int(Qt::Key_PageDown) << "r9";
        // First means first in the shown order, r3, not the order in which the ids were given.
        QTest::newRow("no current: starts from the first selected")
            << 10 << "" << QStringList{"r6", "r3"} << QStringList{} << int(Qt::Key_Down) << "r4";
        QTest::newRow("current filtered out: starts from the selected still shown")
            << 10 << "r5" << QStringList{"r7"} << QStringList{"r5"} << int(Qt::Key_Down) << "r8";
        QTest::newRow("current and selection filtered out: starts before the first")
            << 10 << "r5" << QStringList{"r5"} << QStringList{"r5"} << int(Qt::Key_Down) << "r0";
        QTest::newRow("another key passes on")
            << 5 << "r2" << QStringList{} << QStringList{} << int(Qt::Key_A) << "";
    }

    void keyboardMovesFromEveryStart()
    {
        QFETCH(int, rows);
        QFETCH(QString, currentId);
        QFETCH(QStringList, selected);
        QFETCH(QStringList, hidden);
        QFETCH(int, key);
        QFETCH(QString, expected);

        Harness h(numbered(rows));
        // Tall enough to show all 30 rows of the longest case, because a click needs its row in
        // view.
        h.table->resize(400, 27 + 28 * 40);
        if (!currentId.isEmpty())
            h.click(currentId);
        // Replaces the selection the click made, so the current row and the selected rows can
        // differ, as the cases need.
        h.selected = QSet<QString>(selected.begin(), selected.end());
        std::erase_if(h.items, [&](const Item &i) { return hidden.contains(i.id); });
        h.table->setProps(h.props());
        // Forgets the click's own report, so that what is left comes from the key alone.
        h.selectCalls.clear();
        h.table->setFocus();

        // The event is built by hand and sent directly so that its accepted flag can be read
        // afterwards, which QTest::keyClick does not offer. An ignored key is free for a parent to
        // use.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(h.table, &press);
        if (expected.isEmpty()) {
            QVERIFY(!press.isAccepted());
            QVERIFY(h.selectCalls.isEmpty());
            return;
        }
        QVERIFY(press.isAccepted());
        // Exactly one report holding a single id is wanted, also where the key cannot move
        // further, such as Up at r0.
        QCOMPARE(h.selectCalls, (QList<QSet<QString>>{{expected}}));
        QCOMPARE(h.table->currentId(), std::optional<QString>(expected));
    }

    void keyboardScrollsTheRowIntoView()
    {
        Harness h(numbered(100));
        h.table->setFocus();
        QTest::keyClick(h.table, Qt::Key_End);
        QVERIFY(h.table->visibleRowIds().contains("r99"));
        // QRect's bottom() is the last pixel row inside, so adding 1 gives the edge: the last row
        // must end flush with the viewport.
        QCOMPARE(h.table->rowRect("r99").bottom() + 1, h.table->viewport()->height());
        QTest::keyClick(h.table, Qt::Key_Home);
        QCOMPARE(h.table->visibleRowIds().first(), QStringLiteral("r0"));
        QVERIFY(h.table->findChild<VeltrinTableKey *>("row-r0"));
        // Row keys are dropped when their row scrolls out of view, so the number of them does not
        // grow with the list.
        QVERIFY(!h.table->findChild<VeltrinTableKey *>("row-r99"));
    }

    void returnOpensOnlyACurrentRow()
    {
        Harness h(numbered(5));
        h.table->setFocus();
        QKeyEvent none(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(h.table, &none);
        QVERIFY(!none.isAccepted());
        QVERIFY(h.opened.isEmpty());

        // The access matrix passes no selection and ignores it, yet the keyboard still moves and opens.
        Harness matrix(numbered(5), false);
        matrix.table->setFocus();
        // The first Down makes r0 current and the second r1. No selection ever comes back from
        // this harness, so the table must keep the current row itself.
        QTest::keyClick(matrix.table, Qt::Key_Down);
        QTest::keyClick(matrix.table, Qt::Key_Down);
        QCOMPARE(matrix.table->currentId(), std::optional<QString>("r1"));
        QTest::keyClick(matrix.table, Qt::Key_Enter);
        QCOMPARE(matrix.opened, QStringList{"r1"});
    }

    void doubleClickTiming_data()
    {
        QTest::addColumn<QStringList>("rows");      // clicked in turn
        QTest::addColumn<QList<int>>("gapsMicros"); // time before each click after the first
        QTest::addColumn<QStringList>("opened");

        // The limit is 350000 microseconds and is itself excluded: one microsecond less opens the
        // row, the exact value does not.
        QTest::newRow("same row within the window")
            << QStringList{"r1", "r1"} << QList<int>{349999} << QStringList{"r1"};
        QTest::newRow("same row at the window")
            << QStringList{"r1", "r1"} << QList<int>{350000} << QStringList{};
        QTest::newRow("different rows") << QStringList{"r1", "r2"} << QList<int>{100000} << QStringList{};
        // The second click completes a pair and uses it up, so the third is a first click again
        // although it comes just 100000 microseconds later.
        QTest::newRow("a third quick click starts a new pair")
            << QStringList{"r1", "r1", "r1"} << QList<int>{100000, 100000} << QStringList{"r1"};
        QTest::newRow("four quick clicks are two pairs")
            << QStringList{"r1", "r1", "r1", "r1"} << QList<int>{100000, 100000, 100000}
            << QStringList{"r1", "r1"};
    }

    void doubleClickTiming()
    {
        QFETCH(QStringList, rows);
        QFETCH(QList<int>, gapsMicros);
        QFETCH(QStringList, opened);
        Harness h(numbered(5));
        for (int i = 0; i < rows.size(); ++i) {
            if (i > 0)
                h.clock.advance(std::chrono::microseconds(gapsMicros[i - 1]));
            h.click(rows[i]);
        }
        QCOMPARE(h.opened, opened);
        // The last row clicked ends up selected whether or not the click opened something.
        QCOMPARE(h.selected, QSet<QString>{rows.last()});
        QVERIFY(h.table->hasFocus());
    }

    void emptyTableShowsItsText()
    {
        // The viewport of an empty table is blank unless it has an empty text to show.
        auto inkOf = [](const QString &text) {
            Harness h({}, true, text);
            h.table->clearFocus(); // a focused table also shows its focus ring
            const QImage image = h.table->viewport()->grab().toImage();
            // The corner pixel serves as the background colour, and each pixel that differs counts
            // as ink. The text must therefore stay clear of the corner.
            const QRgb first = image.pixel(0, 0);
            int ink = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    ink += image.pixel(x, y) != first;
            return std::pair(ink, h.table->visibleRowIds());
        };
        const auto [blank, noRows] = inkOf(QString());
        const auto [written, stillNoRows] = inkOf(QStringLiteral("Nobody matches"));
        QCOMPARE(blank, 0);
        QVERIFY(written > 50);
        QVERIFY(noRows.isEmpty() && stillNoRows.isEmpty());

        Harness keys({}, true, QStringLiteral("Loading…"));
        keys.table->setFocus();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        // With no rows there is nowhere to move even though a text is shown, so the key is left
        // for others.
        QApplication::sendEvent(keys.table, &down);
        QVERIFY(!down.isAccepted());
    }

    // Shared columns take their share of what the fixed ones leave, but none falls below
    // its least width while the others can give way; a wide table changes nothing, and one
    // too narrow for the least widths shares as if there were none.
    void columnsKeepTheirLeastWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("expected");
        // Columns: flex 3 with at least 90, flex 2 with at least 100, fixed 100, flex 5.
        QTest::newRow("wide: shares as they are") << 1100 << QList<int>{300, 200, 100, 500};
        QTest::newRow("narrow: the short one keeps 100") << 600 << QList<int>{150, 100, 100, 250};
        // Of 300 left, b would get 60 and is held at 100. The remaining 200 over eight shares
        // would give a 75, so it is held at 90, and d takes the last 110.
        QTest::newRow("narrower: both keep theirs") << 400 << QList<int>{90, 100, 100, 110};
        // The least widths need 190 but only 170 is left, so they are set aside and the shares are
        // 17 each: 51, 34 and 85.
        QTest::newRow("too narrow: plain shares, nothing vanishes") << 270 << QList<int>{51, 34, 100, 85};
    }

    void columnsKeepTheirLeastWidth()
    {
        QFETCH(int, width);
        QFETCH(QList<int>, expected);
        auto text = [](const Item &i) { return VeltrinCell(veltrinSortText(i.key)); };
        VeltrinTable table(VeltrinTableProps<Item>{
            .columns = {{.id = "a", .label = "A", .cell = text, .flex = 3, .minWidth = 90},
                        {.id = "b", .label = "User name", .cell = text, .flex = 2, .minWidth = 100},
                        {.id = "c", .label = "C", .cell = text, .width = 100},
                        {.id = "d", .label = "D", .cell = text, .flex = 5}},
            .rows = numbered(1),
            .rowId = [](const Item &i) { return i.id; }});
        table.resize(width, 27 + 28 * 2);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QCOMPARE(table.viewport()->width(), width); // the cases are widths of the viewport
        QList<int> widths;
        for (int c = 0; c < table.columnCount(); ++c)
            widths << table.headerCellRect(c).width();
        QCOMPARE(widths, expected);
    }

    // The selection after each step of the test below (Command is Control to Qt). A Command
    // click, even one that takes a row out, moves the anchor a Shift range starts from.
    void multipleSelection_data()
    {
        QTest::addColumn<bool>("multiSelect");
        QTest::addColumn<QStringList>("after");
        // After r1 is taken out it is still the anchor, so Shift on r5 gives r1 to r5 and replaces
        // r3 alone. The later Shift steps stretch or shrink that same range from r1.
        QTest::newRow("a table that takes many")
            << true << QStringList{"r1",          "r1 r3", "r3", "r1 r2 r3 r4 r5", "r1 r2 r3 r4 r5 r6",
                                   "r1 r2 r3 r4", "all",   "r5"};
        QTest::newRow("a table of one keeps one")
            << false << QStringList{"r1", "r3", "r1", "r5", "r6", "r4", "r4", "r5"};
    }

    void multipleSelection()
    {
        QFETCH(bool, multiSelect);
        QFETCH(QStringList, after);
        Harness h(numbered(8), true, {}, multiSelect);
        auto *accessible = QAccessible::queryAccessibleInterface(h.table);
        // Checks the selection twice, as the screen was told it and as a screen reader counts it,
        // so the two cannot drift apart unnoticed.
        const auto expect = [&](int step) {
            const QStringList ids = after[step] == QLatin1String("all")
                                        ? QStringList{"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"}
                                        : after[step].split(QLatin1Char(' '));
            QCOMPARE(h.selected, QSet<QString>(ids.begin(), ids.end()));
            QCOMPARE(accessible->tableInterface()->selectedRowCount(), int(ids.size()));
        };
        h.click("r1");
        expect(0);
        h.click("r3", Qt::ControlModifier);
        expect(1);
        h.click("r1", Qt::ControlModifier);
        expect(2);
        h.click("r5", Qt::ShiftModifier);
        expect(3);
        QTest::keyClick(h.table, Qt::Key_Down, Qt::ShiftModifier);
        expect(4);
        // The moving end goes from r6 to r5, r4, r3 and back to r4 while the anchor stays, so the
        // range shrinks and grows again.
        QTest::keyClick(h.table, Qt::Key_Up, Qt::ShiftModifier);
        QTest::keyClick(h.table, Qt::Key_Up, Qt::ShiftModifier);
        QTest::keyClick(h.table, Qt::Key_Up, Qt::ShiftModifier);
        QTest::keyClick(h.table, Qt::Key_Down, Qt::ShiftModifier);
        expect(5);
        QTest::keyClick(h.table, Qt::Key_A, Qt::ControlModifier);
        expect(6);
        // Selecting all does not move the current row from r4, so a plain Down goes to r5 and
        // reduces the selection to it.
        QTest::keyClick(h.table, Qt::Key_Down);
        expect(7);
    }

    void marksAreReadDrawnAndTold()
    {
        const std::vector<Item> items{{QStringLiteral("plain"), qint64(1)},
                                      {QStringLiteral("marked"), qint64(2)}};
        VeltrinTable table(VeltrinTableProps<Item>{
            .columns = {{.id = "state",
                         .label = "State",
                         .cell =
                             [](const Item &i) {
                                 auto cell =
                                     VeltrinCell::badgeOf(QStringLiteral("Active"), VeltrinTone::success);
                                 // Only one of the two rows gets marks. The other has the same
                                 // badge and serves as the control for text, tooltip and drawing.
                                 if (i.id == QLatin1String("marked"))
                                     cell.marks = {
                                         {.glyph = VeltrinGlyph::lock, .name = QStringLiteral("Locked")},
                                         {.glyph = VeltrinGlyph::key, .name = QStringLiteral("No key")}};
                                 return cell;
                             },
                         .sortKey = [](const Item &i) { return i.key; }}},
            .rows = items,
            .rowId = [](const Item &i) { return i.id; },
            .initialSortColumn = "state",
            .initialAscending = true,
            .rowHeight = 28});
        table.resize(300, 27 + 28 * 3);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));

        QCOMPARE(table.cellText(0, 0), QStringLiteral("Active"));
        // Marks are drawn as glyphs, so their names are joined to the badge text; otherwise a
        // reader of the text would miss them.
        QCOMPARE(table.cellText(1, 0), QStringLiteral("Active, Locked, No key"));
        // With rows 28 high, y = 28 + 14 is the middle of the second row, the marked one, and y =
        // 14 is the middle of the plain one.
        QCOMPARE(table.tooltipAt(QPoint(100, 28 + 14)), QStringLiteral("Locked\nNo key"));
        QCOMPARE(table.tooltipAt(QPoint(100, 14)), QString());
        QHelpEvent help(QEvent::ToolTip, QPoint(100, 28 + 14),
                        table.viewport()->mapToGlobal(QPoint(100, 28 + 14)));
        QApplication::sendEvent(table.viewport(), &help);
        // Retries for a while, because the tooltip need not be up by the time the event has been
        // handled.
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Locked\nNo key"));

        // The marked row carries ink right of its badge where the plain row has none.
        table.clearFocus(); // a focused table also shows its focus ring
        const QImage image = table.viewport()->grab().toImage();
        const auto inkRightOfBadge = [&](int row) {
            const int y0 = row * 28;
            // The background is sampled in the row itself, near the right edge where no mark
            // reaches, so each row is measured against its own colour.
            const QRgb ground = image.pixel(image.width() - 12, y0 + 14);
            int ink = 0;
            // Scans the middle 16 of the row's 28 pixels, leaving out lines at its top and bottom.
            // It starts 2 pixels past the badge so that the badge's edge is not taken for a mark.
            for (int y = y0 + 6; y < y0 + 22; ++y)
                for (int x = VeltrinTable::cellPadding +
                             VeltrinBadge::sizeFor(QStringLiteral("Active")).width() + 2;
                     x < image.width() - 12; ++x)
                    ink += image.pixel(x, y) != ground;
            return ink;
        };
        QCOMPARE(inkRightOfBadge(0), 0);
        QVERIFY(inkRightOfBadge(1) > 20);
    }
};

QTEST_MAIN(KitTableTest)
#include "test_kit_table.moc"
