// The searchable picker: it starts with nothing chosen, lists the entries whose name or
// user name holds what was typed, is used with the keyboard alone, and reads as a named
// choice with a list of matches to a screen reader, at 10,000 entries as at four.
#include "kit/KitAccessible.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinPicker.h"
#include "kit/VeltrinTextField.h"
#include "tests/support/EventLoop.h"
#include "tests/support/KitWindow.h"

#include <QAccessible>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Order and spelling both count here. The tests compare shown titles with this order, "a" occurs
// in all four entries, and "ada" is found in Ada Lovelace and again inside Adams.
std::vector<VeltrinPickerEntry> fourPeople()
{
    return {{"u1", "Ada Lovelace", "ada.lovelace"},
            {"u2", "Alan Turing", "alan.turing"},
            {"u3", "Grace Hopper", "grace.hopper"},
            {"u4", "Linus Adams", "linus.adams"}};
}

std::vector<VeltrinPickerEntry> manyPeople(int count)
{
    std::vector<VeltrinPickerEntry> entries;
    for (int i = 0; i < count; ++i) {
        // Five digits padded with zeros: 42 becomes "00042", giving key "p00042" and user name
        // "person.00042". The fixed width lets a typed prefix stand for a known range, so
        // "person.01" covers 01000 to 01999.
        const QString n = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
        entries.push_back({"p" + n, "Person " + n, "person." + n});
    }
    return entries;
}

// A picker that behaves as a screen would have it: the chosen key comes back as its value.
struct PickerOnScreen {
    // The callback captures this, so the object has to stay where it was built; the tests make it
    // as a local and do not copy or move it.
    explicit PickerOnScreen(std::vector<VeltrinPickerEntry> entries)
    {
        props = {.entries = std::move(entries),
                 .value = {},
                 .onChanged =
                     [this](const QString &key) {
                         chosen.append(key);
                         // Storing the key and handing the props back closes the loop. Without it
                         // the picker would report a choice but never be given it as its value.
                         props.value = key;
                         picker->setProps(props);
                     },
                 .placeholder = "Search people",
                 .emptyText = "Nobody matches",
                 .noneChosen = "Nobody chosen yet.",
                 .width = 300};
        picker = new VeltrinPicker(props);
        // The layout puts the picker under window.home, whose child it becomes. That parent then
        // owns it, which is why nothing here deletes the raw pointer.
        auto *layout = new QVBoxLayout(window.home);
        layout->addWidget(picker);
        layout->addStretch(1);
        nameVeltrinControl(picker, QStringLiteral("Person"));
        picker->setFocus(Qt::TabFocusReason);
    }
    // Typing adds to what the editor already holds, so a second search needs the field cleared
    // first when its exact text matters.
    void type(const QString &text) { QTest::keyClicks(picker->field()->editor(), text); }
    void key(Qt::Key key) { QTest::keyClick(picker->field()->editor(), key); }
    QStringList shownTitles() const
    {
        QStringList titles;
        for (int i = 0; i < int(picker->matches().size()); ++i)
            titles << picker->match(i).title;
        return titles;
    }
    bool currentInView() const
    {
        auto *list = picker->list();
        // True only if the whole row lies inside the viewport; a row cut off at an edge counts as
        // out of view.
        return list->viewport()->geometry().contains(list->rowRect(picker->current()));
    }

    KitWindow window;
    VeltrinPickerProps props;
    VeltrinPicker *picker;
    // Each key reported, in order, so a choice reported twice would show as two entries.
    QStringList chosen;
};

