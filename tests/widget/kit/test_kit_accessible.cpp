// The kit as a screen reader and automation see it: roles, names, states and actions,
// the table's rows and cells, sheets and alerts, and text set through the accessibility interface.
#include "kit/KitAccessible.h"
#include "kit/VeltrinApp.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinCheckbox.h"
#include "kit/VeltrinDialog.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinSegmented.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinSidebar.h"
#include "kit/VeltrinTable.h"
#include "kit/VeltrinTextField.h"
#include "kit/gallery/Gallery.h"
#include "tests/support/AccessibleWalk.h"
#include "tests/support/EventLoop.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// The interface belongs to Qt's accessibility cache: callers must not delete it, and it is valid
// only while its object lives. Asking again for the same object gives the same interface.
QAccessibleInterface *iface(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// The table's row data. The id is what selections are made of, while the name and age supply the
// cells and the sort keys.
struct Row {
    QString id;
    QString name;
    int age;
};

// A control that no list of class names knows: it answers for itself.
class Gauge : public QWidget, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    // Sets its role and name here, outside the kit, so controlsBringTheirOwnInterface() can tell
    // that this very interface was used.
    QAccessibleInterface *createAccessible() override
    {
        return new QAccessibleWidget(this, QAccessible::ProgressBar, QStringLiteral("Quota"));
    }
};

} // namespace

// Most tests build a control, take its interface once and keep that pointer while setProps()
// changes the control. The interface therefore has to read the control's present state on each
// question rather than a copy from its creation.
class KitAccessibleTest : public QObject {
    Q_OBJECT

private slots:
    // An overlay still open when its window goes ends its wait on a later turn of the
    // event loop: let that turn come, so that no test leaves a coroutine suspended.
    void cleanup() { quorvel::test::settle(); }
    void galleryIsAnnounced()
    {
        std::unique_ptr<VeltrinApp> gallery(makeGallery());
        gallery->resize(1100, 800);
        gallery->show();
        QVERIFY(QTest::qWaitForWindowExposed(gallery.get()));
        const auto walk = walkAccessible(gallery.get());
        qInfo("gallery: %d of %d interactive objects have a role and a name", walk.announced,
              walk.interactive);
        // Without this a walk that found nothing would pass, since it would have nothing
        // unannounced to report either.
        QVERIFY(walk.interactive > 0);
        // The failure message lists the unannounced objects, one to a line.
        QVERIFY2(walk.unannounced.isEmpty(), qPrintable(walk.unannounced.join(QStringLiteral("\n"))));
    }

