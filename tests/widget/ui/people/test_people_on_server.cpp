// The people section against the development identity server: what an identity-admin
// changes there, a version conflict made by a second console, and what an auditor sees.
#include "tests/widget/app/ConsoleHarness.h"

#include "kit/VeltrinApp.h"
#include "kit/VeltrinDialog.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinScaffold.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinTable.h"
#include "state/PeopleStore.h"
#include "state/Workspace.h"
#include "tests/support/AccessibleWalk.h"
#include "tests/support/AwaitSync.h"
#include "ui/common/Details.h"
#include "ui/common/Navigation.h"

using namespace quorvel;
using namespace quorvel::test;
namespace v1 = veltrin::identity::v1;

namespace {

// A console on the People section, signed in as a given user, with the steps the tests share:
// select a person, give a reason, read the linked accounts, find an alert. Tests act through the
// widgets and then wait on the people store or on a named widget, since each change goes to the
// server and comes back later. Two of these on one DevServer make two people working at once.
struct PeopleOnServer : ConsoleHarness {
    using ConsoleHarness::ConsoleHarness;

    // The user decides what the section offers: the tests sign in as admin, mara.lind or auditor.
    // A failed wait returns from this helper only.
    void openPeopleAs(const DevServer &server, const QString &user)
    {
        launch();
        signIn(server, user);
        QTRY_VERIFY(signedIn());
        root()->navigation().go(ui::Section::people);
        QTRY_VERIFY(people().loaded() && !people().loading());
    }

    state::PeopleStore &people() const { return controller().workspace()->people(); }

    // Selects a row as a click does.
    void clickRow(const QString &username)
    {
        // Narrows the list by search first, so the row is on screen whatever its place in the
        // list. The search text stays afterwards, and the table keeps showing that one person.
        auto *search = find<VeltrinSearchField>(QStringLiteral("people-search"));
        search->controller()->setText(username);
        auto *table = find<VeltrinTable>(QStringLiteral("people-table"));
        // The name must match exactly one person under the current state filter. An offboarded
        // person, for instance, is not found until the filter includes them.
        QTRY_COMPARE(table->rowCount(), 1);
        // The row's widget can come later than the row count, so it is waited for before it is
        // fetched and clicked.
        QTRY_VERIFY(table->findChild<VeltrinTableKey *>(QStringLiteral("row-") + username));
        auto *key = table->findChild<VeltrinTableKey *>(QStringLiteral("row-") + username);
        // The click goes to the key's surface, the widget that takes the mouse, at the middle of
        // the row.
        QTest::mouseClick(key->surface(), Qt::LeftButton, {}, key->rect().center());
        // The pane draws on the turn after the store has the detail; until then it may
        // still show the person selected before.
        QTRY_VERIFY(people().detail() && people().detail()->person().username() == username.toStdString());
        QTRY_VERIFY(find(QStringLiteral("person-detail")));
    }

    // Answers the reason dialog that actions such as offboard and disable open before they run. It
    // returns right after the press, so the caller has to wait for the result.
    void confirmReason(const QString &reason)
    {
        QTRY_VERIFY(find(QStringLiteral("reason-field")));
        type(QStringLiteral("reason-field"), reason);
        press(QStringLiteral("reason-confirm"));
    }

    // The external ids in the order the store holds them, which lets a test compare whole lists.
    // Needs a selected person whose detail has loaded.
    QStringList linkedTitles() const
    {
        QStringList titles;
        for (const auto &account : people().detail()->person().linked_accounts())
            titles << QString::fromStdString(account.external_id());
        return titles;
    }

    // Skips alerts that exist but are hidden, and returns null when none is showing, so it serves
    // to wait both for an alert and for its end.
    VeltrinAlert *alert() const
    {
        for (auto *found : window->findChildren<VeltrinAlert *>())
            if (found->isVisible())
                return found;
        return nullptr;
    }
};

// What a screen reader could not announce in the window, one object a line.
QString unannounced(QWidget *window)
{
    // An empty result means that everything is announced. A window with nothing interactive counts
    // as a failure, because a walk that found nothing would otherwise pass.
    const auto walk = walkAccessible(window);
    return walk.interactive == 0 ? QStringLiteral("nothing to reach") : walk.unannounced.join('\n');
}

} // namespace

