// Menus and selects with more options than the window holds: the menu fits the window and
// scrolls, the keys move through it with the focused row kept in view, and typing goes to
// the option that begins with what was typed.
#include "kit/KitTypeAhead.h"
#include "kit/VeltrinApp.h"
#include "kit/VeltrinMenu.h"
#include "kit/VeltrinSelect.h"
#include "tests/support/EventLoop.h"
#include "tests/support/KitWindow.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::test;

namespace {

QString personLabel(int i)
{
    return QStringLiteral("Person %1").arg(i, 5, 10, QLatin1Char('0'));
}

VeltrinOptions<int> manyOptions(int count)
{
    VeltrinOptions<int> options;
    for (int i = 0; i < count; ++i)
        options.emplace_back(i, personLabel(i));
    return options;
}

MenuRow *focusedRow()
{
    return qobject_cast<MenuRow *>(QApplication::focusWidget());
}

// Whether the whole row lies in the visible part of its menu.
bool inView(MenuPanel *panel, MenuRow *row)
{
    auto *viewport = panel->scrollArea()->viewport();
    return viewport->rect().contains(QRect(row->mapTo(viewport, QPoint()), row->size()));
}

} // namespace

class KitLongListsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { settle(); }

    // Key presses from the chosen option (5,000 of 10,000) and the row they end on.
    void longMenuScrollsWithTheFocus_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("ending"); // "page+" / "page-": one page down / up from the start
        QTest::newRow("opens on the chosen option") << QList<int>{} << personLabel(5000);
        QTest::newRow("End") << QList<int>{Qt::Key_End} << personLabel(9999);
        QTest::newRow("Home") << QList<int>{Qt::Key_Home} << personLabel(0);
        QTest::newRow("End then Down wraps") << QList<int>{Qt::Key_End, Qt::Key_Down} << personLabel(0);
        QTest::newRow("Page Down") << QList<int>{Qt::Key_PageDown} << QStringLiteral("page+");
        QTest::newRow("Page Up") << QList<int>{Qt::Key_PageUp} << QStringLiteral("page-");
        QTest::newRow("Page Up stops at the top")
            << QList<int>{Qt::Key_Home, Qt::Key_PageUp} << personLabel(0);
        QTest::newRow("Page Down stops at the end")
            << QList<int>{Qt::Key_End, Qt::Key_Up, Qt::Key_PageDown} << personLabel(9999);
    }
    void longMenuScrollsWithTheFocus()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, ending);
        KitWindow w;
        auto *select = new VeltrinSelect(VeltrinSelectProps<int>{.options = manyOptions(10000),
                                                                 .value = 5000,
                                                                 .onChanged = {},
                                                                 .placeholder = "Choose",
                                                                 .width = 200});
        auto *layout = new QVBoxLayout(w.home);
        layout->addWidget(select);
        layout->addStretch(1);
        QTest::qWait(0);
        select->setFocus(Qt::TabFocusReason);
        QTest::keyClick(select, Qt::Key_Space);
        QTRY_VERIFY(focusedRow());
        auto *panel = w.nav()->findChild<MenuPanel *>();
        QVERIFY(panel);

        // The menu stays inside the window, 4 from its edges, and scrolls instead.
        const QRect area = w.nav()->rect().adjusted(MenuLayout::edge, MenuLayout::edge, -MenuLayout::edge,
                                                    -MenuLayout::edge);
        QVERIFY2(area.contains(panel->geometry()), qPrintable(QStringLiteral("panel %1,%2 %3x%4")
                                                                  .arg(panel->x())
                                                                  .arg(panel->y())
                                                                  .arg(panel->width())
                                                                  .arg(panel->height())));
        QVERIFY(panel->scrollArea()->verticalScrollBar()->isVisible());

        for (int key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        const int page = panel->rowsPerPage();
        QVERIFY(page > 5);
        const QString expected = ending == "page+"   ? personLabel(5000 + page)
                                 : ending == "page-" ? personLabel(5000 - page)
                                                     : ending;
        QVERIFY(focusedRow());
        QCOMPARE(focusedRow()->item().label, expected);
        QVERIFY(inView(panel, focusedRow()));
    }

    // Letters typed into an open menu, and the option focused after them.
    void menuTakesTypeAhead_data()
    {
        QTest::addColumn<QStringList>("typed"); // "-": a pause longer than type-ahead keeps
        QTest::addColumn<QString>("focused");
        QTest::newRow("an initial") << QStringList{"g"} << "Gamma";
        QTest::newRow("a capital initial") << QStringList{"G"} << "Gamma";
        QTest::newRow("a prefix") << QStringList{"g", "e"} << "Gemma";
        QTest::newRow("the initial again moves on") << QStringList{"g", "g"} << "Gemma";
        QTest::newRow("and round") << QStringList{"g", "g", "g"} << "Gamma";
        QTest::newRow("no match stays") << QStringList{"x"} << "Alpha";
        QTest::newRow("a pause starts again") << QStringList{"g", "-", "d"} << "Delta";
        QTest::newRow("a space inside a prefix") << QStringList{"delta w"} << "Delta wing";
    }
    void menuTakesTypeAhead()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, focused);
        KitWindow w;
        std::vector<VeltrinMenuItem> items;
        for (const char *label : {"Alpha", "Beta", "Gamma", "Gemma", "Delta", "Delta wing"})
            items.push_back({.label = QString::fromLatin1(label), .onSelected = {}, .icon = {}});
        showVeltrinMenu(w.home, std::move(items), QPoint(10, 10), 120);
        QTRY_VERIFY(focusedRow());
        for (const auto &text : typed) {
            if (text == "-")
                QTest::qWait(KitTypeAhead::pauseMs + 100);
            else
                QTest::keyClicks(QApplication::focusWidget(), text);
        }
        QVERIFY(w.nav()->topOverlay()); // typing never chooses
        QVERIFY(focusedRow());
        QCOMPARE(focusedRow()->item().label, focused);
    }

    // A closed select chooses what is typed, at 10,000 options too.
    void closedSelectChoosesWhatIsTyped()
    {
        std::optional<int> chosen;
        auto options = manyOptions(10000);
        options.emplace_back(10000, QStringLiteral("Zoe"));
        options.emplace_back(10001, QStringLiteral("Zoe Laurent"));
        auto *select =
            new VeltrinSelect(VeltrinSelectProps<int>{.options = std::move(options),
                                                      .value = {},
                                                      .onChanged = [&](const int &v) { chosen = v; },
                                                      .placeholder = "Choose"});
        KitWindow w;
        auto *layout = new QVBoxLayout(w.home);
        layout->addWidget(select);
        select->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(select, "zo");
        QCOMPARE(chosen, 10000);
        // After a pause, a new name; the space goes on with it and opens nothing.
        QTest::qWait(KitTypeAhead::pauseMs + 100);
        QTest::keyClicks(select, "zoe l");
        QCOMPARE(chosen, 10001);
        QVERIFY(!w.nav()->topOverlay());
    }
};

QTEST_MAIN(KitLongListsTest)
#include "test_kit_long_lists.moc"