    void buttonsAndCheckboxes()
    {
        int presses = 0;
        VeltrinButton save({.label = "Save", .onPressed = [&] { ++presses; }});
        auto *b = iface(&save);
        QCOMPARE(b->role(), QAccessible::Button);
        QCOMPARE(b->text(QAccessible::Name), QStringLiteral("Save"));
        QVERIFY(b->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // The action has to run onPressed before it returns, as the count is checked at once with
        // no turn of the event loop between.
        b->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(presses, 1);

        // The props are replaced as a whole, so the callback is given again. The count staying at
        // 1 below then shows that being busy blocks the press, not that a callback is missing.
        save.setProps({.label = "Save", .onPressed = [&] { ++presses; }, .busy = true});
        QVERIFY(b->state().busy);
        QVERIFY(b->state().disabled);
        b->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(presses, 1);

        // With no label to read, the name has to come from the glyph: plus reads as "Add". As
        // `expanded` is left unset, the button does not claim to be expandable.
        VeltrinButton add({.icon = VeltrinGlyph::plus, .onPressed = [] {}});
        QCOMPARE(iface(&add)->text(QAccessible::Name), QStringLiteral("Add"));
        QVERIFY(!iface(&add)->state().expandable);

        // A button that shows a part beside it says whether the part shows.
        VeltrinButton more({.label = "Show context", .onPressed = [] {}, .expanded = false});
        // False is not the same as unset. It makes the button expandable and collapsed, where the
        // button above, with no value, is neither.
        auto *m = iface(&more);
        QVERIFY(m->state().expandable);
        QVERIFY(!m->state().expanded);
        QVERIFY(m->state().collapsed);
        // The same interface has to report the new state. Both flags are checked because they are
        // separate bits, and one could be left over from before.
        more.setProps({.label = "Hide context", .onPressed = [] {}, .expanded = true});
        QVERIFY(m->state().expanded);
        QVERIFY(!m->state().collapsed);

        bool value = false;
        VeltrinCheckbox box({.value = true, .onChanged = [&](bool v) { value = v; }, .label = "Notify"});
        auto *c = iface(&box);
        QCOMPARE(c->role(), QAccessible::CheckBox);
        QCOMPARE(c->text(QAccessible::Name), QStringLiteral("Notify"));
        QVERIFY(c->state().checked);
        c->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(value, false);
    }

    // A field takes its name and description from its form row, or its placeholder without one;
    // a password field reads as one.
    void textFieldsAreNamedByTheirRow()
    {
        QWidget form;
        auto *column = new QVBoxLayout(&form);
        auto *user = new VeltrinTextField;
        auto *password = new VeltrinTextField({.obscure = true});
        auto *bare = new VeltrinTextField({.placeholder = "Search people"});
        column->addWidget(
            new VeltrinFormRow({.label = "User name", .field = user, .help = "As given to you."}));
        column->addWidget(new VeltrinFormRow({.label = "Password", .field = password}));
        column->addWidget(bare);
        form.show();

        // The questions go to the inner editor, not to the field around it, because the editor is
        // what takes the typing and the focus. The row's label and help have to be carried inward
        // to it.
        auto *u = iface(user->editor());
        QCOMPARE(u->role(), QAccessible::EditableText);
        QCOMPARE(u->text(QAccessible::Name), QStringLiteral("User name"));
        QCOMPARE(u->text(QAccessible::Description), QStringLiteral("As given to you."));
        auto *p = iface(password->editor());
        QCOMPARE(p->text(QAccessible::Name), QStringLiteral("Password"));
        QVERIFY(p->state().passwordEdit);
        // This field stands in the layout without a form row, so the placeholder is all it has for
        // a name.
        QCOMPARE(iface(bare->editor())->text(QAccessible::Name), QStringLiteral("Search people"));
        // The frame around the editor is not a second stop for the keyboard.
        QVERIFY(!(user->focusPolicy() & Qt::TabFocus));
    }

    // Text that reaches the editor by any path reaches the controller, exactly once.
    void textSetThroughAccessibilityReachesTheController_data()
    {
        QTest::addColumn<bool>("obscure");
        QTest::addColumn<bool>("replace"); // through the editable text interface, else the value
        QTest::newRow("plain, editable text") << false << true;
        QTest::newRow("plain, value") << false << false;
        QTest::newRow("password, editable text") << true << true;
    }

    void textSetThroughAccessibilityReachesTheController()
    {
        QFETCH(bool, obscure);
        QFETCH(bool, replace);
        // Declared before the field, so it is destroyed after it and the field's pointer to it
        // stays valid throughout.
        VeltrinTextController controller(QStringLiteral("old"));
        int changes = 0;
        QStringList reported;
        // Two counts are kept: `changes` for each signal of the controller and `reported` for each
        // call of onChanged. Together they show an edit that is passed on twice and one that
        // reaches only one side.
        connect(&controller, &VeltrinTextController::changed, this, [&] { ++changes; });
        VeltrinTextField field({.controller = &controller,
                                .obscure = obscure,
                                .onChanged = [&](const QString &text) { reported << text; }});
        field.show();
        auto *editor = iface(field.editor());
        QVERIFY(editor);
        if (replace) {
            QVERIFY(editor->editableTextInterface());
            // The end offset is exclusive, so 0 to 3 covers the whole of "old". Removing and
            // inserting have to arrive as one change, not two.
            editor->editableTextInterface()->replaceText(0, 3, QStringLiteral("admin"));
        } else {
            editor->setText(QAccessible::Value, QStringLiteral("admin"));
        }
        QCOMPARE(controller.text(), QStringLiteral("admin"));
        QCOMPARE(changes, 1);
        QCOMPARE(reported, QStringList{QStringLiteral("admin")});

        // The screen's own change shows in the editor without coming back as an edit.
        controller.setText(QStringLiteral("again"));
        // The controller signals its own change, so `changes` goes to 2, while `reported` stays at
        // 1. If onChanged ran here too, a screen that sets text in answer to an edit would be
        // called back by its own change.
        QCOMPARE(qobject_cast<QLineEdit *>(field.editor())->text(), QStringLiteral("again"));
        QCOMPARE(changes, 2);
        QCOMPARE(reported.size(), 1);
    }

    void choicesShowTheirValueAndOptions()
    {
        std::optional<int> chosen;
        VeltrinSelect select(VeltrinSelectProps<int>{.options = {{1, "Never"}, {2, "30 days"}},
                                                     .value = 2,
                                                     .onChanged = [&](const int &v) { chosen = v; },
                                                     .placeholder = "Expiry"});
        auto *s = iface(&select);
        QCOMPARE(s->role(), QAccessible::ComboBox);
        // The placeholder names the control even while an option is chosen; the chosen option's
        // label is the value. A reader can so say both what is being chosen and what it is now.
        QCOMPARE(s->text(QAccessible::Name), QStringLiteral("Expiry"));
        QCOMPARE(s->text(QAccessible::Value), QStringLiteral("30 days"));
        // The options are children although the list was never opened, in the order they were
        // given.
        QCOMPARE(s->childCount(), 2);
        QCOMPARE(s->child(0)->text(QAccessible::Name), QStringLiteral("Never"));
        QVERIFY(s->child(1)->state().selected);
        // onChanged gets the option's value and not its position: the child at index 0 is "Never",
        // whose value is 1.
        s->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(chosen, 1);

        VeltrinSegmented segmented(VeltrinSegmentedProps<int>{
            .options = {{0, "All"}, {1, "Active"}}, .value = 1, .onChanged = [&](const int &v) {
                chosen = v;
            }});
        auto *g = iface(&segmented);
        QCOMPARE(g->role(), QAccessible::PageTabList);
        // The group itself takes the focus, and its segments are read as the tabs of a tab list.
        QVERIFY(g->state().focusable);
        QCOMPARE(g->childCount(), 2);
        QCOMPARE(g->child(1)->role(), QAccessible::PageTab);
        // Selection follows the value: 1 belongs to "Active", which is the second child.
        QVERIFY(g->child(1)->state().selected);
        QVERIFY(!g->child(0)->state().selected);
        // `chosen` still holds 1 from the select above, so the 0 below can only come from this
        // press.
        g->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(chosen, 0);
    }

    void sidebarRowsCarrySelectionAndCount()
    {
        QString selected;
        // Each item is an id, a label, a glyph and a count. People has no count, and approvals has
        // "7".
        VeltrinSidebar sidebar({.items = {{"people", "People", VeltrinGlyph::people, {}},
                                          {"approvals", "Approvals", VeltrinGlyph::approvals, "7"}},
                                .selectedId = "people",
                                .onSelect = [&](const QString &id) { selected = id; }});
        // rows() follows the order of the items, so index 0 is people and index 1 is approvals.
        auto *people = iface(sidebar.rows().at(0));
        auto *approvals = iface(sidebar.rows().at(1));
        QCOMPARE(people->text(QAccessible::Name), QStringLiteral("People"));
        QVERIFY(people->state().selected);
        QVERIFY(people->state().focusable);
        QVERIFY(!approvals->state().selected);
        QCOMPARE(approvals->text(QAccessible::Name), QStringLiteral("Approvals"));
        // The count is read as the description, which keeps the name at "Approvals" whatever the
        // number is.
        QCOMPARE(approvals->text(QAccessible::Description), QStringLiteral("7"));
        // The callback gets the id "approvals", not the label "Approvals".
        approvals->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(selected, QStringLiteral("approvals"));
    }

    // The table interface counts every row, not only those painted, and reads cells in
    // the order shown.
    void tableExposesRowsColumnsAndCells()
    {
        std::vector<Row> rows;
        // The numbers are padded to three digits so that sorting by text is also sorting by
        // number: unpadded, "Person 10" would come before "Person 2". The age is i % 7, so person
        // 0 has age 0.
        for (int i = 0; i < 200; ++i)
            rows.push_back(
                {QString::number(i), QStringLiteral("Person %1").arg(i, 3, 10, QLatin1Char('0')), i % 7});
        QSet<QString> selected;
        // Starting in descending order makes the shown order the reverse of the data: row r shows
        // person 199 - r. A mix-up between a position on screen and an index into `rows` then
        // fails the checks below.
        VeltrinTable table(VeltrinTableProps<Row>{
            .columns = {{.id = "name",
                         .label = "Name",
                         .cell = [](const Row &r) { return VeltrinCell(r.name); },
                         .sortKey = [](const Row &r) { return VeltrinSortKey(r.name); }},
                        {.id = "age",
                         .label = "Age",
                         .cell =
                             [](const Row &r) {
                                 // A badge in place of plain text, to check that a cell of this
                                 // kind is read by its words too.
                                 return VeltrinCell::badgeOf(QString::number(r.age), VeltrinTone::neutral);
                             },
                         .sortKey = [](const Row &r) { return VeltrinSortKey(qint64(r.age)); }}},
            .rows = rows,
            .rowId = [](const Row &r) { return r.id; },
            .onSelect = [&](const QSet<QString> &ids) { selected = ids; },
            .initialSortColumn = "name",
            .initialAscending = false});
        // Small enough that only a few of the 200 rows are in view, which the checks on rows out
        // of view depend on.
        table.resize(400, 300);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));