QAccessibleInterface *iface(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

class KitPickerTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this after each test and each data row, when the test's own window is already
    // destroyed.
    void cleanup() { settle(); }

    void startsWithNothingChosen()
    {
        PickerOnScreen s(manyPeople(10000));
        QVERIFY(!s.picker->chosen());
        QCOMPARE(s.picker->current(), -1);
        QCOMPARE(int(s.picker->matches().size()), 10000);
        // The accessible value stays empty while the label carries the "Nobody chosen yet." text:
        // the placeholder sentence must not be read out as if it were a choice.
        QCOMPARE(iface(s.picker)->text(QAccessible::Value), QString());
        QVERIFY(s.picker->findChild<VeltrinLabel *>());
        QCOMPARE(s.picker->findChild<VeltrinLabel *>()->text(), QStringLiteral("Nobody chosen yet."));
        s.key(Qt::Key_Return); // nothing current: nothing is chosen
        QVERIFY(s.chosen.isEmpty());
    }

    void typingListsTheMatchesAtOnce_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("nothing typed")
            << "" << QStringList{"Ada Lovelace", "Alan Turing", "Grace Hopper", "Linus Adams"};
        QTest::newRow("part of names") << "ada" << QStringList{"Ada Lovelace", "Linus Adams"};
        QTest::newRow("any case") << "TUR" << QStringList{"Alan Turing"};
        // "e.h" can come only from "grace.hopper", since the name has a space where the user name
        // has a dot.
        QTest::newRow("part of a user name") << "e.h" << QStringList{"Grace Hopper"};
        QTest::newRow("spaces around") << "  hopper " << QStringList{"Grace Hopper"};
        QTest::newRow("nothing matches") << "zzz" << QStringList{};
    }
    void typingListsTheMatchesAtOnce()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        PickerOnScreen s(fourPeople());
        s.type(typed);
        QCOMPARE(s.shownTitles(), shown);
        // The first match becomes current once something is typed: "ada" gives 0. An empty search
        // lists all four but leaves -1, so Return cannot choose by accident, and "zzz" has no row
        // to be current.
        QCOMPARE(s.picker->current(), shown.isEmpty() || typed.isEmpty() ? -1 : 0);
        QCOMPARE(iface(s.picker->list())->childCount(), shown.size());
        QVERIFY(s.chosen.isEmpty()); // typing alone chooses nobody
    }

    // Keys only: type, move, choose; the choice shows, and a new search keeps it.
    void chosenWithTheKeyboardAlone()
    {
        PickerOnScreen s(fourPeople());
        s.type("a"); // every one of them
        QCOMPARE(s.picker->current(), 0);
        s.key(Qt::Key_Down);
        s.key(Qt::Key_Down);
        s.key(Qt::Key_Up);
        // From 0 the keys go to 1, 2 and back to 1, which is Alan Turing, key u2.
        QCOMPARE(s.picker->current(), 1);
        s.key(Qt::Key_Return);
        QCOMPARE(s.chosen, QStringList{"u2"});
        QCOMPARE(s.picker->chosen()->title, QStringLiteral("Alan Turing"));
        QCOMPARE(s.picker->findChild<VeltrinLabel *>()->text(), QStringLiteral("Alan Turing (alan.turing)"));
        QCOMPARE(iface(s.picker)->text(QAccessible::Value), QStringLiteral("Alan Turing (alan.turing)"));

        s.type("zzz");
        s.key(Qt::Key_Return); // nothing to choose
        // Return with no match must not report the earlier choice again, and that choice stays
        // although its row is no longer among the matches.
        QCOMPARE(s.chosen, QStringList{"u2"});
        QCOMPARE(s.picker->chosen()->key, QStringLiteral("u2"));
    }

    // At 10,000: a user name typed in full finds its one person; the page keys move by
    // what the list shows and keep the current row in view.
    void tenThousandCandidates()
    {
        PickerOnScreen s(manyPeople(10000));
        s.type("person.01");
        QCOMPARE(int(s.picker->matches().size()), 1000);
        s.key(Qt::Key_PageDown);
        s.key(Qt::Key_PageDown);
        // A page is one row less than the list shows, so one row of the old page stays as a
        // landmark. Typing set the current row to 0, hence 2 * page after two presses and page
        // after going back up.
        const int page = s.picker->props().rows - 1;
        QCOMPARE(s.picker->current(), 2 * page);
        QVERIFY(s.currentInView());
        QVERIFY(s.picker->list()->verticalScrollBar()->value() > 0);
        s.key(Qt::Key_PageUp);
        QCOMPARE(s.picker->current(), page);
        QVERIFY(s.currentInView());

        // Without clearing, the second search would be typed onto the end of "person.01" and find
        // nobody.
        s.picker->field()->controller()->clear();
        s.type("person.09876");
        QCOMPARE(s.shownTitles(), QStringList{"Person 09876"});
        s.key(Qt::Key_Return);
        QCOMPARE(s.chosen, QStringList{"p09876"});
    }

    void readsAsANamedChoiceWithAList()
    {
        PickerOnScreen s(fourPeople());
        auto *picker = iface(s.picker);
        QCOMPARE(picker->role(), QAccessible::ComboBox);
        QCOMPARE(picker->text(QAccessible::Name), QStringLiteral("Person"));
        auto *field = iface(s.picker->field()->editor());
        QCOMPARE(field->role(), QAccessible::EditableText);
        QCOMPARE(field->text(QAccessible::Name), QStringLiteral("Person"));

        auto *list = iface(s.picker->list());
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Person"));
        QCOMPARE(list->childCount(), 4);
        s.type("ada");
        QCOMPARE(list->childCount(), 2);
        auto *second = list->child(1);
        QCOMPARE(second->role(), QAccessible::ListItem);
        QCOMPARE(second->text(QAccessible::Name), QStringLiteral("Linus Adams (linus.adams)"));
        QCOMPARE(list->indexOfChild(second), 1);
        // Focused here marks the current match, while selected marks the chosen entry. Typing
        // moves the first without touching the second, so the two states are checked apart.
        QVERIFY(list->child(0)->state().focused); // the current match
        QVERIFY(!second->state().selected);
        second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(s.chosen, QStringList{"u4"});
        // Choosing leaves the search text and its two matches in place, so child 1 is still Linus
        // Adams; the child is asked for again to see its new state.
        QVERIFY(list->child(1)->state().selected);
        QCOMPARE(picker->text(QAccessible::Value), QStringLiteral("Linus Adams (linus.adams)"));
    }
};

QTEST_MAIN(KitPickerTest)
#include "test_kit_picker.moc"
