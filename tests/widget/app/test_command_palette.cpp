// The "Go to…" palette and Find, by keyboard alone: what each role is offered, what Return
// opens, and how often the people search asks the server.
#include "tests/widget/app/ConsoleHarness.h"
#include "tests/widget/app/FakeConsole.h"

#include "kit/VeltrinSegmented.h"
#include "kit/VeltrinTextField.h"
#include "state/PeopleStore.h"
#include "state/Workspace.h"
#include "ui/common/Navigation.h"
#include "ui/palette/CommandPalette.h"
#include "ui/people/PeopleScreen.h"

#include <QAccessible>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>

using namespace quorvel;
using namespace quorvel::test;
namespace v1 = veltrin::identity::v1;

namespace {

// The palette on show, or null. A hidden palette may still be a child of the window, so only a
// visible one counts; the tests read null as closed.
ui::CommandPalette *palette(const QWidget *window)
{
    for (auto *found : window->findChildren<ui::CommandPalette *>())
        if (found->isVisible())
            return found;
    return nullptr;
}

// Needs an open palette, since the result of palette is used unchecked. Call it after openPalette
// has returned true.
QLineEdit *paletteField(const QWidget *window)
{
    return palette(window)->findChild<VeltrinSearchField *>(QStringLiteral("palette-search"))->editor();
}

// Keeps the palette's own order, so comparing with a full list checks the order as well as the
// content.
QStringList shownLabels(const ui::CommandPalette *shown, ui::PaletteKind kind)
{
    QStringList labels;
    for (const auto &entry : shown->shown())
        if (entry.kind == kind)
            labels << entry.label;
    return labels;
}

// The offscreen platform does not give the activation back to the window when an overlay
// closes, as a desktop does; shortcuts need it.
bool activate(QWidget *window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Waits for the focus in the field and not just for the palette, so keys typed right afterwards
// arrive there. The order of the condition matters: paletteField may be called only once palette
// is not null.
bool openPalette(QWidget *window)
{
    if (!activate(window))
        return false;
    QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
    return QTest::qWaitFor([window] { return palette(window) && paletteField(window)->hasFocus(); });
}

// Looks through the items of each top-level menu, whose menu() must exist. Null means that there
// is no such item, which callers in a retried check simply wait out.
QAction *findItem(const QWidget *window)
{
    for (QAction *menu : window->findChild<QMenuBar *>()->actions())
        for (QAction *item : menu->menu()->actions())
            if (item->objectName() == QLatin1String("menu-find"))
                return item;
    return nullptr;
}

// The same reply whatever is asked for, which suits a test that counts the calls and does not
// check the matching.
v1::ListPeopleResponse onePerson()
{
    v1::ListPeopleResponse answer;
    auto *person = answer.add_people();
    person->set_username("mara.lind");
    person->set_display_name("Mara Lind");
    return answer;
}

// Queries in the order of the calls. Calls with an empty query load the plain list and would spoil
// the count of searches, so they are left out.
QStringList peopleQueries(const FakeAccessApi &api)
{
    QStringList queries;
    for (const auto &call : api.calls(QStringLiteral("listPeople")))
        if (!call.arg(QStringLiteral("query")).isEmpty())
            queries << call.arg(QStringLiteral("query"));
    return queries;
}

} // namespace

// Three of the tests sign in to a DevServer and check what the user meets. The last one runs on
// FakeConsole, whose API records its calls, because it has to count requests.
class CommandPaletteTest : public QObject {
    Q_OBJECT

private slots:
    // The two rows differ in one expectation: whether "New Person…" is among the commands.
    void offersWhatTheRoleMayDoAndOpensAPerson_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("mayCreate");
        QTest::newRow("admin") << "admin" << true;
        QTest::newRow("auditor") << "auditor" << false;
    }

