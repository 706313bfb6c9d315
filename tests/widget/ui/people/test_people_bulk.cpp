// Changes to many people at once against the development server: who is left out and why,
// one reason for all, a few calls at a time, every outcome in the results over the window
// (a request with its approvers, a conflict made by another console midway, a refusal that
// stops nothing else), Cancel, a section switch while it runs, and the keyboard alone.
#include "tests/widget/app/ConsoleHarness.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinTable.h"
#include "state/AppsStore.h"
#include "state/PeopleStore.h"
#include "state/Workspace.h"
#include "tests/support/AccessibleWalk.h"
#include "tests/support/OtherClient.h"
#include "ui/common/ApproverInfo.h"
#include "ui/common/Navigation.h"
#include "ui/people/BulkRules.h"
#include "util/Labels.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTemporaryDir>

using namespace quorvel;
using namespace quorvel::test;
namespace v1 = veltrin::identity::v1;

namespace {

// One row of the results table: its outcome column and its detail column, compared as the text a
// person reads.
struct Outcome {
    QString label;
    QString detail;
};

// The harness with the steps the tests below share. The steps that wait are void, since the QtTest
// macros leave a function with a bare return; a failed wait thus ends the step and marks the test
// as failed, while the test's own body runs on.
struct BulkConsole : ConsoleHarness {
    explicit BulkConsole(const DevServer *server) : ConsoleHarness(server)
    {
        // Default member initializers run before this body, so the selector declared at the end of
        // the struct already exists here.
        plugins.registerFileSelector(selector);
    }

    // The order matters: the section can be opened only once the sign-in is through, and the list
    // must be loaded and at rest before a test chooses from it or reads it.
    void openPeople(const DevServer &server, const QString &user = QStringLiteral("admin"))
    {
        launch();
        signIn(server, user);
        QTRY_VERIFY(signedIn());
        root()->navigation().go(ui::Section::people);
        QTRY_VERIFY(people().loaded() && !people().loading());
    }

    state::PeopleStore &people() const { return controller().workspace()->people(); }

    // Sets the choice in the store rather than by clicks on rows, then waits for the pane to
    // follow. The names must differ from each other, as the store gets a set while the header is
    // compared with the length of the list. The expected text is in the plural, so choose two or
    // more.
    void choose(const QStringList &usernames) const
    {
        people().choose(QSet<QString>(usernames.begin(), usernames.end()));
        // The pane is built again once the store has told; the header says how many.
        const QString header = QString::number(usernames.size()) + QStringLiteral(" people selected");
        QTRY_VERIFY(find(QStringLiteral("bulk-header")) &&
                    find(QStringLiteral("bulk-header"))->accessibleName() == header);
    }

    // The first `count` active people of the list besides the signed-in one, in its order.
    QStringList active(int count) const
    {
        // May give fewer than asked when the loaded list does not hold enough, so a test that
        // depends on the number should check it. The signed-in person is left out by the name
        // admin, whoever signed in.
        QStringList found;
        for (const auto &person : people().people())
            if (person.state() == v1::PERSON_STATE_ACTIVE && person.username() != "admin" &&
                found.size() < count)
                found << text(person.username());
        return found;
    }

    // The last step before a batch starts: press an action first, then call this to fill in the
    // reason sheet it opens. For a grant or a revoke the role is picked in between.
    void confirm(const QString &reason) const
    {
        QTRY_VERIFY(find(QStringLiteral("reason-field")));
        type(QStringLiteral("reason-field"), reason);
        press(QStringLiteral("reason-confirm"));
    }

    // Each person's row of the results over the window.
    QMap<QString, Outcome> results() const
    {
        // Keyed by the table's row id, which is the user name; the map sorts by it, so the order
        // of the rows on screen is lost. Without a results table the map is empty, and a test sees
        // that in its size.
        QMap<QString, Outcome> rows;
        auto *table = find<VeltrinTable>(QStringLiteral("bulk-results"));
        if (!table)
            return rows;
        for (int i = 0; i < table->rowCount(); ++i)
            rows.insert(table->idAt(i), {table->cellText(i, 2), table->cellText(i, 3)});
        return rows;
    }

    // Call it once bulk-summary has been waited for, as the label is used without a check.
    QString summary() const { return find<VeltrinLabel>(QStringLiteral("bulk-summary"))->text(); }

    // Shared by the harness, which hands it to the console, and the tests, which set the path to
    // answer with before an export and read afterwards what was asked.
    std::shared_ptr<FakeFileSelector> selector = std::make_shared<FakeFileSelector>();
};

// What a screen reader could not announce in the window, one object a line.
QString unannounced(QWidget *window)
{
    // An empty result means that nothing is wrong. A walk that met no interactive object gets a
    // message of its own, or a window with nothing in it would pass.
    const auto walk = walkAccessible(window);
    return walk.interactive == 0 ? QStringLiteral("nothing to reach")
                                 : walk.unannounced.join(QLatin1Char('\n'));
}

// Asks the server afresh through the given client, so the answer does not depend on what the
// console's list has loaded.
v1::PersonState stateOf(api::AccessApi &api, const QString &username)
{
    return awaitSync(api.getPerson(username)).person().state();
}

} // namespace