// Every test starts a server of its own, so the changes one test makes to the seeded people never
// reach another.
class PeopleOnServerTest : public QObject {
    Q_OBJECT

private slots:
    // List, search, create with the initial password shown once, link and unlink accounts
    // (whole lists, in order), then offboard with the steps left to do by hand.
    void adminManagesAPerson()
    {
        DevServer server;
        PeopleOnServer console(&server);
        console.openPeopleAs(server, QStringLiteral("admin"));
        // The demo seed holds 40 people, 3 of them offboarded.
        QCOMPARE(console.people().people().size(), 37);
        auto *filter = console.find<VeltrinSelect>(QStringLiteral("people-filter"));
        // Option 4 shows everyone, so the 3 offboarded people join the 37 already listed.
        filter->choose(4);
        QTRY_COMPARE(console.people().people().size(), 40);

        console.press(QStringLiteral("new-person"));
        QTRY_VERIFY(console.find(QStringLiteral("create-user")));
        // The blanks around the name are deliberate: the person must end up selected as
        // "new.hire", without them.
        console.type(QStringLiteral("create-user"), QStringLiteral(" new.hire "));
        console.type(QStringLiteral("create-name"), QStringLiteral("Nina Hire"));
        console.press(QStringLiteral("create-save"));
        QTRY_VERIFY(console.find(QStringLiteral("initial-password")));
        // The new person is selected while the initial password is still on screen.
        QTRY_COMPARE(console.people().selected(), std::optional<QString>(QStringLiteral("new.hire")));
        console.press(QStringLiteral("created-done"));
        // The 40 people from before and the new one.
        QTRY_COMPARE(console.people().people().size(), 41);

        console.clickRow(QStringLiteral("member"));
        // Kept for the comparisons below, which check the order of the accounts as well as their
        // number.
        const QStringList before = console.linkedTitles();
        QCOMPARE(before.size(), 2);
        console.press(QStringLiteral("linked-add"));
        QTRY_VERIFY(console.find(QStringLiteral("linked-store")));
        auto *store = console.find<VeltrinSelect>(QStringLiteral("linked-store"));
        store->choose(3); // "Other account"
        console.type(QStringLiteral("linked-id"), QStringLiteral("wiki-member"));
        console.press(QStringLiteral("linked-save"));
        // A new account goes to the end of the list: two from before, then wiki-member.
        QTRY_COMPARE(console.linkedTitles(), before + QStringList{"wiki-member"});
        QTRY_VERIFY(console.find(QStringLiteral("linked-remove-0")));
        // The number in the button's name is the position in the list. Removing 0 from first,
        // second, wiki-member leaves second, wiki-member, which is why before[1] comes first
        // below.
        console.press(QStringLiteral("linked-remove-0"));
        QTRY_COMPARE(console.linkedTitles(), (QStringList{before[1], "wiki-member"}));

        // Looked up anew on each try, with the null check first: the pane may be redrawing after
        // the unlink, and the button may be missing or inactive for a moment.
        QTRY_VERIFY(console.find<VeltrinButton>(QStringLiteral("act-offboard")) &&
                    console.find<VeltrinButton>(QStringLiteral("act-offboard"))->isActive());
        console.press(QStringLiteral("act-offboard"));
        console.confirmReason(QStringLiteral("left the company 2026-11-30"));
        QTRY_VERIFY(console.find(QStringLiteral("offboard-summary")));
        QCOMPARE(console.find<VeltrinLabel>(QStringLiteral("offboard-steps-title"))->text(),
                 QStringLiteral("Still to do by hand (2)"));
        console.press(QStringLiteral("offboard-done"));
        // Offboarding changes the state but keeps the person and the selection, so the detail can
        // still be read.
        QTRY_COMPARE(console.people().detail()->person().state(), v1::PERSON_STATE_OFFBOARDED);
        // Offboard has to give way to enable for someone who is already offboarded.
        QTRY_VERIFY(!console.find(QStringLiteral("act-offboard")));
        QVERIFY(console.find(QStringLiteral("act-enable")));
        QVERIFY(console.find(QStringLiteral("state-banner")));
    }