    void offersWhatTheRoleMayDoAndOpensAPerson()
    {
        QFETCH(QString, user);
        QFETCH(bool, mayCreate);
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        console.signIn(server, user);
        QTRY_VERIFY(console.signedIn());
        QWidget *window = console.window.get();
        // Commands follow the section shown: People's "New Person…" is there for an admin alone.
        console.root()->navigation().go(ui::Section::people);
        QTRY_VERIFY(console.controller().workspace()->people().loaded());
        QTest::qWait(50);

        QVERIFY(openPalette(window));
        auto *shown = palette(window);
        // An exact comparison for both rows: admin and auditor get the same sections in the same
        // order, so the roles differ in the commands alone.
        QCOMPARE(shownLabels(shown, ui::PaletteKind::section),
                 (QStringList{"People", "Apps", "Approvals", "Audit", "System", "Me"}));
        const QStringList commands = shownLabels(shown, ui::PaletteKind::command);
        QVERIFY(commands.contains(QStringLiteral("Refresh")));
        QVERIFY(commands.contains(QStringLiteral("Sign Out")));
        QCOMPARE(commands.contains(QStringLiteral("New Person…")), mayCreate);
        // People come from a search, so none are listed before something is typed.
        QVERIFY(shownLabels(shown, ui::PaletteKind::person).isEmpty());

        QTest::keyClicks(paletteField(window), QStringLiteral("ben car"));
        QTRY_COMPARE(shownLabels(shown, ui::PaletteKind::person), QStringList{"Ben Carter"});
        // A total of one shows that the sections and commands were filtered as well: nothing but
        // the person matches "ben car".
        QCOMPARE(shown->shown().size(), size_t(1));
        // What a screen reader reads: a list with its count, each result with its kind.
        auto *results = shown->results();
        auto *list = QAccessible::queryAccessibleInterface(results);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("1 result"));
        QCOMPARE(results->item(0)->data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Ben Carter  ·  ben.carter, Person"));

        QTest::keyClick(paletteField(window), Qt::Key_Return);
        // Closing, the section, the selection and the detail each arrive in their own time, so
        // each is polled for instead of checked at once.
        QTRY_VERIFY(!palette(window));
        QTRY_COMPARE(console.root()->navigation().section(), ui::Section::people);
        QTRY_COMPARE(console.controller().workspace()->people().selected(),
                     std::optional<QString>(QStringLiteral("ben.carter")));
        QTRY_VERIFY(console.find(QStringLiteral("person-detail")));
    }

    // Three visits to the palette on one console. The first leaves the Audit section open, and the
    // last check relies on that.
    void returnOpensASectionOrRunsACommand()
    {
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        console.signIn(server, QStringLiteral("auditor"));
        QTRY_VERIFY(console.signedIn());
        QWidget *window = console.window.get();
        auto &navigation = console.root()->navigation();

        QVERIFY(openPalette(window));
        QTest::keyClicks(paletteField(window), QStringLiteral("aud"));
        // No arrow key has been pressed: the first result is already the current one, so Return
        // alone opens it.
        QTRY_COMPARE(palette(window)->results()->currentRow(), 0);
        QCOMPARE(palette(window)->shown().front().label, QStringLiteral("Audit"));
        QTest::keyClick(paletteField(window), Qt::Key_Return);
        QTRY_COMPARE(navigation.section(), ui::Section::audit);

        // Arrows move through the results; Return runs the command under them.
        QVERIFY(openPalette(window));
        QTest::keyClicks(paletteField(window), QStringLiteral("sidebar"));
        QTRY_VERIFY(!palette(window)->shown().empty());
        // Up and Down undo each other, so the current row ends where Page Down put it. The label
        // is then read through currentRow, not from a fixed index.
        QTest::keyClick(paletteField(window), Qt::Key_PageDown);
        QTest::keyClick(paletteField(window), Qt::Key_Up);
        QTest::keyClick(paletteField(window), Qt::Key_Down);
        const auto row = size_t(palette(window)->results()->currentRow());
        QCOMPARE(palette(window)->shown().at(row).label, QStringLiteral("Hide Sidebar"));
        QTest::keyClick(paletteField(window), Qt::Key_Return);
        QTRY_VERIFY(!navigation.sidebarVisible());

        // Escape closes it with nothing done.
        QVERIFY(openPalette(window));
        QTest::keyClicks(paletteField(window), QStringLiteral("people"));
        QTest::keyClick(paletteField(window), Qt::Key_Escape);
        QTRY_VERIFY(!palette(window));
        // Return on "people" would have led to the People section, so still being in Audit shows
        // that Escape carried nothing out.
        QCOMPARE(navigation.section(), ui::Section::audit);
    }