// Each test has its own server and console. The usual path is to open the list, choose people,
// press an action, confirm the reason and wait for bulk-summary, which appears once the batch has
// ended. A delay set on the server keeps a batch running long enough to be looked at or disturbed,
// and is set back to 0 afterwards.
class PeopleBulkTest : public QObject {
    Q_OBJECT

private slots:
    // Each case chooses people, perhaps sets the server up to interfere, runs one change for
    // them all and reads every person's outcome, then asks the server what it holds.
    //   people: user names, or "active:N" for the first N active people besides oneself
    //   expected: "user=Outcome[=words in the detail]"; "last" is the last person chosen, and
    //             "one" is any one person, who alone has that outcome
    void outcomes_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("people");
        QTest::addColumn<QString>("interference");
        QTest::addColumn<QStringList>("expected");
        // The counts in each summary add up to the number of people chosen, because someone
        // skipped gets a row too: 3 sent for approval and 1 skipped for four people.
        QTest::addColumn<QString>("summary");

        QTest::newRow("disable: active, already disabled and oneself")
            << "bulk-disable" << QStringList{"admin", "member", "ben.carter", "dana.fox"} << ""
            << QStringList{"admin=Skipped=This is you", "dana.fox=Skipped=Already disabled", "member=Done",
                           "ben.carter=Done"}
            << "2 done, 2 skipped.";
        // The fault hits a single call. Several calls are under way at a time, so the test cannot
        // tell whose it will be and expects "one" instead of a name.
        QTest::newRow("disable: one call refused, the others go on")
            << "bulk-disable" << QStringList{"active:6"} << "fault"
            << QStringList{"one=Refused=The disk is full."} << "5 done, 1 refused.";
        // Ten people are more than are sent at once, which leaves the last one waiting while the
        // first answers come in; the change from outside has to fall into that gap.
        QTest::newRow("disable: another console changes one person midway")
            << "bulk-disable" << QStringList{"active:10"} << "conflict"
            << QStringList{"last=Changed by someone else=Changed since the list was read"}
            << "9 done, 1 changed by someone else.";
        // Only the beginning of the detail is given here; the names after it are compared later
        // with the request the server holds.
        QTest::newRow("grant a privileged role: each a request with its approvers")
            << "bulk-grant" << QStringList{"member", "ben.carter", "lucas.martin", "omar.haddad"} << ""
            << QStringList{"member=Sent for approval=Can approve: ",
                           "ben.carter=Sent for approval=Can approve: ",
                           "lucas.martin=Sent for approval=Can approve: ",
                           "omar.haddad=Skipped=Disabled: roles go to active people"}
            << "3 sent for approval, 1 skipped.";
        QTest::newRow("revoke a role held for an operator, from holders of any state")
            << "bulk-revoke" << QStringList{"anna.schmidt", "eva.novak", "yuki.tanaka", "member"} << ""
            << QStringList{"anna.schmidt=Done=Revoked", "eva.novak=Done", "yuki.tanaka=Done",
                           "member=Skipped=Does not hold this role"}
            << "3 done, 1 skipped.";
        // omar.haddad's enabling already waits for approval (the seed asked for it).
        QTest::newRow("enable: each a request with its approvers, disabled and offboarded alike")
            << "bulk-enable" << QStringList{"dana.fox", "omar.haddad", "erik.holm", "member"} << ""
            << QStringList{"dana.fox=Sent for approval=Can approve: ",
                           "omar.haddad=Refused=already waiting for approval",
                           "erik.holm=Sent for approval=Can approve: ", "member=Skipped=Already active"}
            << "2 sent for approval, 1 refused, 1 skipped.";
        // sofia.rossi is offboarded already and so missing from the list as first shown, which is
        // why the test has to widen the filter before it can choose her.
        QTest::newRow("offboard: active and disabled, neither oneself nor the offboarded")
            << "bulk-offboard" << QStringList{"admin", "karl.lund", "omar.haddad", "sofia.rossi"} << ""
            << QStringList{"admin=Skipped=This is you", "sofia.rossi=Skipped=Already offboarded",
                           "karl.lund=Done=Offboarded", "omar.haddad=Done=1 step left to do by hand"}
            << "2 done, 2 skipped.";
    }

    void outcomes()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, people);
        QFETCH(QString, interference);
        QFETCH(QStringList, expected);
        QFETCH(QString, summary);
        DevServer server;
        BulkConsole console(&server);
        console.openPeople(server);
        // Turns "active:6" into real names: the prefix is 7 characters long, so mid(7) leaves "6".
        // This waits until the list is loaded, as the names are taken from it.
        if (people.size() == 1 && people.first().startsWith(QLatin1String("active:")))
            people = console.active(people.first().mid(7).toInt());
        const auto listed = [&console](const QString &username) {
            return std::ranges::any_of(console.people().people(), [&username](const v1::Person &person) {
                return text(person.username()) == username;
            });
        };
        if (!std::ranges::all_of(people, listed)) {
            // The offboarded are listed under "Everyone" only.
            console.find<VeltrinSelect>(QStringLiteral("people-filter"))->choose(4);
            // Being at rest is not enough, since that can hold before the new filter has led to a
            // read; the second condition shows that the wider list has arrived.
            QTRY_VERIFY(!console.people().loading() && std::ranges::all_of(people, listed));
        }
        // A second client with its own sign-in. It reads what the server holds independently of
        // the console under test, and it makes the conflicting change.
        auto other = otherClient(server, QStringLiteral("mara.lind"));
        QMap<QString, v1::PersonState> before;
        QSet<QString> heldGrants; // those holding a grant not ended
        for (const auto &username : people) {
            // The states are recorded before anything is pressed, so that the rows which should
            // change nobody can be compared with them at the end.
            const auto detail = awaitSync(other->getPerson(username));
            before.insert(username, detail.person().state());
            // all_of is true for an empty list, so a person without grants is not counted as a
            // holder, nor is one whose grants have all ended.
            if (!std::ranges::all_of(detail.grants(), &v1::Grant::has_ended_at))
                heldGrants.insert(username);
        }
        console.choose(people);
        QCOMPARE(console.find(QStringLiteral("bulk-header"))->accessibleName().isEmpty(), false);

        console.press(action);
        if (action == QLatin1String("bulk-grant")) {
            // The grant sheet of one person, for them all: app, role, operator and expiry.
            auto &apps = console.controller().workspace()->apps();
            // The positions chosen below are worked out from the store's list, so the apps have to
            // be loaded first, and the sheet has to be open.
            QTRY_VERIFY(apps.loaded() && console.find(QStringLiteral("grant-app")));
            const auto &list = apps.apps();
            const auto app = std::ranges::find(list, std::string("status-board"), &v1::App::id);
            // A select is set by position. The position in the store's list is used for it, so the
            // select has to offer the apps in the same order; the same goes for the roles below.
            console.find<VeltrinSelect>(QStringLiteral("grant-app"))->choose(int(app - list.begin()));
            const auto &roles = app->roles();
            const auto role = std::ranges::find(roles, std::string("board-publisher"), &v1::AppRole::id);
            console.find<VeltrinSelect>(QStringLiteral("grant-rolepick"))->choose(int(role - roles.begin()));
            QVERIFY(!console.find(QStringLiteral("grant-reason"))); // one reason for the batch, asked next
            console.press(QStringLiteral("grant-save"));
        }
        if (action == QLatin1String("bulk-revoke")) {
            auto &apps = console.controller().workspace()->apps();
            // Revoking asks for its app and role in a sheet of its own before the reason, and the
            // positions are found in the same way as for a grant.
            QTRY_VERIFY(apps.loaded() && console.find(QStringLiteral("revoke-app")));
            const auto &list = apps.apps();
            const auto app = std::ranges::find(list, std::string("activation"), &v1::App::id);
            console.find<VeltrinSelect>(QStringLiteral("revoke-app"))->choose(int(app - list.begin()));
            const auto &roles = app->roles();
            const auto role = std::ranges::find(roles, std::string("activation-agent"), &v1::AppRole::id);
            console.find<VeltrinSelect>(QStringLiteral("revoke-role"))->choose(int(role - roles.begin()));
            console.press(QStringLiteral("revoke-continue"));
        }
        // Stands for "last" in the expected lines. In the conflict case it is replaced by the last
        // person in the batch's own order, which need not be the order of choosing.
        QString last = people.last();
        // Planted just before the batch is confirmed and spent after one call, so the other five
        // of the six go through.
        if (interference == QLatin1String("fault"))
            server.admin({QStringLiteral("fault"), QStringLiteral("DisablePerson"),
                          QStringLiteral("--status"), QStringLiteral("9"), QStringLiteral("--message"),
                          QStringLiteral("The disk is full."), QStringLiteral("--times"),
                          QStringLiteral("1")});
        // Slows the answers, so that part of the batch is still unsent when the other client steps
        // in.
        if (interference == QLatin1String("conflict"))
            server.admin({QStringLiteral("delay"), QStringLiteral("250")});
        console.confirm(QStringLiteral("Team moved"));
        if (interference == QLatin1String("conflict")) {
            // The batch sends in the list's order: once the first answers are in, the last
            // person is still waiting to be sent.
            QTRY_VERIFY(console.people().batch() && console.people().batch()->answered() >= 1);
            // The case rests on this: had the last person been sent already, the change from
            // outside would come too late to cause a conflict.
            QVERIFY(console.people().batch()->items().back().outcome == state::ChangeBatch::Outcome::waiting);
            last = console.people().batch()->items().back().key;
            // Takes the version this console has loaded. The other client updates from that same
            // version, which moves the server's record on, so the console's copy is out of date by
            // the time the batch reaches this person.
            qint64 version = 0;
            for (const auto &person : console.people().people())
                if (text(person.username()) == last)
                    version = person.version();
            awaitSync(other->updatePerson(last, version,
                                          {.displayName = QStringLiteral("Moved Elsewhere"),
                                           .note = QStringLiteral("Changed meanwhile")}));
        }
        QTRY_VERIFY_WITH_TIMEOUT(console.find(QStringLiteral("bulk-summary")), 20000);
        // Lifted before the checks, which read every person from the server one after the other
        // and would each be held up.
        server.admin({QStringLiteral("delay"), QStringLiteral("0")});
        QCOMPARE(console.summary(), summary);

        const auto rows = console.results();
        // Nobody may drop out of the results: those skipped without a call have a row as well.
        QCOMPARE(rows.size(), people.size());
        for (const auto &line : expected) {
            // "admin=Skipped=This is you" splits into who, outcome and words of the detail, so
            // none of the three may contain an equals sign.
            const QStringList parts = line.split(QLatin1Char('='));
            const QString who = parts[0] == QLatin1String("last") ? last : parts[0];
            // An entry with two parts gives an empty string here, and since any text contains
            // that, the detail is left unchecked.
            const QString detail = parts.value(2);
            if (who == QLatin1String("one")) {
                const auto matching = std::ranges::count_if(
                    rows, [&](const Outcome &o) { return o.label == parts[1] && o.detail.contains(detail); });
                // Exactly one row must match, whoever it belongs to. More than one would mean that
                // the fault had spread to other calls.
                QCOMPARE(matching, 1);
                continue;
            }
            QVERIFY2(rows.contains(who), qPrintable(who));
            QCOMPARE(rows[who].label, parts[1]);
            QVERIFY2(rows[who].detail.contains(detail), qPrintable(rows[who].detail));
        }

        // What the server holds agrees with every row.
        const auto pending = awaitSync(other->listApprovals({.states = {v1::APPROVAL_STATE_PENDING}}));
        // The pending requests were read once, after the batch; each person is read again here.
        // Every row is checked in both directions: what it claims has happened, and what it does
        // not claim has not.
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            const auto detail = awaitSync(other->getPerson(it.key()));
            // Ended or not, a grant of this role counts as held, so after a revoke it has to be
            // gone from the person's list altogether.
            const bool holds = std::ranges::any_of(detail.grants(), [](const v1::Grant &grant) {
                return grant.app_id() == "activation" && grant.role() == "activation-agent";
            });
            if (action == QLatin1String("bulk-revoke") && it->label == QLatin1String("Done"))
                QVERIFY2(!holds, qPrintable(it.key()));
            const v1::PersonState now = detail.person().state();
            // The last branch covers whatever should leave the state alone: grants and revokes,
            // people skipped or refused, and those sent for approval. omar.haddad, skipped by the
            // grant because he is disabled, must still be disabled.
            const bool done = it->label == QLatin1String("Done");
            if (action == QLatin1String("bulk-disable") && done)
                QCOMPARE(now, v1::PERSON_STATE_DISABLED);
            else if (action == QLatin1String("bulk-offboard") && done)
                QCOMPARE(now, v1::PERSON_STATE_OFFBOARDED);
            else
                QCOMPARE(now, before[it.key()]); // enabling waits for the approval
            if (action == QLatin1String("bulk-offboard") && done) {
                // Every grant ended, and the request waiting for them cancelled.
                QVERIFY2(std::ranges::all_of(detail.grants(), &v1::Grant::has_ended_at),
                         qPrintable(it.key()));
                QVERIFY(std::ranges::none_of(pending.requests(), [&](const v1::ApprovalRequest &r) {
                    return text(r.target_username()) == it.key();
                }));
            }
            // For the actions that ask for no approval the kind falls to the role grant, and the
            // search below is then expected to find nothing.
            const auto kind = action == QLatin1String("bulk-enable") ? v1::APPROVAL_KIND_ENABLE_PERSON
                                                                     : v1::APPROVAL_KIND_GRANT_ROLE;
            // The reason tells this batch's requests from those that were there before.
            // omar.haddad already had an enabling waiting, and his refused row must not be matched
            // with it.
            const auto request = std::ranges::find_if(pending.requests(), [&](const v1::ApprovalRequest &r) {
                return r.kind() == kind && r.reason() == "Team moved" &&
                       text(r.target_username()) == it.key();
            });
            const bool asked = request != pending.requests().end();
            // Works both ways: a row sent for approval needs its request on the server, and a row
            // with another outcome must not have one.
            QCOMPARE(asked, it->label == QLatin1String("Sent for approval"));
            if (asked) {
                if (kind == v1::APPROVAL_KIND_GRANT_ROLE)
                    QCOMPARE(request->grant().role(), "board-publisher");
                QCOMPARE(request->reason(), "Team moved");
                // The row names who can approve, as the server has it.
                QVERIFY(request->eligible_approvers_size() > 0);
                // The expected lines give the beginning of this text; here the whole of it is
                // compared, built from the server's request by the console's own wording function.
                QCOMPARE(it->detail, ui::approversText(*request));
            }
        }
        if (action == QLatin1String("bulk-offboard")) {
            // Someone offboarded held a grant before, so that its ending was seen.
            QVERIFY(heldGrants.contains(QStringLiteral("karl.lund")));
        }
        if (action == QLatin1String("bulk-revoke")) {
            // Someone not chosen keeps the role.
            const auto kept = awaitSync(other->getPerson(QStringLiteral("noah.jensen")));
            QVERIFY(std::ranges::any_of(kept.grants(), [](const v1::Grant &grant) {
                return grant.app_id() == "activation" && grant.role() == "activation-agent";
            }));
        }
        // The results stay over the window until they are dismissed, and Done has to take them
        // away.
        console.press(QStringLiteral("bulk-done"));
        QTRY_VERIFY(!console.find(QStringLiteral("bulk-summary")));
    }

    // The pane tells, before anything is sent, whom each change leaves out and why.
    void skippedBeforeSending()
    {
        DevServer server;
        BulkConsole console(&server);
        console.openPeople(server);
        // One of each kind that matters: oneself, another active person and two disabled ones. The
        // counts checked below all follow from these four.
        console.choose({"admin", "member", "dana.fox", "omar.haddad"});
        QCOMPARE(console.find(QStringLiteral("bulk-header"))->accessibleName(),
                 QStringLiteral("4 people selected"));
        // Four chosen, less two already disabled and less oneself, leaves one. admin is active,
        // yet is counted under "this is you" here and under "already active" for enabling.
        QCOMPARE(console.find<VeltrinLabel>(QStringLiteral("bulk-disable-skips"))->text(),
                 QStringLiteral("Disable: 1 person, skipping already disabled (2), this is you (1)."));
        QVERIFY(console.find(QStringLiteral("bulk-enable")));
        QVERIFY(!console.find(QStringLiteral("bulk-reset-password")));
        // Nobody chosen is offboarded: enable goes to the two disabled, offboarding to all but oneself.
        QCOMPARE(console.find<VeltrinLabel>(QStringLiteral("bulk-enable-skips"))->text(),
                 QStringLiteral("Enable: 2 people, skipping already active (2)."));
        QCOMPARE(console.find<VeltrinLabel>(QStringLiteral("bulk-offboard-skips"))->text(),
                 QStringLiteral("Offboard: 3 people, skipping this is you (1)."));
        // Only active people chosen: enable is not offered at all.
        console.choose({"member", "ben.carter"});
        // The pane may be built again after the new choice, so the button's going is waited for;
        // the checks after it can then be made at once.
        QTRY_VERIFY(!console.find(QStringLiteral("bulk-enable")));
        QVERIFY(console.find(QStringLiteral("bulk-disable")));
        // With nobody left out there is no line about skipping at all, not one that counts zero.
        QVERIFY(!console.find(QStringLiteral("bulk-disable-skips")));
    }

    // An auditor may choose many people too, and is offered no change for them.
    void auditorIsOfferedNothing()
    {
        DevServer server;
        BulkConsole console(&server);
        console.openPeople(server, QStringLiteral("auditor"));
        console.choose({"member", "dana.fox", "ben.carter"});
        // Goes through the console's own table of actions, so an action added there is covered
        // here without a change to the test.
        for (const auto &action : ui::bulkActions())
            QVERIFY2(!console.find(action.id), qPrintable(action.id));
        // Shows that the pane for many people is really there; without it the missing buttons
        // would prove nothing.
        QVERIFY(console.find(QStringLiteral("bulk-selection")));
    }

    // Cancel while the first answers come in: nothing more is sent, what was sent is done,
    // and the rest are listed as cancelled.
    void cancelMidway()
    {
        DevServer server;
        BulkConsole console(&server);
        console.openPeople(server);
        const QStringList people = console.active(10);
        // active may return fewer than asked, and with a short list the batch could be over before
        // Cancel is pressed.
        QCOMPARE(people.size(), 10);
        console.choose(people);
        // Set before the batch starts, so that the answers come in slowly enough to stop between
        // them.
        server.admin({QStringLiteral("delay"), QStringLiteral("300")});
        console.press(QStringLiteral("bulk-disable"));
        console.confirm(QStringLiteral("Leavers"));
        QTRY_VERIFY(console.find(QStringLiteral("bulk-progress")));
        QTRY_VERIFY_WITH_TIMEOUT(console.people().batch() && console.people().batch()->answered() >= 3,
                                 10000);
        console.press(QStringLiteral("bulk-cancel"));
        QTRY_VERIFY_WITH_TIMEOUT(console.find(QStringLiteral("bulk-summary")), 20000);
        server.admin({QStringLiteral("delay"), QStringLiteral("0")});

        const auto rows = console.results();
        QCOMPARE(rows.size(), 10);
        int done = 0;
        int cancelled = 0;
        auto other = otherClient(server, QStringLiteral("mara.lind"));
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            // Only "Done" may have changed anybody: such a person must be disabled on the server,
            // and whoever has another label must still be active there.
            const bool sent = it->label == QLatin1String("Done");
            done += sent;
            cancelled += it->label == QLatin1String("Cancelled");
            QCOMPARE(stateOf(*other, it.key()), sent ? v1::PERSON_STATE_DISABLED : v1::PERSON_STATE_ACTIVE);
        }
        // Three answers were in before Cancel, so at least three are done. All ten done would mean
        // that the cancel came too late and the test had shown nothing.
        QVERIFY2(done >= 3 && done < 10, qPrintable(console.summary()));
        // Leaves no room for a third outcome: a call already on its way when Cancel was pressed
        // has to end as done, not as cancelled or lost.
        QCOMPARE(done + cancelled, 10);
        // How many got through depends on timing, so the sentence is built from the rows counted
        // above; with four done it reads "4 done, 6 cancelled."
        QCOMPARE(console.summary(), QStringLiteral("%1 done, %2 cancelled.").arg(done).arg(cancelled));
    }

    // While the reason is asked and the batch runs the pane offers nothing, and is not built
    // again for it: the same widgets turn their buttons off and say a batch is under way.
    // Once it ends the same widgets offer what now applies to them, say whom each change
    // leaves out now, and show the people's new states.
    void paneOffersNothingWhileRunning()
    {
        DevServer server;
        BulkConsole console(&server);
        console.openPeople(server);
        const QStringList people = console.active(3);
        // Oneself is chosen along with three others, so there is somebody to skip before the batch
        // and somebody still active after it.
        console.choose(QStringList{QStringLiteral("admin")} + people);
        // A QPointer turns null when its widget is destroyed. That is how the checks further down
        // can tell that the pane kept its widgets and was not built anew.
        const QPointer<QWidget> header = console.find(QStringLiteral("bulk-header"));
        const QPointer<VeltrinButton> disable = console.find<VeltrinButton>(QStringLiteral("bulk-disable"));
        QVERIFY(header && disable && disable->isActive());
        QCOMPARE(console.find<VeltrinLabel>(QStringLiteral("bulk-disable-skips"))->text(),
                 QStringLiteral("Disable: 3 people, skipping this is you (1)."));
        QVERIFY(!console.find(QStringLiteral("bulk-enable")));
        // Gives an empty string when the person's line or its badge is missing, so the comparison
        // fails with a readable value.
        const auto badge = [&](const QString &username) {
            auto *line = console.find(QStringLiteral("chosen-") + username);
            auto *shown = line ? line->findChild<VeltrinBadge *>() : nullptr;
            return shown ? shown->props().text : QString();
        };
        for (const auto &username : people)
            QCOMPARE(badge(username), QStringLiteral("Active"));
        // Looks for the note by its words among the visible labels; hidden ones are left out,
        // since a label may exist without being shown.
        const auto noteShown = [&] {
            const auto labels = console.window->findChildren<VeltrinLabel *>();
            return std::ranges::any_of(labels, [](VeltrinLabel *label) {
                return label->isVisible() && label->text().contains(QLatin1String("under way"));
            });
        };
        // Makes sure that the words are not on screen already, or the later wait for them would
        // pass without a batch.
        QVERIFY(!noteShown());

        server.admin({QStringLiteral("delay"), QStringLiteral("300")});
        console.press(QStringLiteral("bulk-disable"));
        QTRY_VERIFY(console.find(QStringLiteral("reason-field")));
        QVERIFY(disable);
        // The button is off as soon as the reason is asked, before any batch exists. The note
        // about a batch comes later, once it really runs.
        QVERIFY(!disable->isActive());
        QVERIFY(!noteShown());
        console.confirm(QStringLiteral("Leavers"));
        QTRY_VERIFY(console.people().batch());
        QTRY_VERIFY(noteShown());
        QVERIFY(header && disable);
        // Compares the widget itself: a second header under the same name would be found here and
        // would differ from the one kept.
        QCOMPARE(console.find(QStringLiteral("bulk-header")), header.data());
        QVERIFY(!disable->isActive());

        QTRY_VERIFY_WITH_TIMEOUT(console.find(QStringLiteral("bulk-summary")), 20000);
        server.admin({QStringLiteral("delay"), QStringLiteral("0")});
        console.press(QStringLiteral("bulk-done"));
        QTRY_VERIFY(!console.find(QStringLiteral("bulk-summary")));
        // The button has to be there and switched on again, and that depends on the new states
        // having reached the pane, so both are waited for together.
        QTRY_VERIFY(console.find<VeltrinButton>(QStringLiteral("bulk-enable")) &&
                    console.find<VeltrinButton>(QStringLiteral("bulk-enable"))->isActive());
        QCOMPARE(console.find(QStringLiteral("bulk-header")), header.data());
        // The counts have turned round: the three are disabled now and can be enabled, while admin
        // was skipped, is still active and is the one left out.
        QCOMPARE(console.find<VeltrinLabel>(QStringLiteral("bulk-enable-skips"))->text(),
                 QStringLiteral("Enable: 3 people, skipping already active (1)."));
        // No one in the choice can be disabled any more, three being so already and the fourth
        // being oneself, so both the button and its line are gone.
        QVERIFY(!console.find(QStringLiteral("bulk-disable")));
        QVERIFY(!console.find(QStringLiteral("bulk-disable-skips")));
        for (const auto &username : people)
            QCOMPARE(badge(username), QStringLiteral("Disabled"));
        QCOMPARE(badge(QStringLiteral("admin")), QStringLiteral("Active"));
        QVERIFY(!noteShown());
    }

    // The results come as the last answer does: the list is read again behind them.
    void resultsComeBeforeTheListIsReadAgain()
    {
        DevServer server;
        BulkConsole console(&server);
        console.openPeople(server);
        const QStringList people = console.active(2);
        console.choose(people);
        // Reads the state from the console's loaded list, not from the server. Someone missing
        // from it gives the unspecified state, which neither check below accepts.
        const auto listed = [&](const QString &username) {
            for (const auto &person : console.people().people())
                if (text(person.username()) == username)
                    return person.state();
            return v1::PERSON_STATE_UNSPECIFIED;
        };
        // Holds up the second reading of the list as well as the changes, which leaves a gap
        // between the last answer and the new list for the test to look into.
        server.admin({QStringLiteral("delay"), QStringLiteral("400")});
        console.press(QStringLiteral("bulk-disable"));
        console.confirm(QStringLiteral("Leavers"));
        QTRY_VERIFY_WITH_TIMEOUT(console.find(QStringLiteral("bulk-summary")), 20000);
        QCOMPARE(console.summary(), QStringLiteral("2 done."));
        // Compared at once and without waiting: the results are up while the list still holds the
        // old states. A polling check could not show that order.
        for (const auto &username : people)
            QCOMPARE(listed(username), v1::PERSON_STATE_ACTIVE);
        // Now the waiting is right, as the new list arrives on its own. The delay is lifted only
        // after this, so that it cannot shorten the gap just checked.
        for (const auto &username : people)
            QTRY_COMPARE(listed(username), v1::PERSON_STATE_DISABLED);
        server.admin({QStringLiteral("delay"), QStringLiteral("0")});
        console.press(QStringLiteral("bulk-done"));
        QTRY_VERIFY(!console.find(QStringLiteral("bulk-summary")));
    }

    // A slow server and a section switch: the batch goes on, its results come over the
    // window wherever the console is, and the list shows what it did.
    void survivesASectionSwitch()
    {
        DevServer server;
        BulkConsole console(&server);
        console.openPeople(server);
        const QStringList people = console.active(6);
        console.choose(people);
        server.admin({QStringLiteral("delay"), QStringLiteral("300")});
        console.press(QStringLiteral("bulk-disable"));
        console.confirm(QStringLiteral("Leavers"));
        // The batch must exist before the section is left, or the switch would not happen during
        // it.
        QTRY_VERIFY(console.people().batch());
        console.root()->navigation().go(ui::Section::apps);
        // Makes sure that the people screen is really gone, so that the results found next cannot
        // belong to it.
        QTRY_VERIFY(!console.find(QStringLiteral("people-table")));
        QTRY_VERIFY_WITH_TIMEOUT(console.find(QStringLiteral("bulk-summary")), 20000);
        server.admin({QStringLiteral("delay"), QStringLiteral("0")});
        QCOMPARE(console.summary(), QStringLiteral("6 done."));
        console.press(QStringLiteral("bulk-done"));
        QTRY_VERIFY(!console.find(QStringLiteral("bulk-summary")));
        console.root()->navigation().go(ui::Section::people);
        QTRY_VERIFY(console.find(QStringLiteral("people-table")));
        // People outside the choice pass whatever their state. It is polled because the list may
        // still be on its way when the table appears.
        QTRY_VERIFY(std::ranges::all_of(console.people().people(), [&people](const v1::Person &person) {
            return !people.contains(text(person.username())) || person.state() == v1::PERSON_STATE_DISABLED;
        }));
    }

    // The results go to the clipboard and to a CSV file with a receipt, a record per person.
    void resultsCopiedAndExported()
    {
        DevServer server;
        BulkConsole console(&server);
        console.openPeople(server);
        console.choose({"admin", "member", "ben.carter"});
        console.press(QStringLiteral("bulk-end-sessions"));
        console.confirm(QStringLiteral("Lost laptop"));
        QTRY_VERIFY(console.find(QStringLiteral("bulk-summary")));
        QCOMPARE(console.summary(), QStringLiteral("2 done, 1 skipped."));
        console.press(QStringLiteral("bulk-copy"));
        // Columns are separated by tabs on the clipboard. The row is looked for up to the start of
        // its detail, whose full wording is checked in the file below.
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY2(copied.contains(QStringLiteral("admin\tAlex Morgan\tSkipped\tThis is you")),
                 qPrintable(copied));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("changes.csv"));
        // The answer to the save dialog has to be in place before Export is pressed.
        console.selector->choice = path;
        console.press(QStringLiteral("bulk-export"));
        QTRY_VERIFY(console.find(QStringLiteral("receipt-summary")));
        // The console suggested this file name and this ending itself; the fake kept what it was
        // asked.
        QCOMPARE(console.selector->asked.first(),
                 std::pair(QStringLiteral("changes.csv"), QStringLiteral("csv")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Splitting at CRLF leaves an empty piece after the last record, which is dropped so that
        // it does not count as a line.
        const QStringList lines =
            QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // The header and one record for each of the three people, the skipped one included.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("User name,Name,Outcome,Detail"));
        QVERIFY(lines.contains(
            QStringLiteral("admin,Alex Morgan,Skipped,This is you: it would end this session too")));
        QVERIFY(console.find<VeltrinLabel>(QStringLiteral("receipt-summary"))->text().contains(path));
        console.press(QStringLiteral("receipt-done"));
        QTRY_VERIFY(!console.find(QStringLiteral("receipt-summary")));
        QVERIFY(console.find(QStringLiteral("bulk-summary"))); // the results stay until Done
        console.press(QStringLiteral("bulk-done"));
    }

    // The pane, the progress and the results as a screen reader reads them: every object a
    // person can reach or act on has a role and a name; the progress reads as a progress bar.
    void readByScreenReaders()
    {
        // Qt leaves accessibility inactive until something asks for it, so it is switched on
        // before the console is built.
        QAccessible::setActive(true);
        DevServer server;
        BulkConsole console(&server);
        console.openPeople(server);
        console.choose(console.active(5));
        // The same walk is made three times, over the pane, over the running progress and over the
        // results, since each puts other objects in the window.
        QCOMPARE(unannounced(console.window.get()), QString());
        // Keeps the progress on screen long enough for its accessible interface to be read and the
        // window to be walked.
        server.admin({QStringLiteral("delay"), QStringLiteral("400")});
        console.press(QStringLiteral("bulk-disable"));
        console.confirm(QStringLiteral("Leavers"));
        QTRY_VERIFY(console.find(QStringLiteral("bulk-progress")));
        auto *bar = QAccessible::queryAccessibleInterface(console.find(QStringLiteral("bulk-progress")));
        QVERIFY(bar);
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        // Only the beginning is compared, so the name may go on with words that change as the
        // batch moves.
        QVERIFY2(bar->text(QAccessible::Name).startsWith(QLatin1String("Disabling 5 people")),
                 qPrintable(bar->text(QAccessible::Name)));
        QVERIFY(bar->valueInterface());
        // The value interface is what lets a reader tell how far it is; its maximum is the number
        // of people in the batch.
        QCOMPARE(bar->valueInterface()->maximumValue().toInt(), 5);
        QCOMPARE(unannounced(console.window.get()), QString());
        QTRY_VERIFY_WITH_TIMEOUT(console.find(QStringLiteral("bulk-summary")), 20000);
        server.admin({QStringLiteral("delay"), QStringLiteral("0")});
        QCOMPARE(unannounced(console.window.get()), QString());
        console.press(QStringLiteral("bulk-done"));
    }

    // Arrows and Shift choose, Ctrl+A takes every loaded row, Tab reaches the change, and
    // the change is asked for, confirmed and closed with keys alone.
    void keyboardOnly()
    {
        DevServer server;
        BulkConsole console(&server);
        console.openPeople(server);
        auto *table = console.find<VeltrinTable>(QStringLiteral("people-table"));
        QVERIFY(table);
        // Focus is given with the Tab reason, as if the table had been reached from the keyboard.
        // From here on the test uses keys alone.
        table->setFocus(Qt::TabFocusReason);
        // Home starts the choice at the top row, and two steps down with Shift stretch it to
        // three.
        QTest::keyClick(table, Qt::Key_Home);
        QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
        QTRY_COMPARE(console.people().chosen().size(), 3);
        QTRY_COMPARE(console.find(QStringLiteral("bulk-header"))->accessibleName(),
                     QStringLiteral("3 people selected"));
        const QSet<QString> three = console.people().chosen();
        QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
        // Compared with the number of people loaded, so this covers the rows the console has and
        // not a total on the server.
        QTRY_COMPARE(console.people().chosen().size(), console.people().people().size());
        // Back to three, the first of them being the one at the top.
        QTest::keyClick(table, Qt::Key_Home);
        QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
        // Equal sets prove that Home dropped the full choice and started again from the first row.
        QTRY_COMPARE(console.people().chosen(), three);

        // Presses Tab on whatever has the focus until the named widget has it. The limit of 60
        // ends the search when the widget is not in the tab order, and losing the focus ends it as
        // well; the result then is false.
        auto focusOn = [](const QString &name) {
            for (int i = 0;
                 i < 60 && QApplication::focusWidget() && QApplication::focusWidget()->objectName() != name;
                 ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == name;
        };
        QVERIFY(focusOn(QStringLiteral("bulk-end-sessions")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(console.find(QStringLiteral("reason-field")));
        QTRY_VERIFY(QApplication::focusWidget());
        // The keys go to whatever has the focus, with no Tab before them, so the sheet has to put
        // the focus into the reason field by itself when it opens.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Shared account"));
        QVERIFY(focusOn(QStringLiteral("reason-confirm")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(console.find(QStringLiteral("bulk-summary")));
        // Three rows show that the batch took the choice made with the arrows, not the whole list
        // chosen in between.
        QVERIFY(console.results().size() == 3);
        QVERIFY(focusOn(QStringLiteral("bulk-done")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!console.find(QStringLiteral("bulk-summary")));
    }
};

// Gives the test its main function with a QApplication, which the widgets, the focus and the
// clipboard need.
QTEST_MAIN(PeopleBulkTest)
#include "test_people_bulk.moc"
