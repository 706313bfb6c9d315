// The people list and person creation on the scripted console: exact requests, paging,
// the person handed over by another screen, and the create sheet's rules.
#include "PeopleFixtures.h"

#include "kit/VeltrinApp.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinTable.h"
#include "state/PeopleStore.h"
#include "state/Workspace.h"
#include "ui/common/AppCommands.h"
#include "ui/common/Navigation.h"
#include "ui/people/CreatePersonSheet.h"
#include "ui/people/PeopleScreen.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// The role PeopleConsole signs in with when a test names none; readerCannotCreate passes another
// one to see the screen without the right to create.
const QString admin = QStringLiteral("identity-admin");

// Turns a filter's label into the position that choose() takes. The list must keep the order of
// the select's own options: "Offboarded" gives 3, "Everyone" gives 4. A label that is not in the
// list gives -1.
int indexOfFilter(const QString &label)
{
    return int(
        QStringList{"Active and disabled", "Active", "Disabled", "Offboarded", "Everyone"}.indexOf(label));
}

// Adds the steps and lookups of the people section to the scripted console. The widgets are looked
// up on each call instead of being kept, because leaving the section and coming back can put other
// widgets in their place.
struct PeopleConsole : FakeConsole {
    explicit PeopleConsole(const QStringList &roles = {admin}) : FakeConsole(roles) {}

    // Signs in and opens the people section; its first load has been answered.
    void openPeople()
    {
        // Tests set their script before this call, so that the answers are ready when the first
        // requests go out.
        launch();
        root->navigation().go(ui::Section::people);
        QTRY_VERIFY(shown<VeltrinTable>(window, QStringLiteral("people-table")));
        // Exactly one list request belongs to the opening. The tests count on from it, so a count
        // of 2 later means one further request. Waiting for loading() to end as well keeps the
        // first answer from arriving in the middle of a test's own steps.
        QTRY_COMPARE(api->count(QStringLiteral("listPeople")), 1);
        QTRY_VERIFY(!people().loading());
    }

    // Goes through the workspace pointer of the controller, so it is for use after openPeople()
    // has signed in.
    state::PeopleStore &people() { return controller.workspace()->people(); }
    VeltrinTable *table() { return shown<VeltrinTable>(window, QStringLiteral("people-table")); }
    VeltrinSelect *filter() { return shown<VeltrinSelect>(window, QStringLiteral("people-filter")); }
    // Needs at least one recorded listPeople call, since constLast() must not be used on an empty
    // list. After clearCalls() a test has to wait for a new request first.
    FakeCall lastList() { return api->calls(QStringLiteral("listPeople")).constLast(); }
};

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// and "_data", if there is one. Each test builds its own PeopleConsole, so neither calls nor
// filters carry over from one test to the next.
class PeopleScreenTest : public QObject {
    Q_OBJECT

private slots:
    // Keystrokes closer than the delay make one request, with the last text, trimmed, and
    // quietly: the list does not turn into "Loading…".
    void searchBurstSendsOneQuery()
    {
        PeopleConsole console;
        console.script = [](FakeAccessApi &api) {
            api.answers.listPeople.always(pageOf({"ann.lee", "bo.ek"}));
        };
        console.openPeople();
        // Drops the opening request from the record, so the counts below start at zero.
        console.api->clearCalls();
        auto *search = shown<VeltrinSearchField>(console.window, QStringLiteral("people-search"));
        // The three steps add up to "ann ", typed with about 100 ms between them. The last step
        // sends two keys, the second a space, which must be gone from the query.
        for (const QString keys : {"a", "n", "n "}) {
            QTest::keyClicks(search->editor(), keys);
            QTest::qWait(100);
            QVERIFY(!console.people().loading());
        }
        // With the wait in the loop this makes about 200 ms since the last key, and still nothing
        // may have been sent. A search delay shorter than that would fail the next line.
        QTest::qWait(100);
        QCOMPARE(console.api->count(QStringLiteral("listPeople")), 0);
        QTRY_COMPARE(console.api->count(QStringLiteral("listPeople")), 1);
        QCOMPARE(console.lastList().arg(QStringLiteral("query")), QStringLiteral("ann"));
        // Long enough for a second search to show up, for instance one started by the trailing
        // space alone.
        QTest::qWait(400);
        QCOMPARE(console.api->count(QStringLiteral("listPeople")), 1);
    }