        auto *t = iface(&table);
        QCOMPARE(t->role(), QAccessible::Table);
        auto *ti = t->tableInterface();
        QVERIFY(ti);
        QCOMPARE(ti->rowCount(), 200);
        QCOMPARE(ti->columnCount(), 2);
        QCOMPARE(t->child(0)->role(), QAccessible::ColumnHeader);
        QCOMPARE(t->child(1)->text(QAccessible::Name), QStringLiteral("Age"));
        // Sorted descending by name: the first row is the last person.
        QCOMPARE(ti->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("Person 199"));
        // The last row shown is person 0, whose age is 0 % 7 = 0. It is far below the view, so a
        // cell has to be readable without being painted.
        QCOMPARE(ti->cellAt(199, 1)->text(QAccessible::Name), QStringLiteral("0"));
        // A cell leads back to its column's header, which is how a reader can say the column
        // together with the value.
        QCOMPARE(
            ti->cellAt(0, 0)->tableCellInterface()->columnHeaderCells().value(0)->text(QAccessible::Name),
            QStringLiteral("Name"));
        // Children: the headers and the cells of the rows in view.
        const int visibleRows = table.visibleRowIds().size();
        QVERIFY(visibleRows > 0 && visibleRows < 20);
        // Two columns, times the header row and the rows in view: 9 visible rows would make 2 * (1
        // + 9) = 20 children.
        QCOMPARE(t->childCount(), 2 * (1 + visibleRows));
        // Children 0 and 1 are the headers, so 2 is the first row's name and 3 its age. Going from
        // index to child and back has to give the same index.
        QCOMPARE(t->child(2)->text(QAccessible::Name), QStringLiteral("Person 199"));
        QCOMPARE(t->indexOfChild(t->child(3)), 3);

