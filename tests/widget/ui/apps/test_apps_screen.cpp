// The Apps section and the grant and expiry sheets, against the development server
// signed in as an identity-admin, and the grant sheet over a directory of 10,000 people.
#include "tests/widget/app/ConsoleHarness.h"

#include "api/Time.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinCheckbox.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinPicker.h"
#include "kit/VeltrinScaffold.h"
#include "kit/VeltrinSegmented.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinTable.h"
#include "kit/VeltrinTextField.h"
#include "state/AppsStore.h"
#include "state/Workspace.h"
#include "state/WorkspaceScope.h"
#include "tests/support/AccessibleWalk.h"
#include "tests/support/AwaitSync.h"
#include "ui/apps/AppsScreen.h"
#include "ui/apps/ExpiryController.h"
#include "ui/apps/ExpirySheet.h"
#include "ui/apps/GrantSheet.h"
#include "ui/common/Navigation.h"
#include "util/Dates.h"
#include "util/Labels.h"

#include <QAccessible>
#include <QApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QToolTip>

using namespace quorvel;
using namespace quorvel::test;
namespace v1 = veltrin::identity::v1;

namespace {

// What a screen reader could not announce in the window, one object a line.
QString unannounced(QWidget *window)
{
    // Empty means that everything can be announced. A window with no interactive object is
    // reported as a fault, since an empty walk would otherwise pass for a good one.
    const auto walk = walkAccessible(window);
    if (walk.interactive == 0)
        return QStringLiteral("nothing to reach");
    // A matrix cell of someone who holds nothing in that app is empty, as it looks; a
    // screen reader reads it as a blank cell under its column's header.
    QStringList faults = walk.unannounced;
    // removeAll() compares the whole string, so just the nameless table cells are dropped; a
    // nameless button, or a cell of another table class, is still reported.
    faults.removeAll(QStringLiteral("(item) in quorvel::VeltrinTable role=0x1d name=\"\""));
    return faults.join(QLatin1Char('\n'));
}

// The named controls that Tab visits from the focused one until it comes round again.
QStringList tabChain(int steps)
{
    // Presses Tab `steps` times and collects each name once, in the order first visited. `steps`
    // has to be larger than the number of stops, or the last controls are missed; the caller uses
    // 20 for nine expected names.
    QStringList names;
    for (int i = 0; i < steps; ++i) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            break;
        // A field's editor takes the focus; the field carries the name.
        for (QWidget *w = focus; w; w = w->parentWidget()) {
            // Climbs to the nearest ancestor with a name of its own. Names that begin with "qt_"
            // belong to Qt's internal widgets, such as a scroll area's viewport, and are passed
            // over.
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"))) {
                if (!names.contains(w->objectName()))
                    names << w->objectName();
                // Stops at the nearest name, so the containers around the control do not enter the
                // chain.
                break;
            }
        }
        // Tab is pressed after the name is noted, so the control that had the focus at the start
        // is part of the result.
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return names;
}

// Whether the focus is on `name` or inside it.
bool focusIn(const QString &name)
{
    // Looking at the ancestors as well matters for composite fields, where an inner editor holds
    // the focus. Without any focus the loop does not run and the answer is false.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (w->objectName() == name)
            return true;
    }
    return false;
}

// Tab until the focus reaches `name`; false when it goes round without.
bool tabTo(const QString &name)
{
    // Sends no key when the focus is already there. The limit of 30 ends the search when the
    // control is not in the tab order. Some widget must have the focus before the call, as the
    // keys are sent to it.
    for (int i = 0; i < 30 && !focusIn(name); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return focusIn(name);
}

} // namespace

// All tests but the last share one demo server and one signed-in console, so what a test grants is
// still there for the later ones. A test that counts holdings must therefore run before they
// change, or the change must be undone, as holdersFollowStore() does.
class AppsScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServer> server;
    // The harness is handed a plain pointer to the server. Declared after it, the harness is
    // destroyed first; cleanupTestCase() keeps the same order.
    std::unique_ptr<ConsoleHarness> console;

    // These accessors look everything up on each call. Navigation replaces the screens, so a
    // pointer kept from one openApps() to the next could dangle, while the store lives on in the
    // workspace.
    state::AppsStore &store() const { return console->controller().workspace()->apps(); }
    ui::Navigation &navigation() const { return console->root()->navigation(); }
    // The shown one: a screen left behind is hidden until it is deleted.
    ui::AppsScreen *screen() const { return console->find<ui::AppsScreen>(QString()); }
    VeltrinTable *table() const { return console->find<VeltrinTable>(QStringLiteral("matrix-table")); }
    std::shared_ptr<api::AccessApi> api() const { return console->controller().workspace()->api(); }

    // Picks the option shown as `label` in a select.
    void pick(const QString &select, const QString &label) const
    {
        // A failing QVERIFY in a helper returns from the helper alone; the test is marked as
        // failed but goes on with its next line. That holds for the other helpers here too.
        auto *box = console->find<VeltrinSelect>(select);
        QVERIFY2(box, qPrintable(select));
        const int index = box->labels().indexOf(label);
        // indexOf() gives -1 for a label not on offer; the message then lists the labels that are,
        // parted by "|".
        QVERIFY2(index >= 0,
                 qPrintable(label + QStringLiteral(" in ") + box->labels().join(QLatin1Char('|'))));
        box->choose(index);
    }

    // Chooses a person in the grant sheet with the keys alone: the user name typed into
    // the picker's search, then Return on the match it lists first.
    void choosePerson(const QString &username) const
    {
        auto *picker = console->find<VeltrinPicker>(QStringLiteral("grant-person"));
        QVERIFY(picker);
        // Removes what an earlier search left, as the typed keys would otherwise be added to it.
        picker->field()->controller()->clear();
        QTest::keyClicks(picker->field()->editor(), username);
        QVERIFY2(!picker->matches().empty(), qPrintable(username));
        // Return takes the first match, so the wanted person has to be that one and not just
        // somewhere in the list.
        QCOMPARE(picker->match(0).key, username);
        QTest::keyClick(picker->field()->editor(), Qt::Key_Return);
        QTRY_VERIFY(picker->chosen() && picker->chosen()->key == username);
    }

    // Gives an empty text when there is no such banner, so it can be used in failure messages
    // whether or not the sheet is still open.
    QString bannerText(const QString &id) const
    {
        auto *banner = console->find<VeltrinBanner>(id);
        return banner ? banner->text() : QString();
    }

    // Opens the Apps section afresh, with the matrix loaded.
    void openApps(const QString &tab = QStringLiteral("registry"))
    {
        // Leaving for another section first makes the next step a real change of section, also
        // when the previous openApps() left the Apps section open.
        navigation().go(ui::Section::me);
        // The screen loads once after its first frame: a start and an end notice.
        QSignalSpy loads(&store(), &state::BaseStore::changed);
        // The spy is in place before this step, so neither notice is missed. loaded() alone would
        // not do: the store outlives the screen and is still loaded from the test before.
        navigation().go(ui::Section::apps);
        QTRY_VERIFY(screen() && loads.count() >= 2 && store().loaded() && !store().loading());
        if (tab == QLatin1String("matrix")) {
            auto *tabs = screen()->findChild<VeltrinSegmented *>(QStringLiteral("apps-tab"));
            QVERIFY(tabs);
            // The second segment is the matrix; its table exists once that tab is shown.
            tabs->choose(1);
            QTRY_VERIFY(table());
        }
    }

    void openGrantSheet()
    {
        // The save button serves as the sign that the sheet is open, and its absence as the sign
        // that it has closed.
        console->press(QStringLiteral("apps-grant"));
        QTRY_VERIFY(console->find(QStringLiteral("grant-save")));
    }

    // The person's grant of `role` in `app`, as the server has it.
    std::optional<v1::Grant> grantOf(const QString &person, const QString &app, const QString &role) const
    {
        // Reads the record from the server and not from the store, so it proves what was saved and
        // not what the screen believes. Compares ids such as "billing-viewer", not the labels that
        // pick() takes.
        const auto detail = awaitSync(api()->getPerson(person));
        for (const auto &grant : detail.grants())
            if (text(grant.app_id()) == app && text(grant.role()) == role)
                return grant;
        return std::nullopt;
    }

    // Grants a role through the sheet opened from the screen; the sheet closes on success.
    void grantThroughSheet(const QString &person, const QString &app, const QString &role)
    {
        // Takes the labels of the app and the role as shown. Returns right after the press, so the
        // caller has to wait for the sheet to close.
        openGrantSheet();
        choosePerson(person);
        pick(QStringLiteral("grant-app"), app);
        pick(QStringLiteral("grant-rolepick"), role);
        console->type(QStringLiteral("grant-reason"), QStringLiteral("Covers the night shift."));
        console->press(QStringLiteral("grant-save"));
    }

