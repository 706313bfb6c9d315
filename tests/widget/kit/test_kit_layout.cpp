/*
 * Measures split views and the rows of a section on real widgets. The split tests show a view at a
 * given width, move its divider with mouse events and compare the widths before and after. Their
 * cases come from the `_data` slots, which Qt Test runs ahead of the slot of the same name. The
 * section test sets rows twice and uses guarded pointers to see which labels survived.
 */
#include <QtTest>

#include "kit/VeltrinSection.h"
#include "kit/VeltrinSplit.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>

using namespace quorvel;

namespace {

// Drags the divider by `dx` logical pixels, in one move.
void drag(Divider *divider, int dx)
{
    // Points are relative to the divider. The release repeats the point of the move, and the
    // expected widths count the distance once: 200 dragged by 40 ends at 240.
    const QPoint from = divider->rect().center();
    QTest::mousePress(divider, Qt::LeftButton, {}, from);
    QTest::mouseMove(divider, from + QPoint(dx, 0));
    QTest::mouseRelease(divider, Qt::LeftButton, {}, from + QPoint(dx, 0));
}

} // namespace

// Each case builds its own view, so a width dragged in one can't carry over to the next.
class KitLayoutTest : public QObject {
    Q_OBJECT

private slots:
    // The sidebar's width lies between 140 and the smaller of 360 and 0.35 of the window, and 140
    // wins when the two conflict. At 300 the cap would be 105, so it stays at 140; at 1029 it is
    // 360.15, just enough for 360. At 500 the 200 asked for is already cut to 175 before any drag.
    void splitViewClampsTheSidebar_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("dragBy");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");