        // The row is counted in the order shown: row 5 in descending order is person 199 - 5 =
        // 194, and its id is what onSelect reports.
        QVERIFY(ti->selectRow(5));
        QCOMPARE(selected, QSet<QString>{QStringLiteral("194")});
        // The test plays the table's owner here and hands the reported selection back as a prop.
        // The new props name no sort column, yet id 194 is still expected at row 5, so the
        // descending order has to survive a change of props.
        table.setProps(VeltrinTableProps<Row>{
            .columns = {{.id = "name",
                         .label = "Name",
                         .cell = [](const Row &r) { return VeltrinCell(r.name); },
                         .sortKey = [](const Row &r) { return VeltrinSortKey(r.name); }}},
            .rows = rows,
            .rowId = [](const Row &r) { return r.id; },
            .selected = selected});
        QCOMPARE(ti->selectedRows(), QList<int>{5});
        QVERIFY(ti->cellAt(5, 0)->state().selected);
        // A header's press sorts by its column.
        t->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The table was already sorted by this column, descending, so the press turns the order
        // round and person 0 comes first.
        QCOMPARE(ti->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("Person 000"));
        // Row 0 is not selected, and these props have neither onSelect nor multiSelect. The answer
        // has to be false rather than a change that nobody hears of.
        QVERIFY(!ti->unselectRow(0));