    void findFocusesTheSectionsSearch()
    {
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        console.signIn(server, QStringLiteral("admin"));
        QTRY_VERIFY(console.signedIn());
        QWidget *window = console.window.get();
        // The item is enabled only when the section shown has something to find in, which may take
        // a moment after a switch, hence the polling. The window is activated again each time
        // because the shortcut needs it.
        const auto findWhenBound = [&] {
            QTRY_VERIFY(findItem(window) && findItem(window)->isEnabled());
            QVERIFY(activate(window));
            QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
        };

        console.root()->navigation().go(ui::Section::people);
        QTRY_VERIFY(console.find(QStringLiteral("people-search")));
        auto *search = console.find<VeltrinSearchField>(QStringLiteral("people-search"));
        // Rules out that the field had the focus from the start, which would make the check after
        // Find meaningless.
        QVERIFY(!search->editor()->hasFocus());
        findWhenBound();
        QTRY_VERIFY(search->editor()->hasFocus());
        // A search shows that it runs, from the first key until the list has the answer.
        auto *searching = console.find(QStringLiteral("people-searching"));
        QVERIFY(!searching);
        QTest::keyClicks(search->editor(), QStringLiteral("ben"));
        // Checked without retrying: the sign has to be there right after the keys, before the
        // pause that delays the search is over. Its going away is polled for, as that depends on
        // the server.
        QVERIFY(console.find(QStringLiteral("people-searching")));
        QTRY_VERIFY(!console.find(QStringLiteral("people-searching")));
        QCOMPARE(console.controller().workspace()->people().people().size(), 1);

        console.root()->navigation().go(ui::Section::audit);
        QTRY_VERIFY(console.find(QStringLiteral("audit-person")));
        findWhenBound();
        // Audit has a plain text field here, not a search field, so the lookup uses the other
        // type.
        QTRY_VERIFY(console.find<VeltrinTextField>(QStringLiteral("audit-person"))->editor()->hasFocus());

        console.root()->navigation().go(ui::Section::apps);
        QTRY_VERIFY(console.find(QStringLiteral("apps-tab")));
        console.find<VeltrinSegmented>(QStringLiteral("apps-tab"))->choose(1); // the access matrix
        QTRY_VERIFY(console.find(QStringLiteral("matrix-search")));
        findWhenBound();
        QTRY_VERIFY(console.find<VeltrinSearchField>(QStringLiteral("matrix-search"))->editor()->hasFocus());

        // Me has no search: Find waits there.
        console.root()->navigation().go(ui::Section::me);
        QTRY_VERIFY(!findItem(window)->isEnabled());
    }

    void asksForPeopleOncePerTypingBurst()
    {
        FakeConsole console({QStringLiteral("identity-admin")});
        // Set before launch, so that the prepared answer is in place when the console makes its
        // first call.
        console.script = [](FakeAccessApi &api) { api.answers.listPeople.always(onePerson()); };
        console.launch();
        QVERIFY(openPalette(&console.window));
        auto *shown = palette(&console.window);

        // Typed at a pace of 50 ms a key, well inside the pause that starts a search.
        QTest::keyClicks(paletteField(&console.window), QStringLiteral("mara"), Qt::NoModifier, 50);
        QTRY_COMPARE(shownLabels(shown, ui::PaletteKind::person), QStringList{"Mara Lind"});
        // Four keys, one request. Asking on each key would have left m, ma, mar and mara in this
        // list.
        QCOMPARE(peopleQueries(*console.api), QStringList{"mara"});
        const auto call = console.api->calls(QStringLiteral("listPeople")).constLast();
        // The palette asks for exactly as many people as it can show.
        QCOMPARE(call.arg(QStringLiteral("pageSize")), QString::number(ui::CommandPalette::peopleShown));

        QTest::keyClicks(paletteField(&console.window), QStringLiteral(" li"), Qt::NoModifier, 50);
        // The new keys are added to the text already there, so the second burst asks for "mara li"
        // as a whole.
        QTRY_COMPARE(peopleQueries(*console.api), (QStringList{"mara", "mara li"}));
        // Both queries are already in. Waiting twice the pause gives a surplus request time to
        // turn up before the same list is compared again.
        QTest::qWait(2 * int(ui::PeopleScreen::searchDelay.count()));
        QCOMPARE(peopleQueries(*console.api), (QStringList{"mara", "mara li"}));
        QTest::keyClick(paletteField(&console.window), Qt::Key_Escape);
        QTRY_VERIFY(!palette(&console.window));
    }
};

QTEST_MAIN(CommandPaletteTest)
#include "test_command_palette.moc"