    // Someone else changes the person first: only the conflict dialog, over the person as
    // the server now has them.
    void secondConsoleChangesThePersonFirst()
    {
        DevServer server;
        PeopleOnServer first(&server);
        first.openPeopleAs(server, QStringLiteral("admin"));
        first.clickRow(QStringLiteral("ben.carter"));
        // The version the first console saw before the other change; the conflict must leave it
        // with a later one.
        const auto seen = first.people().version();

        // A second window in the same process and on the same server, signed in as another user.
        PeopleOnServer second(&server);
        second.openPeopleAs(server, QStringLiteral("mara.lind"));
        second.clickRow(QStringLiteral("ben.carter"));
        second.press(QStringLiteral("edit-person"));
        QTRY_VERIFY(second.find(QStringLiteral("edit-note")));
        second.type(QStringLiteral("edit-note"), QStringLiteral("Moved to billing"));
        second.press(QStringLiteral("edit-save"));
        // Waits until the second console's save has gone through, so that the first one is sure to
        // act on a changed person.
        QTRY_COMPARE(second.people().detail()->person().note(), std::string("Moved to billing"));

        // Opening the second console may have taken the activation from the first window, which
        // has to receive the typing that follows.
        first.window->activateWindow();
        first.press(QStringLiteral("act-disable"));
        first.confirmReason(QStringLiteral("left"));
        QTRY_VERIFY(first.alert());
        QCOMPARE(first.alert()->title(), QStringLiteral("Changed by someone else"));
        // Checked without a wait: by the time the alert shows, the store must already hold the
        // other console's note.
        QCOMPARE(first.people().detail()->person().note(), std::string("Moved to billing"));
        QVERIFY(first.people().version() > seen);
        // The refused action must not have been applied, nor repeated against the newer version.
        QCOMPARE(first.people().detail()->person().state(), v1::PERSON_STATE_ACTIVE);
        first.press(QStringLiteral("dialog-ok"));
        QTRY_VERIFY(!first.alert());
    }