private slots:
    // Runs once, before all the tests. Signing in takes a round trip to the server, hence the wait
    // at the end.
    void initTestCase()
    {
        server = std::make_unique<DevServer>(QStringLiteral("demo"));
        QVERIFY(server->port());
        console = std::make_unique<ConsoleHarness>(server.get());
        console->launch();
        console->signIn(*server, QStringLiteral("admin"));
        QTRY_VERIFY(console->signedIn());
    }

    // The console goes first, while the server it was given still exists.
    void cleanupTestCase()
    {
        console.reset();
        server.reset();
    }

    // Runs after each test and after each data row, also when one has failed.
    void cleanup()
    {
        // A sheet a failed test left open goes with the section; the next test starts
        // once it has faded out.
        navigation().go(ui::Section::me);
        QTRY_VERIFY(!console->find<VeltrinSheet>(QString()));
    }

    // Each application with its badge and notes, and each role with what it says of itself.
    void registry()
    {
        openApps();
        QTRY_VERIFY(console->find(QStringLiteral("registry")));
        auto *bar = screen()->findChild<VeltrinNavBar *>();
        QVERIFY(bar);
        // The bar's second label holds the count; with six apps it reads "6 apps".
        QCOMPARE(bar->findChildren<VeltrinLabel *>().value(1)->text(),
                 QString::number(store().apps().size()) + QStringLiteral(" apps"));

        // The badge texts of one app's card, found by its id and not by its label.
        auto badgesOf = [this](const QString &app) {
            QStringList texts;
            for (auto *badge : console->find(QStringLiteral("app-") + app)->findChildren<VeltrinBadge *>())
                texts << badge->props().text;
            return texts;
        };
        // The demo has both kinds: activation is enforced, billing is merely recorded. Only the
        // recorded one may carry the note, so both the presence and the absence are checked.
        QVERIFY(badgesOf(QStringLiteral("activation")).contains(QStringLiteral("Enforced")));
        QVERIFY(badgesOf(QStringLiteral("billing")).contains(QStringLiteral("Recorded, not enforced")));
        QVERIFY(!console->find(QStringLiteral("app-activation"))
                     ->findChild<QWidget *>(QStringLiteral("recorded-note")));
        auto *note = console->find(QStringLiteral("app-billing"))
                         ->findChild<VeltrinLabel *>(QStringLiteral("recorded-note"));
        QVERIFY(note);
        QVERIFY(note->text().contains(QStringLiteral("Billing console still decides")));

        // The widget is named after the app id and then the role id. The role id itself starts
        // with the app's, hence the doubled "activation".
        auto *supervisor = console->find(QStringLiteral("role-activation-activation-supervisor"));
        QVERIFY(supervisor);
        QStringList texts;
        for (auto *label : supervisor->findChildren<VeltrinLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Supervisor")));
        // The labels are joined by line breaks, and the text looked for starts with one. It is
        // thus found only where a line begins, not in the middle of a description.
        QVERIFY(texts.join(QLatin1Char('\n'))
                    .contains(QStringLiteral("\nCannot be held together with: activation-auditor")));
        QCOMPARE(supervisor->findChild<VeltrinBadge *>()->props().text,
                 QStringLiteral("Privileged: needs a second person"));
        // The viewer role is not privileged, so its entry has no badge at all.
        QVERIFY(
            !console->find(QStringLiteral("role-activation-activation-viewer"))->findChild<VeltrinBadge *>());
    }

    // Narrowing to one application keeps its column and the people who hold something
    // there, without asking the server again.
    void matrixFilteredToOneApp()
    {
        openApps(QStringLiteral("matrix"));
        const int all = int(store().rows().size());
        QCOMPARE(table()->rowCount(), all);
        // One column for the person, one for each app starting at index 1, and one more after
        // them. Narrowed to a single app that makes 2 + 1 = 3.
        QCOMPARE(table()->columnCount(), 2 + int(store().apps().size()));
        // People come in name order, not in the server's.
        QCOMPARE(table()->sortColumn(), QStringLiteral("person"));
        // Each name is compared with the one above it, without regard to case. Equal names may
        // follow each other.
        for (int i = 1; i < table()->rowCount(); ++i)
            QVERIFY2(table()->cellText(i - 1, 0).compare(table()->cellText(i, 0), Qt::CaseInsensitive) <= 0,
                     qPrintable(table()->cellText(i, 0)));

        // The expected count, taken from the store without help from the table. An entry can be
        // there with no role in it, so the plain and the scoped roles are counted instead of
        // relying on the entry.
        int holders = 0;
        for (const auto &row : store().rows())
            for (const auto &entry : row->apps())
                if (entry.app_id() == "activation" && entry.roles_size() + entry.scoped_roles_size() > 0)
                    ++holders;
        // The filter has to leave some people and drop others, or the row counts below would match
        // without any filtering.
        QVERIFY(holders > 0 && holders < all);

        // Set up after loading has ended, so any notice it counts comes from the filter. The row
        // counts are compared without waiting, which also requires the filter to act at once.
        QSignalSpy storeChanged(&store(), &state::BaseStore::changed);
        pick(QStringLiteral("matrix-app"), QStringLiteral("Activation desk"));
        QCOMPARE(table()->rowCount(), holders);
        QCOMPARE(table()->columnCount(), 3);
        QCOMPARE(table()->columnLabel(1), QStringLiteral("Activation desk"));
        for (int i = 0; i < table()->rowCount(); ++i)
            QVERIFY2(!table()->cellText(i, 1).isEmpty(), qPrintable(table()->idAt(i)));
        QCOMPARE(storeChanged.count(), 0);

        // Going back to all apps restores the rows, again from what was already read.
        pick(QStringLiteral("matrix-app"), QStringLiteral("Every app"));
        QCOMPARE(table()->rowCount(), all);
    }

    // The search narrows the rows already read, by name or user name, as it is typed.
    void matrixSearch_data()
    {
        // `shown` holds the row ids, which are user names. An empty `emptyText` means that the
        // text of an empty table is not checked.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("emptyText");
        QTest::newRow("name") << QStringLiteral("moretti") << QStringList{QStringLiteral("gina.moretti")}
                              << QString();
        QTest::newRow("name, other case")
            << QStringLiteral("GINA MOR") << QStringList{QStringLiteral("gina.moretti")} << QString();
        QTest::newRow("user name") << QStringLiteral("ivan.pet") << QStringList{QStringLiteral("ivan.petrov")}
                                   << QString();
        // With no match the table must say that the search is the cause.
        QTest::newRow("nobody") << QStringLiteral("no such person") << QStringList{}
                                << QStringLiteral("Nobody matches the search");
    }

    void matrixSearch()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        QFETCH(QString, emptyText);
        openApps(QStringLiteral("matrix"));
        const int all = table()->rowCount();
        // Starts counting after openApps(), whose own load notices would otherwise spoil the zero
        // expected below.
        QSignalSpy storeChanged(&store(), &state::BaseStore::changed);
        auto *search = console->find<VeltrinSearchField>(QStringLiteral("matrix-search"));
        QVERIFY(search);
        // Typed key by key into the inner editor, the way a user narrows the list.
        QTest::keyClicks(search->editor(), typed);
        QStringList ids;
        for (int i = 0; i < table()->rowCount(); ++i)
            ids << table()->idAt(i);
        // Compared without waiting, as the rows have to follow the typing at once.
        QCOMPARE(ids, shown);
        if (!emptyText.isEmpty())
            QCOMPARE(table()->emptyText(), emptyText);
        QCOMPARE(storeChanged.count(), 0);

        // Clearing the search must bring back every row, not just those of the last match.
        search->controller()->clear();
        QCOMPARE(table()->rowCount(), all);
    }

    // Roles read by the names their application gives them, with the id as the tooltip and
    // the description a screen reader adds; a role held for one operator says so.
    void matrixRoleNames()
    {
        openApps(QStringLiteral("matrix"));
        // Narrowing to one app puts its column at index 1, whatever its place among the others.
        pick(QStringLiteral("matrix-app"), QStringLiteral("Activation desk"));
        // Rows are in name order, so the row number is looked up by id. It stays -1, and the check
        // below fails, if the person is not listed.
        int gina = -1;
        for (int i = 0; i < table()->rowCount(); ++i)
            if (table()->idAt(i) == QLatin1String("gina.moretti"))
                gina = i;
        QVERIFY(gina >= 0);
        // The cell shows the role's name while the description keeps its id; both carry the
        // operator remark.
        QCOMPARE(table()->cellText(gina, 1), QStringLiteral("Agent (for one operator)"));
        QCOMPARE(table()->cellDescription(gina, 1), QStringLiteral("activation-agent (for one operator)"));
        int rafael = -1;
        for (int i = 0; i < table()->rowCount(); ++i)
            if (table()->idAt(i) == QLatin1String("rafael.silva"))
                rafael = i;
        QVERIFY(rafael >= 0);
        QCOMPARE(table()->cellText(rafael, 1), QStringLiteral("Viewer"));

        auto *matrix = QAccessible::queryAccessibleInterface(table());
        // Selecting the row brings it into view. The accessible cell and the hover position below
        // are then taken from a row that is on screen, and the range check makes sure of it.
        table()->selectIndex(rafael);
        const auto [first, last] = table()->visibleRange();
        QVERIFY(rafael >= first && rafael <= last);
        auto *cell = matrix->tableInterface()->cellAt(rafael, 1);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("Viewer"));
        QCOMPARE(cell->text(QAccessible::Description), QStringLiteral("activation-viewer"));

        // cellRect() is in the table's coordinates, while the event goes to the viewport: the
        // point is mapped once into the viewport and once to the screen. Sending the event
        // directly spares the wait for the hover delay.
        const QRect area = table()->cellRect(rafael, 1);
        QHelpEvent hover(QEvent::ToolTip, table()->viewport()->mapFrom(table(), area.center()),
                         table()->mapToGlobal(area.center()));
        QApplication::sendEvent(table()->viewport(), &hover);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("activation-viewer"));
        // A tooltip left open would be one more window during the tests that follow.
        QToolTip::hideText();
    }

    // Opens the holders of an app or a role from the registry, with every record read.
    void openHolders(const QString &button)
    {
        // The button's name selects the scope: "holders-activation" opens all of the app's
        // holders, "holders-activation-activation-agent" those of one role.
        openApps();
        QTRY_VERIFY(console->find(button));
        console->press(button);
        QTRY_VERIFY(console->find(QStringLiteral("holders-table")));
        // The table is there before the records are. Only when the progress text ends in "holder"
        // or "holders" are the cells that come from a record worth reading.
        QTRY_VERIFY(console->find<VeltrinLabel>(QStringLiteral("holders-progress"))
                        ->text()
                        .contains(QRegularExpression(QStringLiteral(" holders?$"))));
    }
    VeltrinTable *holdersTable() const
    {
        return console->find<VeltrinTable>(QStringLiteral("holders-table"));
    }

    // Finds a column by its label, so the tests do not depend on column order. Gives -1 for a
    // column that is not shown, which holdersOfRole() uses to prove that there is none.
    static int columnOf(VeltrinTable *table, const QString &label)
    {
        for (int c = 0; c < table->columnCount(); ++c)
            if (table->columnLabel(c) == label)
                return c;
        return -1;
    }

    // A role's holders show each grant as the server has it, sort by any column, and
    // hand the person to People with Return.
    void holdersOfRole()
    {
        openHolders(QStringLiteral("holders-activation-activation-agent"));
        auto *holders = holdersTable();
        QVERIFY(holders);
        // What the matrix says, gathered from plain and scoped roles alike: an agent limited to
        // one operator is a holder as well.
        QStringList expected;
        for (const auto &row : store().rows())
            for (const auto &entry : row->apps())
                if (entry.app_id() == "activation")
                    for (const auto &roles : {entry.roles(), entry.scoped_roles()})
                        for (const auto &role : roles)
                            if (role == "activation-agent")
                                expected << text(row->person().username());
        // With fewer than two rows the sorting checks below would compare nothing.
        QVERIFY(expected.size() >= 2);
        QCOMPARE(holders->rowCount(), int(expected.size()));
        // Every row has the same role here, so the page leaves that column out; holdersOfApp()
        // expects it.
        QCOMPARE(columnOf(holders, QStringLiteral("Role")), -1);
        const int user = columnOf(holders, QStringLiteral("User name"));
        for (int i = 0; i < holders->rowCount(); ++i) {
            const QString username = holders->cellText(i, user);
            QVERIFY2(expected.contains(username), qPrintable(username));
            // One more read from the server for each row, so the cells are checked against the
            // server's own record and not against the page's copy.
            const auto grant =
                grantOf(username, QStringLiteral("activation"), QStringLiteral("activation-agent"));
            QVERIFY(grant);
            QCOMPARE(holders->cellText(i, columnOf(holders, QStringLiteral("Granted by"))),
                     text(grant->granted_by()));
            QCOMPARE(holders->cellText(i, columnOf(holders, QStringLiteral("Approved by"))),
                     text(grant->approved_by()));
            QCOMPARE(holders->cellText(i, columnOf(holders, QStringLiteral("Reason"))),
                     text(grant->reason()));
            QCOMPARE(holders->cellText(i, columnOf(holders, QStringLiteral("Expires"))),
                     fmtTs(grant->expires_at(), QString()));
            QCOMPARE(holders->cellText(i, columnOf(holders, QStringLiteral("Last reviewed"))),
                     fmtTs(grant->reviewed_at()));
            // daysTo() counts the midnights passed in UTC, not spans of 24 hours: a grant made at
            // 23:00 counts as one day old at 01:00.
            const qint64 days = api::instant(grant->granted_at())->daysTo(QDateTime::currentDateTimeUtc());
            QCOMPARE(holders->cellText(i, columnOf(holders, QStringLiteral("Held for"))),
                     QString::number(days) + QStringLiteral(" days"));
        }
        // Held for: shortest first, then longest first.
        const int held = columnOf(holders, QStringLiteral("Held for"));
        // The first call on a column sorts upwards. Each further call turns the direction round,
        // which is how the loop below gets from its first pass to its second.
        holders->sortByColumn(held);
        // Takes the number in front of the blank. As text, "9 days" would come after "10 days"; as
        // numbers they compare the right way.
        auto daysAt = [&](int i) {
            return holders->cellText(i, held).section(QLatin1Char(' '), 0, 0).toInt();
        };
        for (bool ascending : {true, false}) {
            QCOMPARE(holders->isAscending(), ascending);
            for (int i = 1; i < holders->rowCount(); ++i)
                QVERIFY(ascending ? daysAt(i - 1) <= daysAt(i) : daysAt(i - 1) >= daysAt(i));
            // Turns the order for the next pass. After the second pass the table is ascending
            // again, before the first row is read below.
            holders->sortByColumn(held);
        }
        QVERIFY2(unannounced(console->window.get()).isEmpty(),
                 qPrintable(unannounced(console->window.get())));

        std::optional<QString> handed;
        // Looks at the pending person while the section changes, because the People screen takes
        // it once it is shown.
        auto watch = connect(&navigation(), &ui::Navigation::changed, this, [&] {
            if (navigation().section() == ui::Section::people)
                handed = navigation().person();
        });
        // Read after the last sort and before the keys: Down moves to the first row, and this is
        // the person who must be handed over.
        const QString first = holders->cellText(0, user);
        holders->setFocus();
        QTest::keyClick(holders, Qt::Key_Down);
        QTest::keyClick(holders, Qt::Key_Return);
        // The lambda refers to a local variable while the navigation lives on, so the connection
        // must not outlast the test.
        disconnect(watch);
        QCOMPARE(handed, std::optional<QString>(first));
        // Clears a person still pending, so that the next visit to People does not open this one.
        navigation().takePerson();
    }

    // An app's holders: one row a role held, with the role's name; Back returns to the registry.
    // An open holders page follows the store: a holder granted meanwhile is listed once the
    // store has read the matrix again, with the grant read from the new holder's record.
    void holdersFollowStore()
    {
        openHolders(QStringLiteral("holders-activation-activation-viewer"));
        // The count to compare with, both after the grant and after it is taken back.
        const int before = holdersTable()->rowCount();
        QString newcomer;
        for (const auto &row : store().rows()) {
            // Someone with no role in the app, so that no rule keeps the grant back.
            bool holds = false;
            // Any entry for the app rules the person out, whichever role it holds.
            for (const auto &entry : row->apps())
                holds |= entry.app_id() == "activation";
            if (!holds && row->person().state() == v1::PERSON_STATE_ACTIVE) {
                newcomer = text(row->person().username());
                break;
            }
        }
        QVERIFY(!newcomer.isEmpty());
        v1::GrantSpec spec;
        spec.set_app_id("activation");
        spec.set_role("activation-viewer");
        spec.set_reason("Covers the desk this week.");
        // Granted straight through the API, behind the store's back. Nothing on the page can
        // change until the reload below.
        const auto granted = awaitSync(api()->grantRole(newcomer, spec));
        // The id shows that a grant was made at once and not a request for one; the clean-up at
        // the end needs it.
        QVERIFY(!granted.grant().id().empty());
        store().reload();
        auto *holders = holdersTable();
        // The count rises when the matrix has been read again. The newcomer's record may arrive
        // later still, which is why the reason below is waited for separately.
        QTRY_COMPARE(holders->rowCount(), before + 1);
        const int user = columnOf(holders, QStringLiteral("User name"));
        const int reason = columnOf(holders, QStringLiteral("Reason"));
        int row = -1;
        for (int i = 0; i < holders->rowCount(); ++i)
            if (holders->cellText(i, user) == newcomer)
                row = i;
        QVERIFY(row >= 0);
        QTRY_COMPARE(holders->cellText(row, reason), QStringLiteral("Covers the desk this week."));

        // The demo's holdings as they were, for the tests after this one.
        awaitSync(api()->revokeGrant(text(granted.grant().id()), QStringLiteral("Test over.")));
        // Waits for the page to return to its old count, so the store is up to date too before the
        // next test uses it.
        store().reload();
        QTRY_COMPARE(holders->rowCount(), before);
    }

    void holdersOfApp()
    {
        openHolders(QStringLiteral("holders-activation"));
        auto *holders = holdersTable();
        QVERIFY(holders);
        // Counts roles, not people: someone with two roles in the app has two rows here, whereas
        // the matrix shows that person once.
        int held = 0;
        for (const auto &row : store().rows())
            for (const auto &entry : row->apps())
                if (entry.app_id() == "activation")
                    held += entry.roles_size() + entry.scoped_roles_size();
        QCOMPARE(holders->rowCount(), held);
        const int role = columnOf(holders, QStringLiteral("Role"));
        QVERIFY(role >= 0);
        QStringList roles;
        for (int i = 0; i < holders->rowCount(); ++i)
            roles << holders->cellText(i, role);
        // The role column shows names, so the id "activation-agent" must not turn up in it.
        QVERIFY(roles.contains(QStringLiteral("Supervisor")) && roles.contains(QStringLiteral("Agent")));
        QVERIFY(!roles.contains(QStringLiteral("activation-agent")));

        console->press(QStringLiteral("holders-back"));
        // Back must drop the holders page as well as show the registry again.
        QTRY_VERIFY(!screen()->holders());
        QTRY_VERIFY(console->find(QStringLiteral("registry")));
    }

    // The flags of each holding, and the list narrowed to one flag.
    void holdersByFlag_data()
    {
        // `rows` holds the expected row ids, made of the user name and the role id, in the order
        // of the table.
        QTest::addColumn<QString>("show");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("privileged") << QStringLiteral("Privileged")
                                    << QStringList{QStringLiteral("eva.novak-activation-supervisor"),
                                                   QStringLiteral("lucas.martin-activation-supervisor")};
        // No holding in the demo lacks a reason, so this flag leaves an empty list.
        QTest::newRow("no reason") << QStringLiteral("No reason") << QStringList{};
        // Here the rows are not listed; the test compares their number with the count before
        // filtering.
        QTest::newRow("every holder") << QStringLiteral("Every holder") << QStringList{};
    }

    void holdersByFlag()
    {
        QFETCH(QString, show);
        QFETCH(QStringList, rows);
        // Runs for each data row, so every flag is chosen on a freshly opened page and not on one
        // already narrowed.
        openHolders(QStringLiteral("holders-activation"));
        auto *holders = holdersTable();
        QVERIFY(holders);
        const int all = holders->rowCount();
        const int flags = columnOf(holders, QStringLiteral("Flags"));
        QVERIFY(flags >= 0);
        // Nobody in the demo directory has had a holding reviewed.
        for (int i = 0; i < all; ++i)
            QVERIFY2(holders->cellText(i, flags).contains(QStringLiteral("Not reviewed this year")),
                     qPrintable(holders->idAt(i)));
        // The filter works on the rows at hand: the ids are collected right after the choice,
        // without a wait.
        pick(QStringLiteral("holders-show"), show);
        QStringList shown;
        for (int i = 0; i < holders->rowCount(); ++i)
            shown << holders->idAt(i);
        if (show == QLatin1String("Every holder"))
            QCOMPARE(shown.size(), all);
        else
            QCOMPARE(shown, rows);
        // Each row left must carry the chosen flag. "Every holder" is not a flag, so the loop
        // condition skips the check for it.
        for (int i = 0; i < holders->rowCount() && show != QLatin1String("Every holder"); ++i)
            QVERIFY(holders->cellText(i, flags).contains(show));
    }

    // A record that could not be read says why in its row; the others are shown.
    void holderRecordFailure()
    {
        // The fault hits one GetPerson call and is then used up. It has to be set before the page
        // opens, since the records are read on opening.
        server->admin({QStringLiteral("fault"), QStringLiteral("GetPerson"), QStringLiteral("--status"),
                       QStringLiteral("7"), QStringLiteral("--message"), QStringLiteral("Record withheld.")});
        openHolders(QStringLiteral("holders-activation-activation-agent"));
        auto *holders = holdersTable();
        QVERIFY(holders);
        const int reason = columnOf(holders, QStringLiteral("Reason"));
        const int grantedBy = columnOf(holders, QStringLiteral("Granted by"));
        // Which person the fault hits is left open, so the failed rows are counted instead of
        // looking for a name.
        int failed = 0;
        for (int i = 0; i < holders->rowCount(); ++i) {
            // The Reason column carries the error, and the other grant cells of that row stay
            // blank.
            if (holders->cellText(i, reason) == QLatin1String("Record withheld.")) {
                ++failed;
                QCOMPARE(holders->cellText(i, grantedBy), QString());
            } else {
                QVERIFY(!holders->cellText(i, grantedBy).isEmpty());
            }
        }
        QCOMPARE(failed, 1);
    }

    // A failed reload says so over what was loaded before, which stays.
    void failedReloadKeepsMatrix()
    {
        openApps(QStringLiteral("matrix"));
        // The number of rows that has to survive the failed reload.
        const int rows = table()->rowCount();
        server->admin({QStringLiteral("fault"), QStringLiteral("GetAccessMatrix"), QStringLiteral("--status"),
                       QStringLiteral("9"), QStringLiteral("--message"), QStringLiteral("Matrix withheld.")});
        // The button is inactive from the press until the answer, so a second reload cannot be
        // started meanwhile. It has to be active again after a failure, or there would be no way
        // to retry.
        console->press(QStringLiteral("apps-refresh"));
        QVERIFY(!console->find<VeltrinButton>(QStringLiteral("apps-refresh"))->isActive());
        QTRY_COMPARE(bannerText(QStringLiteral("apps-error")), QStringLiteral("Matrix withheld."));
        QCOMPARE(table()->rowCount(), rows);
        QVERIFY(console->find<VeltrinButton>(QStringLiteral("apps-refresh"))->isActive());

        // The fault is spent, so this reload succeeds and must take the banner away.
        console->press(QStringLiteral("apps-refresh"));
        QTRY_VERIFY(!console->find(QStringLiteral("apps-error")));
    }

    // Only active people are offered, also when the matrix lists the others.
    void grantCandidatesAreActivePeople()
    {
        openApps(QStringLiteral("matrix"));
        auto *inactive = console->find<VeltrinCheckbox>(QStringLiteral("matrix-inactive"));
        // Starts without inactive people, the state the other tests expect; the second pass turns
        // them on.
        for (bool include : {false, true}) {
            if (inactive->props().value != include) {
                // Taken before the toggle. The store's flag changes at once but the rows follow
                // after a read, so a changed row count is the sign that they have arrived.
                const int before = int(store().rows().size());
                inactive->toggle();
                QCOMPARE(store().includeInactive(), include);
                QTRY_VERIFY(int(store().rows().size()) != before);
                QTRY_COMPARE(table()->rowCount(), int(store().rows().size()));
            }
            QStringList active;
            int others = 0;
            for (const auto &row : store().rows()) {
                if (row->person().state() == v1::PERSON_STATE_ACTIVE)
                    active << text(row->person().username());
                else
                    ++others;
            }
            // Makes sure that inactive people are present in the second pass. Without any, the
            // picker would have nobody to leave out and the test would prove nothing.
            QCOMPARE(others > 0, include);
            openGrantSheet();
            auto *person = console->find<VeltrinPicker>(QStringLiteral("grant-person"));
            QStringList offered;
            for (const auto &entry : person->props().entries)
                offered << entry.key;
            // Compares the order too: the picker lists people as the store does.
            QCOMPARE(offered, active);
            // Nobody is chosen in advance, and nothing can be granted until someone is.
            QVERIFY(!person->chosen());
            QVERIFY(!console->find<VeltrinButton>(QStringLiteral("grant-save"))->isActive());
            // The sheet is closed before the next pass, so that the checkbox behind it can be used
            // again.
            console->press(QStringLiteral("grant-cancel"));
            QTRY_VERIFY2(!console->find(QStringLiteral("grant-save")),
                         qPrintable(bannerText(QStringLiteral("grant-error"))));
        }
        // The setting belongs to the store, which later tests share. It is turned off again and
        // the reload waited for.
        inactive->toggle();
        QTRY_VERIFY(!store().includeInactive() && !store().loading());
    }

    // Double-click and Return on a row both hand the person to the People section.
    void rowOpensPersonInPeople()
    {
        for (bool keyboard : {true, false}) {
            // Each pass ends in People, so the matrix has to be opened anew.
            openApps(QStringLiteral("matrix"));
            // The People screen takes the pending person once shown; read it as the switch happens.
            std::optional<QString> handed;
            auto watch = connect(&navigation(), &ui::Navigation::changed, this, [&] {
                if (navigation().section() == ui::Section::people)
                    handed = navigation().person();
            });
            // Read before the row is activated, because the table goes away with its screen.
            const QString first = table()->idAt(0);
            if (keyboard) {
                table()->setFocus();
                QTest::keyClick(table(), Qt::Key_Down);
                QTest::keyClick(table(), Qt::Key_Return);
            } else {
                // Two clicks in quick succession on the row's surface make the double-click. The
                // first must leave the row widget alive, as the second uses the same pointer.
                auto *key = table()->findChild<VeltrinTableKey *>(QStringLiteral("row-") + first);
                QVERIFY(key);
                QTest::mouseClick(key->surface(), Qt::LeftButton, {}, key->rect().center());
                QTest::mouseClick(key->surface(), Qt::LeftButton, {}, key->rect().center());
            }
            disconnect(watch);
            QCOMPARE(navigation().section(), ui::Section::people);
            QCOMPARE(handed, std::optional<QString>(first));
            navigation().takePerson();
        }
    }

    // Everything the sheet refuses on its own is said in its banner, and nothing is sent.
    void grantValidation()
    {
        openApps(QStringLiteral("matrix"));
        openGrantSheet();
        QCOMPARE(console->find<VeltrinSelect>(QStringLiteral("expiry-select"))->shownText(),
                 QStringLiteral("No expiry"));
        QCOMPARE(console->find<VeltrinSelect>(QStringLiteral("grant-rolepick"))->placeholder(),
                 QStringLiteral("Choose an app first"));
        auto *picker = console->find<VeltrinPicker>(QStringLiteral("grant-person"));
        QVERIFY(!picker->chosen());
        // With nobody chosen the button cannot be pressed at all, so the banner checks start once
        // a person is.
        QVERIFY(!console->find<VeltrinButton>(QStringLiteral("grant-save"))->isActive());
        // Any person will do, as nothing may be sent. The last check asks the server about this
        // same person.
        const QString person = picker->props().entries.front().key;
        choosePerson(person);
        console->press(QStringLiteral("grant-save"));
        // Compared without waiting: the sheet refuses by itself, before any call to the server.
        QCOMPARE(bannerText(QStringLiteral("grant-error")), ui::GrantSheet::choiceMessage);

        // A new application drops the role chosen in the old one.
        pick(QStringLiteral("grant-app"), QStringLiteral("Activation desk"));
        pick(QStringLiteral("grant-rolepick"), QStringLiteral("Viewer"));
        pick(QStringLiteral("grant-app"), QStringLiteral("Billing console"));
        // Both apps have a role labelled "Viewer", so a choice wrongly kept would look right. The
        // placeholder shows that it is really gone.
        QVERIFY(console->find<VeltrinSelect>(QStringLiteral("grant-rolepick"))->showsPlaceholder());
        QCOMPARE(console->find<VeltrinSelect>(QStringLiteral("grant-rolepick"))->placeholder(),
                 QStringLiteral("Choose a role"));
        QVERIFY(console->find(QStringLiteral("recorded-note")));
        // The reason is filled in, so the missing role is the one thing left to refuse.
        console->type(QStringLiteral("grant-reason"), QStringLiteral("Audit season."));
        console->press(QStringLiteral("grant-save"));
        QCOMPARE(bannerText(QStringLiteral("grant-error")), ui::GrantSheet::choiceMessage);

        pick(QStringLiteral("grant-rolepick"), QStringLiteral("Viewer"));
        // Blanks alone do not make a reason.
        console->type(QStringLiteral("grant-reason"), QStringLiteral("   "));
        console->press(QStringLiteral("grant-save"));
        QCOMPARE(bannerText(QStringLiteral("grant-error")), ui::GrantSheet::reasonMessage);

        console->type(QStringLiteral("grant-reason"), QStringLiteral("Audit season."));
        // The date field exists only while "On a date" is chosen.
        QVERIFY(!console->find(QStringLiteral("expiry-date")));
        pick(QStringLiteral("expiry-select"), QStringLiteral("On a date"));
        QVERIFY(console->find(QStringLiteral("expiry-date")));
        // Worked out at run time, so this date is in the past whenever the test runs.
        const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
        // "2027-3-5" lacks the leading zeros, "2027-02-30" has the right form but names no day of
        // the calendar, and yesterday is a proper date that is already over. The first two share
        // one message.
        for (const auto &[typed, message] :
             {std::pair{QStringLiteral("2027-3-5"), ui::ExpiryController::formatMessage},
              std::pair{QStringLiteral("2027-02-30"), ui::ExpiryController::formatMessage},
              std::pair{yesterday, ui::ExpiryController::pastMessage}}) {
            console->type(QStringLiteral("expiry-date"), typed);
            console->press(QStringLiteral("grant-save"));
            QCOMPARE(bannerText(QStringLiteral("grant-error")), message);
        }
        // The server confirms that none of the refused attempts got through.
        QVERIFY(!grantOf(person, QStringLiteral("billing"), QStringLiteral("billing-viewer")));
    }

    // The operator goes with an operator-scoped role only, even when typed for another.
    void operatorOnlyForScopedRoles()
    {
        openApps(QStringLiteral("matrix"));
        openGrantSheet();
        choosePerson(QStringLiteral("lucas.martin"));
        pick(QStringLiteral("grant-app"), QStringLiteral("Activation desk"));
        pick(QStringLiteral("grant-rolepick"), QStringLiteral("Agent"));
        QVERIFY(console->find(QStringLiteral("grant-operator")));
        // Typed while the agent role shows the field. Choosing Viewer next hides it, and the text
        // must not go along with the grant.
        console->type(QStringLiteral("grant-operator"), QStringLiteral("op-nordic"));
        pick(QStringLiteral("grant-rolepick"), QStringLiteral("Viewer"));
        QVERIFY(!console->find(QStringLiteral("grant-operator")));
        // A role that is not privileged is granted directly; a privileged one would turn the label
        // into "Ask for approval".
        QCOMPARE(console->find<VeltrinButton>(QStringLiteral("grant-save"))->props().label,
                 QStringLiteral("Grant"));
        console->type(QStringLiteral("grant-reason"), QStringLiteral("Looks up lines."));
        console->press(QStringLiteral("grant-save"));
        // If the sheet stays open, the failure message quotes its banner, so the server's reason
        // can be read in the test's output.
        QTRY_VERIFY2(!console->find(QStringLiteral("grant-save")),
                     qPrintable(bannerText(QStringLiteral("grant-error"))));
        auto viewer = grantOf(QStringLiteral("lucas.martin"), QStringLiteral("activation"),
                              QStringLiteral("activation-viewer"));
        QVERIFY(viewer);
        // No operator was stored, although one had been typed before the role was changed.
        QCOMPARE(text(viewer->operator_id()), QString());
        QCOMPARE(text(viewer->reason()), QStringLiteral("Looks up lines."));
        // The sheet's default of no expiry leaves the field unset instead of sending some far-off
        // date.
        QVERIFY(!viewer->has_expires_at());

        openGrantSheet();
        choosePerson(QStringLiteral("lucas.martin"));
        pick(QStringLiteral("grant-app"), QStringLiteral("Activation desk"));
        pick(QStringLiteral("grant-rolepick"), QStringLiteral("Agent"));
        // The blanks around the id have to be cut off: the server is expected to hold "op-nordic".
        console->type(QStringLiteral("grant-operator"), QStringLiteral("  op-nordic "));
        console->type(QStringLiteral("grant-reason"), QStringLiteral("Nordic lines."));
        console->press(QStringLiteral("grant-save"));
        QTRY_VERIFY2(!console->find(QStringLiteral("grant-save")),
                     qPrintable(bannerText(QStringLiteral("grant-error"))));
        auto agent = grantOf(QStringLiteral("lucas.martin"), QStringLiteral("activation"),
                             QStringLiteral("activation-agent"));
        QVERIFY(agent);
        QCOMPARE(text(agent->operator_id()), QStringLiteral("op-nordic"));
    }

    // A privileged role is asked for, and the server's request names who can approve it.
    void privilegedGrantBecomesRequest()
    {
        openApps(QStringLiteral("matrix"));
        openGrantSheet();
        choosePerson(QStringLiteral("eva.novak"));
        pick(QStringLiteral("grant-app"), QStringLiteral("Status board"));
        // The select marks a privileged role in its label, so the full label is needed to find it.
        pick(QStringLiteral("grant-rolepick"), QStringLiteral("Publisher (privileged)"));
        // The sheet announces the second person before anything is sent, in a note and in the
        // button's label.
        QVERIFY(console->find(QStringLiteral("grant-second-person")));
        QCOMPARE(console->find<VeltrinButton>(QStringLiteral("grant-save"))->props().label,
                 QStringLiteral("Ask for approval"));
        console->type(QStringLiteral("grant-reason"), QStringLiteral("Incident lead this week."));
        console->press(QStringLiteral("grant-save"));
        // The answer is a request and not a grant, so a new panel opens with its own button while
        // the grant sheet closes.
        QTRY_VERIFY(console->find(QStringLiteral("request-done")));
        QTRY_VERIFY(!console->find(QStringLiteral("grant-save")));

        // Asks the server for the pending requests, to get the id and the approvers that the panel
        // has to show.
        const auto pending = awaitSync(api()->listApprovals({.states = {v1::APPROVAL_STATE_PENDING}}));
        std::optional<v1::ApprovalRequest> asked;
        // Matched by person and role, as the server may hold other pending requests.
        for (const auto &request : pending.requests())
            if (request.target_username() == "eva.novak" && request.grant().role() == "board-publisher")
                asked = request;
        QVERIFY(asked);
        QStringList approvers;
        for (const auto &name : asked->eligible_approvers())
            approvers << text(name);
        QVERIFY(!approvers.isEmpty());
        // The label is named after the request id, so finding it proves that the panel shows this
        // very request. The names must be in the server's order.
        auto *who = console->find<VeltrinLabel>(QStringLiteral("who-approves-") + text(asked->id()));
        QVERIFY(who);
        QCOMPARE(who->text(), QStringLiteral("Can approve: ") + approvers.join(QStringLiteral(", ")));
        console->press(QStringLiteral("request-done"));
        QTRY_VERIFY(!console->find(QStringLiteral("request-done")));
        // Asking gives nothing yet: until someone approves, the server has no such grant.
        QVERIFY(!grantOf(QStringLiteral("eva.novak"), QStringLiteral("status-board"),
                         QStringLiteral("board-publisher")));
    }

    // A refused change leaves the sheet open with the server's words; a second press while
    // the first is under way sends nothing.
    void serverRefusalKeepsSheetOpen()
    {
        openApps(QStringLiteral("matrix"));
        // Applies to the next GrantRole call alone, which the second half of the test relies on.
        server->admin({QStringLiteral("fault"), QStringLiteral("GrantRole"), QStringLiteral("--status"),
                       QStringLiteral("9"), QStringLiteral("--message"), QStringLiteral("Not today.")});
        openGrantSheet();
        choosePerson(QStringLiteral("zoe.laurent"));
        pick(QStringLiteral("grant-app"), QStringLiteral("Billing console"));
        pick(QStringLiteral("grant-rolepick"), QStringLiteral("Viewer"));
        console->type(QStringLiteral("grant-reason"), QStringLiteral("Month end."));
        auto *save = console->find<VeltrinButton>(QStringLiteral("grant-save"));
        console->press(QStringLiteral("grant-save"));
        // Checked right after the press, while the answer is still on its way.
        QVERIFY(save->props().busy && !save->isActive());
        // Clicks the widget itself during the call; the disabled button has to swallow it.
        QTest::mouseClick(save, Qt::LeftButton);
        // Had the second press gone out, it would have passed the one-time fault and closed the sheet.
        QTRY_COMPARE(bannerText(QStringLiteral("grant-error")), QStringLiteral("Not today."));
        // Leaves a stray second request time to come back and close the sheet before its presence
        // is checked.
        QTest::qWait(300);
        QVERIFY(console->find(QStringLiteral("grant-save")));
        QVERIFY(!grantOf(QStringLiteral("zoe.laurent"), QStringLiteral("billing"),
                         QStringLiteral("billing-viewer")));
        // The choices survive the refusal, so the user can try again without entering them anew.
        QCOMPARE(console->find<VeltrinSelect>(QStringLiteral("grant-rolepick"))->shownText(),
                 QStringLiteral("Viewer"));

        // The fault has been used up by the first call, so the same entries now go through.
        console->press(QStringLiteral("grant-save"));
        QTRY_VERIFY2(!console->find(QStringLiteral("grant-save")),
                     qPrintable(bannerText(QStringLiteral("grant-error"))));
        QVERIFY(grantOf(QStringLiteral("zoe.laurent"), QStringLiteral("billing"),
                        QStringLiteral("billing-viewer")));
    }

    // The matrix and the sheets read out to a screen reader and work from the keyboard.
    void screenReaderAndKeyboard()
    {
        openApps();
        QVERIFY2(unannounced(console->window.get()).isEmpty(),
                 qPrintable(unannounced(console->window.get())));
        openApps(QStringLiteral("matrix"));
        QVERIFY2(unannounced(console->window.get()).isEmpty(),
                 qPrintable(unannounced(console->window.get())));

        auto *matrix = QAccessible::queryAccessibleInterface(table());
        // A screen reader walks the cells through this table interface, so it has to agree with
        // the widget on its size, its headers and its cell texts.
        QVERIFY(matrix && matrix->tableInterface());
        QCOMPARE(matrix->role(), QAccessible::Table);
        QCOMPARE(matrix->tableInterface()->rowCount(), table()->rowCount());
        QCOMPARE(matrix->tableInterface()->columnCount(), table()->columnCount());
        QCOMPARE(matrix->tableInterface()->columnDescription(0), QStringLiteral("Person"));
        auto *cell = matrix->tableInterface()->cellAt(0, 0);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), table()->cellText(0, 0));
        QVERIFY(cell->text(QAccessible::Name).endsWith(QLatin1Char(')')));

        openGrantSheet();
        choosePerson(QStringLiteral("lucas.martin"));
        // An agent role and a date expiry bring up the two optional fields, so the walk and the
        // tab chain cover the sheet at its fullest.
        pick(QStringLiteral("grant-app"), QStringLiteral("Activation desk"));
        pick(QStringLiteral("grant-rolepick"), QStringLiteral("Agent"));
        pick(QStringLiteral("expiry-select"), QStringLiteral("On a date"));
        QVERIFY2(unannounced(console->window.get()).isEmpty(),
                 qPrintable(unannounced(console->window.get())));
        // Tab moves the focus only in an active window, and focusWidget() is null without one.
        // Both waits are needed before the first key.
        console->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(console->window.get()));
        console->find(QStringLiteral("grant-person"))->setFocus();
        QTRY_VERIFY(QApplication::focusWidget());
        // Starts at the person field and goes round at least once. The check below asks that each
        // control is reached, not in which order.
        const QStringList chain = tabChain(20);
        for (const char *id : {"grant-person", "grant-app", "grant-rolepick", "grant-operator",
                               "expiry-select", "expiry-date", "grant-reason", "grant-cancel", "grant-save"})
            QVERIFY2(chain.contains(QLatin1String(id)),
                     qPrintable(id + QStringLiteral(" not in ") + chain.join(' ')));
        // Nothing behind the sheet is reached while it is open.
        QVERIFY2(!chain.contains(QStringLiteral("matrix-table")), qPrintable(chain.join(' ')));

        // Escape dismisses it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!console->find(QStringLiteral("grant-save")));
    }

    // The expiry sheet starts at 30 days, wants a reason, and sets the end it shows.
    void expirySheet()
    {
        openApps();
        // An ordinary role to begin with, given without an end, so that any expiry found later
        // comes from the expiry sheet.
        grantThroughSheet(QStringLiteral("rafael.silva"), QStringLiteral("Network operations"),
                          QStringLiteral("Observer"));
        QTRY_VERIFY2(!console->find(QStringLiteral("grant-save")),
                     qPrintable(bannerText(QStringLiteral("grant-error"))));
        auto grant = grantOf(QStringLiteral("rafael.silva"), QStringLiteral("network-ops"),
                             QStringLiteral("noc-observer"));
        QVERIFY(grant);

        // Opened directly on the screen with the grant just read from the server, not through a
        // button.
        ui::showExpirySheet(screen(), console->root()->context(), *grant);
        QTRY_VERIFY(console->find(QStringLiteral("expiry-save")));
        auto *sheet = console->window->findChild<ui::ExpirySheet *>();
        QCOMPARE(sheet->findChild<VeltrinSheet *>()->title(), QStringLiteral("Set expiry"));
        QCOMPARE(console->find<VeltrinSelect>(QStringLiteral("expiry-select"))->shownText(),
                 QStringLiteral("30 days"));
        console->press(QStringLiteral("expiry-save"));
        // The end is already filled in, so the missing reason is all that the sheet can refuse.
        QCOMPARE(bannerText(QStringLiteral("expiry-error")), ui::ExpirySheet::reasonMessage);

        console->type(QStringLiteral("expiry-reason"), QStringLiteral("Project ends."));
        // Taken before the press, so the end the sheet works out cannot lie earlier than this
        // moment plus 30 days.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        console->press(QStringLiteral("expiry-save"));
        QTRY_VERIFY(!console->find(QStringLiteral("expiry-save")));
        // The role is not privileged, so the change takes effect without a request.
        QVERIFY(!console->find(QStringLiteral("request-done")));
        grant = grantOf(QStringLiteral("rafael.silva"), QStringLiteral("network-ops"),
                        QStringLiteral("noc-observer"));
        const auto ends = api::instant(grant->expires_at());
        QVERIFY(ends);
        // 30 days are 2,592,000 seconds. What remains is the time between `before` and the moment
        // the sheet took as its start: pressed two seconds later, it is 2. Up to 59 is accepted
        // for a slow machine.
        const qint64 late = before.secsTo(*ends) - 30 * 86400;
        QVERIFY2(late >= 0 && late < 60, qPrintable(QString::number(late)));
    }

    // Over a directory of 10,000 people, with the keyboard alone: the picker offers every
    // active person and chooses nobody in advance; a user name typed into it finds its
    // person, and the role reaches the server for that person.
    void grantByKeyboardAmongTenThousand()
    {
        // A server and a console of its own, so the shared demo stays as it is. The harness is
        // declared after the server and so destroyed before it.
        DevServer large(QStringLiteral("large:10000"));
        QVERIFY(large.port());
        ConsoleHarness big(&large);
        big.launch();
        big.signIn(large, QStringLiteral("admin"));
        QTRY_VERIFY(big.signedIn());
        auto &store = big.controller().workspace()->apps();
        big.root()->navigation().go(ui::Section::apps);
        QTRY_VERIFY(big.find<ui::AppsScreen>(QString()));
        auto *screen = big.find<ui::AppsScreen>(QString());
        auto *tabs = screen->findChild<VeltrinSegmented *>(QStringLiteral("apps-tab"));
        QVERIFY(tabs);
        tabs->choose(1);
        // Reading the whole directory takes longer than the usual wait allows. The size is part of
        // the condition, so a partial or small result does not count as loaded.
        QTRY_VERIFY_WITH_TIMEOUT(store.loaded() && !store.loading() && store.rows().size() > 8000, 30000);
        QStringList active;
        for (const auto &row : store.rows()) {
            if (row->person().state() == v1::PERSON_STATE_ACTIVE)
                active << text(row->person().username());
        }
        QVERIFY(active.size() > 8000);

        big.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(big.window.get()));
        big.press(QStringLiteral("apps-grant"));
        QTRY_VERIFY(big.find(QStringLiteral("grant-save")));
        auto *picker = big.find<VeltrinPicker>(QStringLiteral("grant-person"));
        QVERIFY(picker);
        // Every active person is offered, and with nothing typed every one of them matches.
        QCOMPARE(int(picker->props().entries.size()), active.size());
        QCOMPARE(int(picker->matches().size()), active.size());
        QVERIFY(!picker->chosen());
        QVERIFY(!big.find<VeltrinButton>(QStringLiteral("grant-save"))->isActive());

        // Part of a name first: many match; then the whole user name: one.
        const QString person = active.at(active.size() * 3 / 4);
        // From here on the focus alone decides where the keys go, so each step first tabs to its
        // control and fails if Tab cannot reach it.
        QVERIFY(tabTo(QStringLiteral("grant-person")));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Kaia"));
        // The bounds show that a partial name narrows the list and still leaves plenty, without
        // tying the test to an exact number.
        QVERIFY(picker->matches().size() > 100 && int(picker->matches().size()) < active.size());
        // One Backspace for each of the four letters of "Kaia", as there is no mouse here to clear
        // the field.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        // The person sits three quarters of the way down the list; of 8,400 active people it would
        // be index 6,300. A picker that searched only its first entries would not find them.
        QTest::keyClicks(QApplication::focusWidget(), person);
        QCOMPARE(int(picker->matches().size()), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(picker->chosen() && picker->chosen()->key == person);
        QVERIFY(big.find(QStringLiteral("grant-save"))); // Return chose; it did not close the sheet

        // The app and the role by type-ahead, the reason typed, the grant by Space.
        QVERIFY(tabTo(QStringLiteral("grant-app")));
        // The letters typed onto the closed select choose the option they begin; "Activation" is
        // enough for "Activation desk".
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Activation"));
        QCOMPARE(big.find<VeltrinSelect>(QStringLiteral("grant-app"))->shownText(),
                 QStringLiteral("Activation desk"));
        QVERIFY(tabTo(QStringLiteral("grant-rolepick")));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Viewer"));
        QCOMPARE(big.find<VeltrinSelect>(QStringLiteral("grant-rolepick"))->shownText(),
                 QStringLiteral("Viewer"));
        QVERIFY(tabTo(QStringLiteral("grant-reason")));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Covers the night shift."));
        QVERIFY(tabTo(QStringLiteral("grant-save")));
        // Space presses the button that has the focus, so the grant is made without the mouse as
        // well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!big.find(QStringLiteral("grant-save")), 10000);

        // Goes through this console's own API; the class's api() and grantOf() would ask the demo
        // server instead.
        const auto detail = awaitSync(big.controller().workspace()->api()->getPerson(person));
        // Looks through all the person's grants, since they may have held others before this one.
        bool granted = false;
        for (const auto &grant : detail.grants())
            granted |= text(grant.app_id()) == QStringLiteral("activation") &&
                       text(grant.role()) == QStringLiteral("activation-viewer");
        QVERIFY2(granted, qPrintable(person));
    }
};

// The slots are found through moc's output for this class, which has to be included here because
// the class is declared in a .cpp file.
QTEST_MAIN(AppsScreenTest)
#include "test_apps_screen.moc"