        QTest::newRow("narrow: 0.35 W below 140, fixed at 140") << 300 << 80 << 140 << 140;
        QTest::newRow("middle: capped at 0.35 W") << 500 << 200 << 175 << 175;
        QTest::newRow("wide: drag stops at 360") << 1100 << 400 << 200 << 360;
        QTest::newRow("exactly 1029 reaches 360") << 1029 << 400 << 200 << 360;
        QTest::newRow("drag left stops at 140") << 1100 << -300 << 200 << 140;
        QTest::newRow("ordinary drag") << 1100 << 40 << 200 << 240;
    }

    void splitViewClampsTheSidebar()
    {
        QFETCH(int, window);
        QFETCH(int, dragBy);
        QFETCH(int, before);
        QFETCH(int, after);
        auto *sidebar = new QWidget;
        auto *content = new QWidget;
        VeltrinSplitView view(
            {.sidebar = sidebar, .content = content, .showSidebar = true, .sidebarWidth = 200});
        view.resize(window, 300);
        view.show();
        // The layout does its work when the view is shown; widths read before that would not be
        // the final ones.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(sidebar->width(), before);
        drag(view.divider(), dragBy);
        QCOMPARE(sidebar->width(), after);
        // Content starts where the divider ends and takes the rest, so the three parts fill the
        // window without gap or overlap.
        QCOMPARE(content->x(), after + SplitLayout::dividerWidth);
        QCOMPARE(content->width(), window - after - SplitLayout::dividerWidth);
    }

    void splitViewKeepsTheStoredWidthAcrossResizesAndHiding()
    {
        auto *sidebar = new QWidget;
        auto *content = new QWidget;
        VeltrinSplitView view(
            {.sidebar = sidebar, .content = content, .showSidebar = true, .sidebarWidth = 200});
        view.resize(1100, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        drag(view.divider(), 100);
        QCOMPARE(sidebar->width(), 300);
        view.resize(600, 300); // 0.35 × 600 = 210
        QCOMPARE(sidebar->width(), 210);
        // The narrow window limits only what is shown. The dragged width is kept, which is why 300
        // comes back at 1100.
        QCOMPARE(view.storedWidth(), 300);
        view.resize(1100, 300);
        QCOMPARE(sidebar->width(), 300);

        // `sidebarWidth` is still 200 in both calls, yet the sidebar must return at 300: giving
        // the old props again may not undo the user's drag.
        view.setProps({.sidebar = sidebar, .content = content, .showSidebar = false, .sidebarWidth = 200});
        QVERIFY(!sidebar->isVisible());
        // With the sidebar hidden the divider's strip goes to the content too, hence x = 0 and the
        // full width.
        QCOMPARE(content->geometry(), QRect(0, 0, 1100, 300));
        view.setProps({.sidebar = sidebar, .content = content, .showSidebar = true, .sidebarWidth = 200});
        QCOMPARE(sidebar->width(), 300);
    }

    // The detail's width lies between 320 and the smaller of 1200 and the window less 280. Below
    // 600 (320 + 280) the minimum wins: at 500 the cap would be 220, so it stays at 320. At 2000
    // the drag asks for 1520 and the window would allow 1720, so 1200 decides.
    void splitPaneClampsTheDetail_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("initial");
        QTest::addColumn<int>("dragBy"); // negative widens the detail
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");

        QTest::newRow("narrower than 600: fixed at the minimum") << 500 << 520 << -100 << 320 << 320;
        QTest::newRow("main gets nothing below 327") << 300 << 420 << 0 << 320 << 320;
        QTest::newRow("wide: capped at W - 280") << 900 << 520 << -200 << 520 << 620;
        QTest::newRow("very wide: capped at 1200") << 2000 << 520 << -1000 << 520 << 1200;
        QTest::newRow("drag right narrows to the minimum") << 1200 << 420 << 300 << 420 << 320;
    }

    void splitPaneClampsTheDetail()
    {
        QFETCH(int, window);
        QFETCH(int, initial);
        QFETCH(int, dragBy);
        QFETCH(int, before);
        QFETCH(int, after);
        auto *main = new QWidget;
        auto *detail = new QWidget;
        VeltrinSplitPane pane(
            {.main = main, .detail = detail, .detailWidth = initial, .minDetailWidth = 320});
        pane.resize(window, 300);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QCOMPARE(detail->width(), before);
        drag(pane.divider(), dragBy);
        QCOMPARE(detail->width(), after);
        // At a window of 300 the detail alone is wider than the window, so the remainder is
        // negative and the main part must have width 0.
        QCOMPARE(main->width(), std::max(0, window - after - SplitLayout::dividerWidth));
    }

    // Rows given again stay (in the order given) and those left out are deleted, wherever
    // they stood. "abcd" are four rows; the case gives the rows of the second setProps.
    void sectionKeepsTheRowsGivenAgain_data()
    {
        QTest::addColumn<QString>("after");
        QTest::newRow("one in the middle goes") << "acd";
        QTest::newRow("two in the middle go") << "ad";
        QTest::newRow("the first goes") << "bcd";
        QTest::newRow("the last goes") << "abc";
        QTest::newRow("reordered") << "dbca";
        QTest::newRow("all go but one") << "c";
    }

    void sectionKeepsTheRowsGivenAgain()
    {
        QFETCH(QString, after);
        VeltrinSection section;
        // A QPointer turns null when its label is deleted, so survival can be checked without
        // touching a dead widget.
        std::vector<QPointer<QLabel>> rows;
        for (const QChar name : QStringLiteral("abcd"))
            rows.emplace_back(new QLabel(QString(name)));
        section.setProps({.rows = {rows[0], rows[1], rows[2], rows[3]}});
        std::vector<QWidget *> given;
        // Letters become indexes by their distance from 'a': "dbca" gives rows 3, 1, 2 and 0.
        for (const QChar name : after)
            given.push_back(rows[size_t(name.unicode() - 'a')]);
        section.setProps({.rows = given});

        QString shown;
        auto *column = section.box()->layout();
        for (int i = 0; i < column->count(); ++i) {
            // Finds only labels beneath the item's widget, so each row must sit in a holder of its
            // own. Exactly one per holder also rules out an empty holder left behind by a deleted
            // row.
            const auto labels = column->itemAt(i)->widget()->findChildren<QLabel *>();
            QCOMPARE(labels.size(), 1);
            shown += labels.first()->text();
        }
        QCOMPARE(shown, after);
        // No event loop turn lies between setProps and this check, so the rows left out must be
        // deleted at once; deleteLater would leave them alive here. For "acd" only the pointer of
        // "b" may be null.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(bool(rows[size_t(i)]), after.contains(QChar('a' + i)));
    }
};

QTEST_MAIN(KitLayoutTest)
#include "test_kit_layout.moc"