    void filterSendsItsStates_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("states"); // as the fake records them
        QTest::newRow("everyone sends no filter") << "Everyone" << QString();
        // The expected text is built from the enum's own values joined by a comma, so the rows do
        // not depend on what those values are.
        QTest::newRow("offboarded") << "Offboarded" << QString::number(v1::PERSON_STATE_OFFBOARDED);
        QTest::newRow("active and disabled")
            << "Active and disabled"
            << QStringLiteral("%1,%2").arg(v1::PERSON_STATE_ACTIVE).arg(v1::PERSON_STATE_DISABLED);
    }

    void filterSendsItsStates()
    {
        QFETCH(QString, label);
        QFETCH(QString, states);
        PeopleConsole console;
        console.openPeople();
        console.filter()->choose(indexOfFilter(label));
        // The opening request plus one for the choice. Every row expects the second request, so
        // choosing a filter must send without a further press.
        QTRY_COMPARE(console.api->count(QStringLiteral("listPeople")), 2);
        QCOMPARE(console.lastList().arg(QStringLiteral("states")), states);
        // Also guards indexOfFilter(): if its order and that of the select's options differed,
        // another label would show here.
        QTRY_COMPARE(console.filter()->shownText(), label);
    }

    // A second page is appended; without a further token the button goes. Pressing twice
    // while the page loads asks once.
    void loadMoreAppendsUntilTheLastPage()
    {
        PeopleConsole console;
        // Stays null until the script has run, so it can be used only after openPeople(). The
        // script fills it through a reference, which is why it is declared outside the lambda.
        std::shared_ptr<Deferred<v1::ListPeopleResponse>> second;
        console.script = [&second](FakeAccessApi &api) {
            // Answers are handed out in the order they are queued. The opening request gets the
            // first page with the token "page-2", and the next one waits on the held answer until
            // the test resolves it.
            api.answers.listPeople.reply(pageOf({"ann.lee", "bo.ek"}, "page-2"));
            second = api.answers.listPeople.hold();
        };
        console.openPeople();
        QCOMPARE(console.table()->rowCount(), 2);
        // The button appears only once the answer with the token has been shown, so the pointer is
        // taken after this wait.
        QTRY_VERIFY(shown<VeltrinButton>(console.window, QStringLiteral("people-more")));
        auto *more = shown<VeltrinButton>(console.window, QStringLiteral("people-more"));
        more->click();
        // Nothing is waited for between the two clicks and the answer is held, so the second click
        // falls while the first one's page is still outstanding.
        more->click();
        QTRY_VERIFY(second->awaited());
        QTRY_VERIFY(more->props().busy);
        second->resolve(pageOf({"cy.ng"}));
        QTRY_COMPARE(console.table()->rowCount(), 3);
        // One request for each page. A second click that got through would make this 3.
        QCOMPARE(console.api->count(QStringLiteral("listPeople")), 2);
        QCOMPARE(console.lastList().arg(QStringLiteral("pageToken")), QStringLiteral("page-2"));
        // The page with cy.ng carried no token. The button is looked up again instead of asking
        // `more`, which may no longer exist by now.
        QTRY_VERIFY(!shown<VeltrinButton>(console.window, QStringLiteral("people-more")));
    }

    // A reload that changes a person already listed shows the change, also when the list
    // keeps its length and order.
    void reloadShowsChangedPeople()
    {
        PeopleConsole console;
        auto changed = pageOf({"ann.lee", "bo.ek"});
        // Index 1 is bo.ek. Only his state and version differ between the two answers, so a table
        // that compared just the names or the number of rows would keep showing the old state.
        changed.mutable_people(1)->set_state(v1::PERSON_STATE_DISABLED);
        changed.mutable_people(1)->set_version(8);
        console.script = [changed](FakeAccessApi &api) {
            api.answers.listPeople.reply(pageOf({"ann.lee", "bo.ek"}));
            api.answers.listPeople.reply(changed);
        };
        console.openPeople();
        // Rows and columns count from zero: row 1 is bo.ek and column 2 holds the state.
        QCOMPARE(console.table()->cellText(1, 2), QStringLiteral("Active"));
        pressButton(console.window, QStringLiteral("people-refresh"));
        QTRY_COMPARE(console.table()->cellText(1, 2), QStringLiteral("Disabled"));
        // The other row keeps its state, so the change reached the right person and not the whole
        // column.
        QCOMPARE(console.table()->cellText(0, 2), QStringLiteral("Active"));
    }

    // A person asked for while the list shows only offboarded people: the new screen lists
    // everyone and selects them.
    void personFromAnotherScreenIsListedAndSelected()
    {
        PeopleConsole console;
        console.openPeople();
        console.filter()->choose(indexOfFilter(QStringLiteral("Offboarded")));
        QTRY_COMPARE(console.api->count(QStringLiteral("listPeople")), 2);
        shown<VeltrinSearchField>(console.window, QStringLiteral("people-search"))
            ->controller()
            ->setText("ann");
        // The search has to be out before the section is left. Otherwise its delayed request could
        // fall into the new visit and upset the count of 4 below.
        QTRY_COMPARE(console.api->count(QStringLiteral("listPeople")), 3);
        console.root->navigation().go(ui::Section::apps);
        // The person travels with the navigation call; nothing is selected in the store by hand.
        console.root->navigation().go(ui::Section::people, QStringLiteral("omar.haddad"));
        QTRY_COMPARE(console.people().selected(), std::optional<QString>(QStringLiteral("omar.haddad")));
        // The filter and the search left behind could both hide omar.haddad, so both must be
        // cleared, in the controls as well as in the request.
        QTRY_COMPARE(console.filter()->shownText(), QStringLiteral("Everyone"));
        QCOMPARE(console.lastList().arg(QStringLiteral("states")), QString());
        QCOMPARE(console.lastList().arg(QStringLiteral("query")), QString());
        QCOMPARE(
            shown<VeltrinSearchField>(console.window, QStringLiteral("people-search"))->controller()->text(),
            QString());
        QTest::qWait(400); // past the search delay: clearing the field sends nothing more
        // The four are the opening, the Offboarded filter, the search for ann and a single one for
        // the new visit. Clearing the filter and the search with a request each would make more.
        QCOMPARE(console.api->count(QStringLiteral("listPeople")), 4);
        QCOMPARE(console.api->calls(QStringLiteral("getPerson")).constLast().arg(QStringLiteral("username")),
                 QStringLiteral("omar.haddad"));
        // The handed-over person is used up once the screen has taken it, so it does not stay
        // behind in the navigation for a later visit.
        QVERIFY(!console.root->navigation().person());
    }

    // Coming back to the section, the controls show the filters the store still lists by.
    void controlsShowTheStoreFiltersOnReturn()
    {
        PeopleConsole console;
        console.openPeople();
        shown<VeltrinSearchField>(console.window, QStringLiteral("people-search"))
            ->controller()
            ->setText("ann");
        // Each filter is given time to send its own request before the next one changes; changed
        // together, the two might share one and the counts would no longer be fixed.
        QTRY_COMPARE(console.api->count(QStringLiteral("listPeople")), 2);
        console.filter()->choose(indexOfFilter(QStringLiteral("Disabled")));
        QTRY_COMPARE(console.api->count(QStringLiteral("listPeople")), 3);

        console.root->navigation().go(ui::Section::me);
        console.root->navigation().go(ui::Section::people);
        // Coming back costs exactly one request, the fourth. Filling the controls from the store
        // must not count as the user changing them.
        QTRY_COMPARE(console.api->count(QStringLiteral("listPeople")), 4);
        // filter() gives null until the section is on screen again, so this wait comes before the
        // calls through it.
        QTRY_VERIFY(console.filter());
        QCOMPARE(console.filter()->shownText(), QStringLiteral("Disabled"));
        QCOMPARE(
            shown<VeltrinSearchField>(console.window, QStringLiteral("people-search"))->controller()->text(),
            QStringLiteral("ann"));
        QCOMPARE(console.lastList().arg(QStringLiteral("query")), QStringLiteral("ann"));
        QCOMPARE(console.lastList().arg(QStringLiteral("states")),
                 QString::number(v1::PERSON_STATE_DISABLED));
    }

    void createChecksItsFields_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error"); // empty: sent, with the trimmed user name
        // The user name rule is taken from the sheet, so its wording may change freely. The
        // wording of the name rule is spelled out and has to match exactly.
        const QString userRule = ui::CreatePersonSheet::usernameError;
        const QString nameRule = QStringLiteral("Give the full name, 1 to 80 characters.");
        QTest::newRow("capitals") << "Ann.lee"
                                  << "Ann Lee" << userRule;
        QTest::newRow("leading dot") << ".ann"
                                     << "Ann Lee" << userRule;
        QTest::newRow("leading underscore") << "_ann"
                                            << "Ann Lee" << userRule;
        QTest::newRow("leading hyphen") << "-ann"
                                        << "Ann Lee" << userRule;
        QTest::newRow("one character") << "a"
                                       << "Ann Lee" << userRule;
        // This row and the next mark the upper limit from both sides: 33 characters are refused
        // and 32 are sent. "one character" above is too short.
        QTest::newRow("33 characters") << QString(33, 'a') << "Ann Lee" << userRule;
        QTest::newRow("32 characters") << QString(32, 'a') << "Ann Lee" << QString();
        QTest::newRow("spaces around") << "  ann.lee_2-x  "
                                       << "Ann Lee" << QString();
        QTest::newRow("name of 80") << "ann" << QString(80, 'n') << QString();
        QTest::newRow("name of 81") << "ann" << QString(81, 'n') << nameRule;
        // 84 characters are typed but 80 remain after trimming, so the length is measured on the
        // trimmed name. By the same rule the name of three spaces counts as empty.
        QTest::newRow("name of 80 within spaces") << "ann"
                                                  << "  " + QString(80, 'n') + "  " << QString();
        QTest::newRow("name of spaces") << "ann"
                                        << "   " << nameRule;
    }

    void createChecksItsFields()
    {
        QFETCH(QString, user);
        QFETCH(QString, name);
        QFETCH(QString, error);
        PeopleConsole console;
        v1::CreatePersonResponse created;
        *created.mutable_person() = personNamed(user.trimmed());
        created.set_initial_password("Secret-Once-123");
        // The rows that expect an error get this answer too. They must leave it unused, which the
        // count of createPerson calls shows.
        console.script = [created](FakeAccessApi &api) { api.answers.createPerson.reply(created); };
        console.openPeople();
        pressButton(console.window, QStringLiteral("new-person"));
        QTRY_VERIFY(shown(console.window, QStringLiteral("create-user")));
        typeInto(console.window, QStringLiteral("create-user"), user);
        typeInto(console.window, QStringLiteral("create-name"), name);
        typeInto(console.window, QStringLiteral("create-note"), QStringLiteral("  Ops  "));
        pressButton(console.window, QStringLiteral("create-save"));
        if (!error.isEmpty()) {
            QTRY_VERIFY(shown<VeltrinBanner>(console.window, QStringLiteral("create-error")));
            QCOMPARE(shown<VeltrinBanner>(console.window, QStringLiteral("create-error"))->text(), error);
            // The sheet grew to show the error and every field's help; nothing hides below a scroll.
            auto *sheet = shown<VeltrinSheet>(console.window, QString());
            // A scroll bar maximum of 0 means the content fits its area. It is polled because the
            // sheet needs some turns of the event loop to grow.
            QTRY_COMPARE(sheet->contentArea()->verticalScrollBar()->maximum(), 0);
            // Gives a request that was sent in spite of the error time to be recorded; without the
            // wait the count of 0 could be read too early.
            QTest::qWait(50);
            QCOMPARE(console.api->count(QStringLiteral("createPerson")), 0);
            return;
        }
        QTRY_VERIFY(shown(console.window, QStringLiteral("initial-password")));
        const auto request = console.api->calls(QStringLiteral("createPerson"))
                                 .constFirst()
                                 .request<v1::CreatePersonRequest>();
        QCOMPARE(QString::fromStdString(request.username()), user.trimmed());
        QCOMPARE(QString::fromStdString(request.display_name()), name.trimmed());
        QCOMPARE(QString::fromStdString(request.note()), QStringLiteral("Ops"));
        // The sheet creates a person without any role.
        QCOMPARE(request.grants_size(), 0);
        // The store made the new person the selected one.
        QTRY_COMPARE(console.people().selected(), std::optional<QString>(user.trimmed()));
        // A click outside does not close the password.
        auto *layer = console.root->veltrinApp()->navigator()->overlays().constLast();
        // A point in the corner of the top layer, away from the sheet. The password has to stay
        // until "created-done" is pressed.
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::qWait(50);
        QVERIFY(shown(console.window, QStringLiteral("initial-password")));
        pressButton(console.window, QStringLiteral("created-done"));
        QTRY_VERIFY(console.root->veltrinApp()->navigator()->overlays().isEmpty());
    }

    // A refused creation keeps the sheet and what was typed; a double press sends once.
    void failedCreationKeepsTheForm()
    {
        PeopleConsole console;
        std::shared_ptr<Deferred<v1::CreatePersonResponse>> answer;
        console.script = [&answer](FakeAccessApi &api) { answer = api.answers.createPerson.hold(); };
        console.openPeople();
        // Opens the sheet through the command, where the other creation tests press the
        // "new-person" button.
        console.root->commands().run(ui::Cmd::newItem);
        QTRY_VERIFY(shown(console.window, QStringLiteral("create-user")));
        typeInto(console.window, QStringLiteral("create-user"), QStringLiteral("ann"));
        typeInto(console.window, QStringLiteral("create-name"), QStringLiteral("Ann Lee"));
        auto *create = shown<VeltrinButton>(console.window, QStringLiteral("create-save"));
        // Two clicks and then Return in the name field try to send three times before any answer
        // exists. The count of 1 further down covers all three.
        create->click();
        create->click();
        QTest::keyClick(shown<VeltrinTextField>(console.window, QStringLiteral("create-name"))->editor(),
                        Qt::Key_Return);
        QTRY_VERIFY(answer->awaited());
        // While the request runs the sheet can be neither cancelled nor edited, so the answer
        // still finds the form it belongs to.
        QVERIFY(!shown<VeltrinButton>(console.window, QStringLiteral("create-cancel"))->isActive());
        QVERIFY(!shown<VeltrinTextField>(console.window, QStringLiteral("create-user"))->props().enabled);
        answer->fail(api::ApiError(6, QStringLiteral("The user name ann is taken.")));
        QTRY_VERIFY(shown<VeltrinBanner>(console.window, QStringLiteral("create-error")));
        QCOMPARE(shown<VeltrinBanner>(console.window, QStringLiteral("create-error"))->text(),
                 QStringLiteral("The user name ann is taken."));
        QCOMPARE(console.api->count(QStringLiteral("createPerson")), 1);
        QCOMPARE(shown<VeltrinTextField>(console.window, QStringLiteral("create-name"))->text(),
                 QStringLiteral("Ann Lee"));
        // The fields take input again after the refusal, so the user can correct the name and send
        // once more.
        QVERIFY(shown<VeltrinTextField>(console.window, QStringLiteral("create-user"))->props().enabled);
        pressButton(console.window, QStringLiteral("create-cancel"));
        QTRY_VERIFY(console.root->veltrinApp()->navigator()->overlays().isEmpty());
    }

    // After "Create" the pane shows nothing of the person shown before while the new one is
    // read, and says so when that read fails.
    void createdPersonReplacesTheShownOne()
    {
        PeopleConsole console;
        v1::CreatePersonResponse created;
        *created.mutable_person() = personNamed(QStringLiteral("bob"));
        std::shared_ptr<Deferred<v1::GetPersonResponse>> bob;
        console.script = [created, &bob](FakeAccessApi &api) {
            v1::GetPersonResponse ann;
            *ann.mutable_person() = personNamed(QStringLiteral("ann"));
            // The order of the three answers follows the order of the reads: ann when she is
            // selected, ann again after the creation, then bob. If the store read a person once
            // more or once less, the held answer would go to the wrong read.
            api.answers.getPerson.reply(ann); // selecting her
            api.answers.getPerson.reply(ann); // the refresh after the change
            bob = api.answers.getPerson.hold();
            api.answers.createPerson.reply(created);
        };
        console.openPeople();
        console.people().select(QStringLiteral("ann"));
        QTRY_VERIFY(shown(console.window, QStringLiteral("person-detail")));
        pressButton(console.window, QStringLiteral("new-person"));
        QTRY_VERIFY(shown(console.window, QStringLiteral("create-user")));
        typeInto(console.window, QStringLiteral("create-user"), QStringLiteral("bob"));
        typeInto(console.window, QStringLiteral("create-name"), QStringLiteral("Bob Hill"));
        pressButton(console.window, QStringLiteral("create-save"));
        QTRY_VERIFY(bob->awaited());
        // The read of bob is still held here, so an empty pane is the only right picture: ann's
        // detail would stand beside the selection of bob.
        QTRY_VERIFY(!shown(console.window, QStringLiteral("person-detail")));
        bob->fail(api::ApiError(14, QStringLiteral("Cannot reach the server.")));
        QTRY_VERIFY(shown(console.window, QStringLiteral("person-error")));
        QCOMPARE(shown<VeltrinBanner>(console.window, QStringLiteral("person-error"))->text(),
                 QStringLiteral("Cannot reach the server."));
        QVERIFY(!shown(console.window, QStringLiteral("person-detail")));
        // The creation itself succeeded, so the sheet with the initial password shows even though
        // reading the new person failed.
        QTRY_VERIFY(shown(console.window, QStringLiteral("initial-password")));
    }

    void readerCannotCreate()
    {
        PeopleConsole console({QStringLiteral("identity-auditor")});
        console.openPeople();
        QVERIFY(shown(console.window, QStringLiteral("people-refresh")));
        QVERIFY(!shown(console.window, QStringLiteral("new-person")));
        // Gives the screen time to register its commands. The check for refresh below shows that
        // it did, so the absence of newItem is not just a matter of being early.
        QTest::qWait(50);
        QVERIFY(!console.root->commands().has(ui::Cmd::newItem));
        QVERIFY(console.root->commands().has(ui::Cmd::refresh));
    }
};

// Makes the main function that runs the slots. The moc output is included below because the class
// with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(PeopleScreenTest)
#include "test_people_screen.moc"