        // A table of several selected rows adds a row to them and takes one out.
        const auto choosing = [&](const QSet<QString> &chosen) {
            // Builds the same table around a given selection, so that each step can hand back what
            // the one before reported.
            return VeltrinTableProps<Row>{
                .columns = {{.id = "name",
                             .label = "Name",
                             .cell = [](const Row &r) { return VeltrinCell(r.name); },
                             .sortKey = [](const Row &r) { return VeltrinSortKey(r.name); }}},
                .rows = rows,
                .rowId = [](const Row &r) { return r.id; },
                .selected = chosen,
                .onSelect = [&](const QSet<QString> &ids) { selected = ids; },
                .multiSelect = true};
        };
        // The order is ascending since the header's press, so from here on a row's number and its
        // id are the same.
        table.setProps(choosing({QStringLiteral("0")}));
        QVERIFY(ti->selectRow(2));
        // The whole new selection is reported, not just the row added: "0" was there and "2" joins
        // it.
        QCOMPARE(selected, (QSet<QString>{QStringLiteral("0"), QStringLiteral("2")}));
        // The reported selection goes back into the table before a row is taken out, so the next
        // report starts from both rows: {0, 2} without row 0 is {2}.
        table.setProps(choosing(selected));
        QCOMPARE(ti->selectedRows(), (QList<int>{0, 2}));
        QVERIFY(ti->unselectRow(0));
        QCOMPARE(selected, QSet<QString>{QStringLiteral("2")});
    }

    void layersAreNamedByTheirTitle()
    {
        VeltrinApp app(
            {.home = new QWidget, .appTitle = "Test", .theme = {}, .navigatorKey = {}, .builder = {}});
        app.resize(800, 600);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        showVeltrinSheet(app.navigator()->home(), [](VeltrinOverlayHandle) {
            return new VeltrinSheet({.title = "Change password", .subtitle = "Twelve or more."});
        });
        // The search goes by role and name together, so the sheet is found only if its title
        // serves as its name. The check that follows guards the uses of the pointer.
        auto *sheet = findAccessible(&app, QAccessible::Dialog, QStringLiteral("Change password"));
        QVERIFY(sheet);
        QCOMPARE(sheet->text(QAccessible::Description), QStringLiteral("Twelve or more."));
        // The sheet is closed before the alert opens, so the alert is looked for without another
        // layer open over the page.
        app.navigator()->pop();
        // The message comes first and the title second. The title has to become the name and the
        // message the description, so swapping the two fails the search below.
        showVeltrinDialog(app.navigator()->home(), "The export was saved.", "Export saved");
        auto *alert = findAccessible(&app, QAccessible::AlertMessage, QStringLiteral("Export saved"));
        QVERIFY(alert);
        QCOMPARE(alert->text(QAccessible::Description), QStringLiteral("The export was saved."));
    }

    // The factory asks the widget, not its class name: any control that brings an
    // interface gets it, whatever the control is called.
    void controlsBringTheirOwnInterface()
    {
        Gauge gauge;
        // The gauge is never shown: its interface does not depend on its being on screen.
        QCOMPARE(iface(&gauge)->role(), QAccessible::ProgressBar);
        QCOMPARE(iface(&gauge)->text(QAccessible::Name), QStringLiteral("Quota"));
    }

    // Badges and banners read as text, once: the banner's inner label is not read again.
    void badgesAndBannersReadAsText()
    {
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        auto *badge = new VeltrinBadge({"Locked", VeltrinTone::warning});
        auto *note = new VeltrinBanner({"Signed in again.", VeltrinTone::success});
        // Adding to the layout makes the page the parent, so the page deletes both when the test
        // ends.
        column->addWidget(badge);
        column->addWidget(note);
        page.show();
        QCOMPARE(iface(badge)->role(), QAccessible::StaticText);
        QCOMPARE(iface(badge)->text(QAccessible::Name), QStringLiteral("Locked"));
        QCOMPARE(iface(note)->role(), QAccessible::StaticText);
        QCOMPARE(iface(note)->text(QAccessible::Name), QStringLiteral("Signed in again."));
        // The banner already gives its words as its own name. An inner label left in the tree
        // would have them read a second time.
        QCOMPARE(iface(note)->childCount(), 0);
        // The name has to follow the new props, through the interface that may have been made for
        // the old ones.
        note->setProps({"Still fine.", VeltrinTone::success});
        QCOMPARE(iface(note)->text(QAccessible::Name), QStringLiteral("Still fine."));
    }
};

QTEST_MAIN(KitAccessibleTest)
#include "test_kit_accessible.moc"