    // Each row names the button that opens a sheet, a field to fill in and the button that saves.
    // The test body is the same for both.
    void sheetOpenWhileSomeoneElseChangesThePerson_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("save");
        QTest::newRow("edit") << "edit-person"
                              << "edit-name"
                              << "edit-save";
        QTest::newRow("link") << "linked-add"
                              << "linked-id"
                              << "linked-save";
    }

    // A second console changes the person while a sheet is open over them, and the live
    // event shows it under the sheet: saving is a conflict, and the other change stays.
    void sheetOpenWhileSomeoneElseChangesThePerson()
    {
        QFETCH(QString, opener);
        QFETCH(QString, field);
        QFETCH(QString, save);
        DevServer server;
        PeopleOnServer first(&server);
        first.openPeopleAs(server, QStringLiteral("admin"));
        first.clickRow(QStringLiteral("member"));
        // Read before anything changes; in the link row this is the proof that the refused save
        // added no account.
        const auto linkedBefore = first.linkedTitles();
        first.press(opener);
        // The save button stands for the open sheet. The other change must come after this point,
        // or the sheet would open on the new version.
        QTRY_VERIFY(first.find(save));

        PeopleOnServer second(&server);
        second.openPeopleAs(server, QStringLiteral("mara.lind"));
        second.clickRow(QStringLiteral("member"));
        // Goes straight to the second console's store instead of through its sheet, and passes the
        // version that console holds. awaitSync returns once the call has finished.
        awaitSync(second.people().update(QStringLiteral("member"), second.people().version(),
                                         QStringLiteral("Member Elsewhere"),
                                         QStringLiteral("Moved to billing")));
        // The first console does nothing here; the note has to reach it by itself while its sheet
        // stays open.
        QTRY_COMPARE(first.people().detail()->person().note(), std::string("Moved to billing"));

        // "Mine" becomes the name in the edit row and the account id in the link row.
        first.type(field, QStringLiteral("Mine"));
        first.press(save);
        QTRY_VERIFY(first.alert());
        QCOMPARE(first.alert()->title(), QStringLiteral("Changed by someone else"));
        first.press(QStringLiteral("dialog-ok"));
        QTRY_VERIFY(!first.alert());
        // Asked of the server through the second console, so the check does not rest on what the
        // first one has in its store.
        const auto now =
            awaitSync(second.controller().workspace()->api()->getPerson(QStringLiteral("member")));
        // In the edit row a save that got through would have left "Mine" here.
        QCOMPARE(now.person().display_name(), std::string("Member Elsewhere"));
        QCOMPARE(first.linkedTitles(), linkedBefore);
    }

    // The list, the detail and each sheet by keyboard alone, and everything in them named
    // for a screen reader.
    // What the list tells of each person's sign-in beside the state, as a screen reader reads it.
    void statusMarksBesideTheState_data()
    {
        // stateCell is the whole text of the cell, except where it ends in "until ": there it is
        // only the beginning, since the time that follows is not fixed.
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("stateCell");
        QTest::newRow("nothing to tell") << "mara.lind"
                                         << "Active";
        QTest::newRow("locked") << "leo.park"
                                << "Active, Sign-in locked until ";
        QTest::newRow("must change password") << "ben.carter"
                                              << "Active, Must change password";
        QTest::newRow("no second factor") << "clara.nilsen"
                                          << "Active, No second factor";
        // With two marks the order counts too: the second factor comes before the password.
        QTest::newRow("both") << "newcomer"
                              << "Active, No second factor, Must change password";
        QTest::newRow("offboarded: none") << "erik.holm"
                                          << "Offboarded";
    }

    void statusMarksBesideTheState()
    {
        QFETCH(QString, username);
        QFETCH(QString, stateCell);
        DevServer server;
        PeopleOnServer console(&server);
        console.openPeopleAs(server, QStringLiteral("admin"));
        // Needed for erik.holm, who is offboarded and missing from the list the section opens
        // with.
        console.find<VeltrinSelect>(QStringLiteral("people-filter"))->choose(4); // Everyone
        console.find<VeltrinSearchField>(QStringLiteral("people-search"))->controller()->setText(username);
        auto *table = console.find<VeltrinTable>(QStringLiteral("people-table"));
        QTRY_COMPARE(table->rowCount(), 1);
        // One row alone does not prove that the search has been applied to the right person, so
        // the user name in column 1 is checked before the state in column 2 is read.
        QTRY_COMPARE(table->cellText(0, 1), username);
        const QString cell = table->cellText(0, 2);
        // The size check asks for something after "until "; a cell that stops there fails.
        if (stateCell.endsWith(QLatin1String("until ")))
            QVERIFY2(cell.startsWith(stateCell) && cell.size() > stateCell.size(), qPrintable(cell));
        else
            QCOMPARE(cell, stateCell);
    }

    // Walks the window again after each change of view, since a new pane, dialog or sheet brings
    // new objects that need names.
    void keyboardAndScreenReader()
    {
        DevServer server;
        PeopleOnServer console(&server);
        console.openPeopleAs(server, QStringLiteral("admin"));
        // Qt gives keyboard focus only within an active window, and all that follows depends on
        // focusWidget().
        QVERIFY(QTest::qWaitForWindowActive(console.window.get()));
        auto *table = console.find<VeltrinTable>(QStringLiteral("people-table"));
        table->setFocus(Qt::TabFocusReason);
        // From a table with nothing selected, Down alone must select a person and open the detail.
        QTest::keyClick(table, Qt::Key_Down);
        QTRY_VERIFY(console.people().selected().has_value());
        QTRY_VERIFY(console.find(QStringLiteral("person-detail")));
        // The person's facts (Created, Last sign-in, Note) are on screen.
        QTRY_VERIFY(std::ranges::any_of(console.window->findChildren<ui::FactRow *>(),
                                        [](const ui::FactRow *row) { return row->isVisible(); }));
        QCOMPARE(unannounced(console.window.get()), QString());

        console.clickRow(QStringLiteral("member"));
        QCOMPARE(unannounced(console.window.get()), QString());
        // Tab from the table reaches the detail's buttons; Space presses one.
        table->setFocus(Qt::TabFocusReason);
        QWidget *focused = nullptr;
        // At most 30 steps, so a button that Tab cannot reach fails the check below instead of
        // looping for ever.
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            focused = QApplication::focusWidget();
            if (focused && focused->objectName() == QLatin1String("act-reset-password"))
                break;
        }
        QVERIFY(focused && focused->objectName() == QLatin1String("act-reset-password"));
        QTest::keyClick(focused, Qt::Key_Space);
        QTRY_VERIFY(console.find(QStringLiteral("reason-field")));
        // The dialog must take the focus by itself. isAncestorOf is false for the widget itself,
        // so the focus has to be on a child of reason-field.
        QTRY_VERIFY(console.find(QStringLiteral("reason-field"))->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(unannounced(console.window.get()), QString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!console.find(QStringLiteral("reason-field")));

        // member is still selected here, which is what the first two sheets act on; new-person
        // needs no selection.
        for (const QString opener : {"linked-add", "edit-person", "new-person"}) {
            console.press(opener);
            QTRY_VERIFY(console.root()->veltrinApp()->navigator()->topOverlay());
            // Lets the sheet settle before the walk.
            QTest::qWait(250);
            QVERIFY2(unannounced(console.window.get()).isEmpty(),
                     qPrintable(unannounced(console.window.get())));
            // Only the open sheet's cancel button is found; the names of the other two give null
            // and are skipped.
            for (const QString cancel : {"linked-cancel", "edit-cancel", "create-cancel"})
                if (auto *button = console.find<VeltrinButton>(cancel))
                    button->click();
            // The overlay must be gone before the next opener is pressed, or the wait for the next
            // sheet would be met by the old one.
            QTRY_VERIFY(!console.root()->veltrinApp()->navigator()->topOverlay());
        }
    }

    // An auditor reads every section of a person and can change nothing.
    void auditorReadsOnly()
    {
        DevServer server;
        PeopleOnServer console(&server);
        console.openPeopleAs(server, QStringLiteral("auditor"));
        // Checked at once, before a person is selected: the list itself must not offer to create
        // anyone.
        QVERIFY(!console.find(QStringLiteral("new-person")));
        console.clickRow(QStringLiteral("omar.haddad"));
        QVERIFY(console.find(QStringLiteral("read-only-note")));
        // The message names the button that should not be there, since the loop would otherwise
        // not tell which one failed.
        for (const QString id : {"act-enable", "act-offboard", "edit-person", "linked-add", "end-all"})
            QVERIFY2(!console.find(id), qPrintable(id));
        // The pending requests are waited for separately, as the detail may be there before they
        // are.
        QTRY_VERIFY(!console.people().detail()->pending_requests().empty());
        const auto request = console.people().detail()->pending_requests(0).id();
        // The button carries the request's id in its name, so this proves that the auditor can
        // open this very request, not just any.
        QVERIFY(console.find(QStringLiteral("open-approvals-") + QString::fromStdString(request)));
    }
};

QTEST_MAIN(PeopleOnServerTest)
#include "test_people_on_server.moc"
