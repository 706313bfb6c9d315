// The person detail on the scripted console: which actions each viewer sees for each
// state, what each change asks and sends, and what follows a refusal, a conflict or a
// request for a second person.
#include "PeopleFixtures.h"

#include "kit/VeltrinApp.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinDialog.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinOverlay.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinSheet.h"
#include "state/AppsStore.h"
#include "state/PeopleStore.h"
#include "state/Workspace.h"
#include "ui/common/Navigation.h"
#include "util/Dates.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// The order matters: actionsShown() reports in this order, and the expected lists of the tests are
// compared as whole lists.
const QStringList actionIds{"act-reset-password", "act-reset-factor", "act-unlock",
                            "act-disable",        "act-enable",       "act-offboard"};

// A moment the given number of hours from now, in whole seconds of the machine's clock. A negative
// number gives a past moment: -1 is an hour ago. Tests that move the console's own clock count
// from that one instead.
google::protobuf::Timestamp inHours(int hours)
{
    google::protobuf::Timestamp ts;
    ts.set_seconds(QDateTime::currentSecsSinceEpoch() + hours * 3600);
    return ts;
}

// Opens one person's detail on the scripted console and offers the lookups and user steps the
// tests share. Lookups give null when nothing fitting is on screen, so they can stand directly in
// a QTRY_VERIFY or be compared with nullptr.
struct DetailConsole : FakeConsole {
    explicit DetailConsole(const QString &role = QStringLiteral("identity-admin")) : FakeConsole({role}) {}

    // Opens the people section with `detail` as the selected person (answered every time).
    void openPerson(const v1::GetPersonResponse &detail)
    {
        // Wraps the script a test has set instead of replacing it. `extra` is a copy taken before
        // the assignment, so the new script calls the old one and not itself. A test therefore has
        // to set its script before openPerson(); one set afterwards would push this one out.
        script = [detail, extra = script](FakeAccessApi &api) {
            api.answers.getPerson.always(detail);
            // Most tests set a script, but some do not, and calling an empty std::function throws.
            if (extra)
                extra(api);
        };
        launch();
        // Selects the person the way another screen would hand one over, so no list row needs to
        // be clicked.
        root->navigation().go(ui::Section::people, QString::fromStdString(detail.person().username()));
        QTRY_VERIFY(shown(window, QStringLiteral("person-detail")));
    }

    state::PeopleStore &people() { return controller.workspace()->people(); }
    QWidget *find(const QString &name) { return shown(window, name); }

    // Collects the visible actions in the order of actionIds, whatever their place on screen. A
    // locked person, for example, gives reset-password, reset-factor, unlock, disable, offboard.
    QStringList actionsShown()
    {
        QStringList ids;
        for (const auto &id : actionIds)
            if (find(id))
                ids << id;
        return ids;
    }

    // Answers the open reason sheet.
    void confirmReason(const QString &reason)
    {
        // The sheet opens some turns of the event loop after its button was pressed, so the field
        // has to be waited for before typing.
        QTRY_VERIFY(find(QStringLiteral("reason-field")));
        typeInto(window, QStringLiteral("reason-field"), reason);
        pressButton(window, QStringLiteral("reason-confirm"));
    }

    // The first visible alert, or null. Hidden ones are passed over, because findChildren() also
    // returns dialogs that exist without being shown.
    VeltrinAlert *alert()
    {
        for (auto *found : window.findChildren<VeltrinAlert *>())
            if (found->isVisible())
                return found;
        return nullptr;
    }
    // Matches the whole title, since several sheets can be on screen at once, for instance while
    // one of them fades out.
    VeltrinSheet *sheetTitled(const QString &title)
    {
        for (auto *found : window.findChildren<VeltrinSheet *>())
            if (found->isVisible() && found->title() == title)
                return found;
        return nullptr;
    }
    // True once the navigator holds no overlay. Tests wait for it before they touch the pane
    // again.
    bool noOverlays() { return root->veltrinApp()->navigator()->overlays().isEmpty(); }

    // Picks the option shown as `label` in a select.
    void pick(const QString &select, const QString &label)
    {
        auto *box = shown<VeltrinSelect>(window, select);
        QVERIFY2(box, qPrintable(select));
        const int index = box->labels().indexOf(label);
        // A label that is missing fails with the list of labels the select does have. The failure
        // leaves only this helper, as with all Qt Test checks in a helper; the test that called it
        // goes on.
        QVERIFY2(index >= 0,
                 qPrintable(label + QStringLiteral(" in ") + box->labels().join(QLatin1Char('|'))));
        box->choose(index);
    }

    // Escape, a click on the barrier and Cancel, each as a user would try to leave the top sheet.
    void tryToLeave(const QString &cancel)
    {
        auto *layer = root->veltrinApp()->navigator()->topOverlay();
        QVERIFY(layer);
        QTest::keyClick(layer, Qt::Key_Escape);
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(4, 4));
        // Calls click() on the button itself, so the attempt does not depend on whether the mouse
        // could reach it.
        shown<VeltrinButton>(window, cancel)->click();
        QTest::qWait(200); // longer than a sheet takes to fade out
    }
};

// The smallest answer for a person: no grants, no sessions and no pending requests. Tests add what
// they need to the result.
v1::GetPersonResponse detailOf(const v1::Person &person)
{
    v1::GetPersonResponse detail;
    *detail.mutable_person() = person;
    return detail;
}

// A person with one grant, g-1, that has no expiry. The grant does not say that its role is
// privileged; that follows only from registry(), whose app and role ids must stay the same as the
// ones here.
v1::GetPersonResponse privilegedHolder()
{
    auto detail = detailOf(personNamed(QStringLiteral("lucas.martin")));
    auto *grant = detail.add_grants();
    grant->set_id("g-1");
    grant->set_username("lucas.martin");
    grant->set_app_id("activation");
    grant->set_role("activation-supervisor");
    return detail;
}

// One app with one privileged role. The ids tie it to privilegedHolder(), and the display names
// are what the tests look for on screen, as in "Activation: Supervisor" or "Supervisor
// (privileged)". Some tests reach the role as index 0 of app 0, so new entries belong at the end.
v1::ListAppsResponse registry()
{
    v1::ListAppsResponse apps;
    auto *app = apps.add_apps();
    app->set_id("activation");
    app->set_display_name("Activation");
    app->set_integration(v1::APP_INTEGRATION_ENFORCED);
    auto *role = app->add_roles();
    role->set_id("activation-supervisor");
    role->set_display_name("Supervisor");
    role->set_privileged(true);
    return apps;
}

} // namespace

// Each test sets up its own console with its own answers, so the tests can run in any order or
// singly.
class PersonDetailTest : public QObject {
    Q_OBJECT

private slots:
    void actionsFollowStateAndViewer_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("username"); // "admin" is the viewer
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("lockedHours"); // 0: no lock; negative: one that has passed
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("canEdit"); // "Edit name and note…" and "Link an account…"

        const QString admin = QStringLiteral("identity-admin");
        const int active = v1::PERSON_STATE_ACTIVE;
        const int disabled = v1::PERSON_STATE_DISABLED;
        const int offboarded = v1::PERSON_STATE_OFFBOARDED;
        QTest::newRow("active") << admin << "ann" << active << 0
                                << QStringList{"act-reset-password", "act-reset-factor", "act-disable",
                                               "act-offboard"}
                                << true;
        // On the viewer's own record both resets are missing, while disabling and offboarding
        // remain.
        QTest::newRow("oneself") << admin << "admin" << active << 0
                                 << QStringList{"act-disable", "act-offboard"} << true;
        QTest::newRow("locked") << admin << "ann" << active << 1
                                << QStringList{"act-reset-password", "act-reset-factor", "act-unlock",
                                               "act-disable", "act-offboard"}
                                << true;
        // A lock that ended an hour ago counts as none: the actions are the same as in the
        // "active" row.
        QTest::newRow("lock passed") << admin << "ann" << active << -1
                                     << QStringList{"act-reset-password", "act-reset-factor", "act-disable",
                                                    "act-offboard"}
                                     << true;
        QTest::newRow("disabled") << admin << "ann" << disabled << 0
                                  << QStringList{"act-enable", "act-offboard"} << true;
        // Once offboarded, a person can only be enabled again; name, note and linked accounts are
        // closed to changes.
        QTest::newRow("offboarded") << admin << "ann" << offboarded << 0 << QStringList{"act-enable"}
                                    << false;
        // Unlocking follows the lock alone, so it is offered next to enabling even for someone
        // offboarded.
        QTest::newRow("offboarded, locked")
            << admin << "ann" << offboarded << 1 << QStringList{"act-unlock", "act-enable"} << false;
        // The person is active and locked, the case with the most actions for an administrator,
        // and still a reader gets none.
        QTest::newRow("auditor") << "identity-auditor"
                                 << "ann" << active << 1 << QStringList{} << false;
    }

    void actionsFollowStateAndViewer()
    {
        QFETCH(QString, role);
        QFETCH(QString, username);
        QFETCH(int, state);
        QFETCH(int, lockedHours);
        QFETCH(QStringList, actions);
        QFETCH(bool, canEdit);
        auto person = personNamed(username, v1::PersonState(state));
        // With 0 the field is left unset. Setting it to the present moment would test a lock that
        // is just ending, not a person without one.
        if (lockedHours != 0)
            *person.mutable_locked_until() = inHours(lockedHours);
        auto detail = detailOf(person);
        // This session is not marked as the current one, so its "End" may show. One session and
        // one grant are enough to check the buttons on their rows.
        auto *session = detail.add_sessions();
        session->set_id("s-1");
        session->set_client("Quorvel");
        detail.add_grants()->set_id("g-1");
        DetailConsole console(role);
        console.openPerson(detail);

        QCOMPARE(console.actionsShown(), actions);
        const bool admin = role == QLatin1String("identity-admin");
        QCOMPARE(console.find(QStringLiteral("read-only-note")) != nullptr, !admin);
        QCOMPARE(console.find(QStringLiteral("edit-person")) != nullptr, canEdit);
        QCOMPARE(console.find(QStringLiteral("linked-add")) != nullptr, canEdit);
        QCOMPARE(console.find(QStringLiteral("end-s-1")) != nullptr, admin);
        QCOMPARE(console.find(QStringLiteral("end-all")) != nullptr, admin);
        QCOMPARE(console.find(QStringLiteral("expiry-g-1")) != nullptr, admin);
        QCOMPARE(console.find(QStringLiteral("revoke-g-1")) != nullptr, admin);
        // Granting asks for more than editing: in the "disabled" row canEdit is true, yet no role
        // can be granted, because the person is not active.
        QCOMPARE(console.find(QStringLiteral("grant-role")) != nullptr,
                 admin && state == v1::PERSON_STATE_ACTIVE);
        QStringList badges;
        for (auto *badge : console.find(QStringLiteral("person-header"))->findChildren<VeltrinBadge *>())
            badges << badge->props().text;
        // Counts the badges whose text contains the words. An hour ahead gives one; an hour ago
        // and no lock both give none.
        QCOMPARE(badges.filter(QStringLiteral("Locked until")).size(), lockedHours > 0 ? 1 : 0);
        QCOMPARE(badges.contains(QStringLiteral("You")), username == QLatin1String("admin"));
        // Only visible labels count, as a label may exist in the window without being shown.
        const bool hint = std::ranges::any_of(console.window.findChildren<VeltrinLabel *>(), [](auto *label) {
            return label->isVisible() && label->text().startsWith(QStringLiteral("This is you."));
        });
        QCOMPARE(hint, admin && username == QLatin1String("admin"));
    }

    // The section reads the app registry on its first visit, never the access matrix: a
    // grant names its app and role and carries the privileged badge at once.
    void grantsNameTheirAppAndRoleOnTheFirstVisit()
    {
        DetailConsole console;
        console.script = [](FakeAccessApi &api) { api.answers.listApps.always(registry()); };
        console.openPerson(privilegedHolder());
        QWidget *grant = nullptr;
        // The row is looked up anew on every try, because the arrival of the registry may replace
        // it. The assignment inside the condition leaves `grant` pointing at the row that passed,
        // which the badge check below then uses.
        QTRY_VERIFY((grant = console.find(QStringLiteral("grant-g-1"))) &&
                    std::ranges::any_of(grant->findChildren<VeltrinLabel *>(), [](auto *label) {
                        return label->text() == QStringLiteral("Activation: Supervisor");
                    }));
        QVERIFY(std::ranges::any_of(grant->findChildren<VeltrinBadge *>(), [](auto *badge) {
            return badge->props().text == QStringLiteral("Privileged");
        }));
        // A single read of the registry serves the names as well as the badge.
        QCOMPARE(console.api->count(QStringLiteral("listApps")), 1);
        QCOMPARE(console.api->count(QStringLiteral("getAccessMatrix")), 0);
    }

    // The registry tells who holds a privileged role: then the reset is announced as a
    // request. A registry that does not know the role announces nothing, and a request the server makes
    // anyway is still shown.
    void secondFactorResetOfAPrivilegedHolder_data()
    {
        QTest::addColumn<bool>("registryLoaded");
        QTest::newRow("registry loaded") << true;
        QTest::newRow("registry without the role") << false;
    }

    void secondFactorResetOfAPrivilegedHolder()
    {
        QFETCH(bool, registryLoaded);
        DetailConsole console;
        v1::ResetSecondFactorResponse answer;
        // The presence of this part in the answer says that the reset was not done but turned into
        // a request. Both rows get the same answer, so only the announcement before it differs.
        auto *request = answer.mutable_approval_request();
        request->set_id("req-9");
        request->set_kind(v1::APPROVAL_KIND_RESET_SECOND_FACTOR);
        request->set_state(v1::APPROVAL_STATE_PENDING);
        request->set_target_username("lucas.martin");
        request->add_eligible_approvers("mara.lind");
        console.script = [answer, registryLoaded](FakeAccessApi &api) {
            if (registryLoaded)
                api.answers.listApps.always(registry());
            api.answers.resetSecondFactor.reply(answer);
        };
        console.openPerson(privilegedHolder());
        // Reads the registry again and waits for it before the sheet is opened. The sheet's label
        // and banner depend on the registry, so opening it earlier would give the picture of the
        // other row.
        if (registryLoaded) {
            console.controller.workspace()->apps().setMatrixAllowed(false);
            console.controller.workspace()->apps().reload();
            QTRY_VERIFY(console.find(QStringLiteral("grant-g-1")));
            QTRY_VERIFY(console.controller.workspace()->apps().loaded());
        }
        pressButton(console.window, QStringLiteral("act-reset-factor"));
        QTRY_VERIFY(console.find(QStringLiteral("reason-confirm")));
        auto *confirm = shown<VeltrinButton>(console.window, QStringLiteral("reason-confirm"));
        // The wording follows what the registry tells. With the role known as privileged the
        // button asks for approval in the primary style; otherwise it names the reset itself in
        // the destructive style.
        QCOMPARE(confirm->props().label,
                 registryLoaded ? QStringLiteral("Ask for approval") : QStringLiteral("Reset second factor"));
        QCOMPARE(confirm->props().kind,
                 registryLoaded ? VeltrinButtonKind::primary : VeltrinButtonKind::destructive);
        const bool banner = std::ranges::any_of(console.window.findChildren<VeltrinBanner *>(), [](auto *b) {
            return b->isVisible() &&
                   b->text().startsWith(QStringLiteral("This person holds a privileged role"));
        });
        QCOMPARE(banner, registryLoaded);
        console.confirmReason(QStringLiteral("lost phone"));
        // Reached in both rows: what the server answered decides what is shown, not what the sheet
        // had announced.
        QTRY_VERIFY(console.sheetTitled(QStringLiteral("Needs a second person")));
        QVERIFY(console.find(QStringLiteral("who-approves-req-9")));
        const auto sent = console.api->calls(QStringLiteral("resetSecondFactor")).constFirst();
        QCOMPARE(sent.arg(QStringLiteral("reason")), QStringLiteral("lost phone"));
        // 7 is the version personNamed() gives. The request names the version the viewer was
        // looking at, so the server can notice that the record has changed since.
        QCOMPARE(sent.arg(QStringLiteral("expectedVersion")), QStringLiteral("7"));
        pressButton(console.window, QStringLiteral("request-done"));
        QTRY_VERIFY(console.noOverlays());
    }

    // Enabling is always a request: the sheet says so, with who can approve.
    void enablingShowsTheRequest()
    {
        DetailConsole console;
        // enablePerson answers with the request itself, whereas the reset wraps it in a response.
        // No eligible approver is added here, which leads to the "no-approver" note instead of
        // "who-approves".
        v1::ApprovalRequest request;
        request.set_id("req-5");
        request.set_kind(v1::APPROVAL_KIND_ENABLE_PERSON);
        request.set_state(v1::APPROVAL_STATE_PENDING);
        request.set_target_username("dana.fox");
        console.script = [request](FakeAccessApi &api) { api.answers.enablePerson.reply(request); };
        console.openPerson(detailOf(personNamed(QStringLiteral("dana.fox"), v1::PERSON_STATE_DISABLED)));
        pressButton(console.window, QStringLiteral("act-enable"));
        QTRY_VERIFY(console.sheetTitled(QStringLiteral("Enable dana.fox?")));
        QCOMPARE(shown<VeltrinButton>(console.window, QStringLiteral("reason-confirm"))->props().label,
                 QStringLiteral("Ask for approval"));
        console.confirmReason(QStringLiteral("back from leave"));
        QTRY_VERIFY(console.sheetTitled(QStringLiteral("Needs a second person")));
        QVERIFY(console.find(QStringLiteral("request-explain")));
        QVERIFY(console.find(QStringLiteral("no-approver-req-5")));
        QCOMPARE(
            console.api->calls(QStringLiteral("enablePerson")).constFirst().arg(QStringLiteral("reason")),
            QStringLiteral("back from leave"));
    }

    void refusalsAreReported_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // The scripted message is the same in both rows. For code 10 the dialog uses its own words
        // in place of it; for the other code the message is shown as it came.
        QTest::newRow("conflict")
            << 10 << "Changed by someone else"
            << "This person was changed by someone else while you were working. It is shown as "
               "it is now; nothing of yours was saved. Look again, then repeat the action if it "
               "still applies.";
        QTest::newRow("refused") << 9 << "Not done"
                                 << "The person is frozen.";
    }

    // A conflict re-reads the person and shows only the conflict dialog; any other refusal
    // shows the server's words. Either way the pane is free again afterwards.
    void refusalsAreReported()
    {
        QFETCH(int, code);
        QFETCH(QString, title);
        QFETCH(QString, text);
        DetailConsole console;
        console.script = [code](FakeAccessApi &api) {
            api.answers.disablePerson.fail(api::ApiError(code, QStringLiteral("The person is frozen.")));
        };
        console.openPerson(detailOf(personNamed(QStringLiteral("ann"))));
        // Taken after the opening, so only reads caused by the refusal are counted: one more for
        // code 10, none for the other.
        const int reads = console.api->count(QStringLiteral("getPerson"));
        pressButton(console.window, QStringLiteral("act-disable"));
        console.confirmReason(QStringLiteral("left"));
        QTRY_VERIFY(console.alert());
        QCOMPARE(console.alert()->title(), title);
        // Counts hidden alerts too, so a second dialog waiting behind the first would be noticed.
        QCOMPARE(console.window.findChildren<VeltrinAlert *>().size(), 1);
        QCOMPARE(console.api->count(QStringLiteral("getPerson")), reads + (code == 10 ? 1 : 0));
        // The button stays busy as long as the dialog is open. Only its dismissal frees the pane,
        // which is why the opposite is waited for after "dialog-ok".
        QVERIFY(shown<VeltrinButton>(console.window, QStringLiteral("act-disable"))->props().busy);
        QCOMPARE(console.alert()->accessibleDescription(), text);
        pressButton(console.window, QStringLiteral("dialog-ok"));
        QTRY_VERIFY(console.noOverlays());
        QTRY_VERIFY(!shown<VeltrinButton>(console.window, QStringLiteral("act-disable"))->props().busy);
        QCOMPARE(console.api->count(QStringLiteral("disablePerson")), 1);
    }

    // While a change runs, the pane takes no pointer input, its button shows busy, and no
    // second change starts, whatever is pressed.
    void oneChangeAtATime()
    {
        DetailConsole console;
        std::shared_ptr<Deferred<v1::Person>> answer;
        console.script = [&answer](FakeAccessApi &api) { answer = api.answers.disablePerson.hold(); };
        console.openPerson(detailOf(personNamed(QStringLiteral("ann"))));
        pressButton(console.window, QStringLiteral("act-disable"));
        QTRY_VERIFY(console.find(QStringLiteral("reason-field")));
        typeInto(console.window, QStringLiteral("reason-field"), QStringLiteral("left"));
        auto *confirm = shown<VeltrinButton>(console.window, QStringLiteral("reason-confirm"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        // The first click may already have taken the sheet off the screen. If it has not, a second
        // one tries to send the same change again.
        if (confirm->isVisible())
            QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_VERIFY(answer->awaited());
        QTRY_VERIFY(shown<VeltrinButton>(console.window, QStringLiteral("act-disable"))->props().busy);
        // This attribute lets mouse events pass by the whole detail, so no button in it can be
        // clicked while the answer is held.
        QVERIFY(
            console.find(QStringLiteral("person-detail"))->testAttribute(Qt::WA_TransparentForMouseEvents));
        // click() does not go through the mouse, so the attribute above cannot stop it. The pane
        // has to refuse the second change by itself, and no offboarding sheet may open.
        shown<VeltrinButton>(console.window, QStringLiteral("act-offboard"))->click(); // as the keyboard does
        QTest::qWait(50);
        QTRY_VERIFY(console.noOverlays());
        answer->resolve(personNamed(QStringLiteral("ann"), v1::PERSON_STATE_DISABLED));
        QTRY_VERIFY(
            !console.find(QStringLiteral("person-detail"))->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(console.api->count(QStringLiteral("disablePerson")), 1);
        QCOMPARE(console.api->count(QStringLiteral("offboardPerson")), 0);
    }

    void runningSheetWaitsForTheAnswer_data()
    {
        // The prefix leads to the names of the parts in both sheets: "grant" gives grant-reason,
        // grant-save and grant-cancel.
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("prefix"); // of the sheet's reason, save and cancel
        QTest::newRow("grant") << "grant-role"
                               << "grant";
        QTest::newRow("expiry") << "expiry-g-1"
                                << "expiry";
    }

    // A grant change on its way to the server keeps its sheet open against Escape, the
    // barrier and Cancel, so the answer reaches it: the request for a second person shows,
    // and nothing is sent twice.
    void runningSheetWaitsForTheAnswer()
    {
        QFETCH(QString, opener);
        QFETCH(QString, prefix);
        DetailConsole console;
        std::shared_ptr<Deferred<v1::GrantResponse>> answer;
        console.script = [&answer, prefix](FakeAccessApi &api) {
            api.answers.listApps.always(registry());
            // Both calls answer with a GrantResponse, so one held answer fits either row. Only the
            // call the row uses is held.
            answer = prefix == QLatin1String("grant") ? api.answers.grantRole.hold()
                                                      : api.answers.setGrantExpiry.hold();
        };
        console.openPerson(privilegedHolder());
        pressButton(console.window, opener);
        QTRY_VERIFY(console.find(prefix + QStringLiteral("-save")));
        // The expiry sheet already knows its grant, while the grant sheet first needs an app and a
        // role. The app list is filled when the registry arrives, hence the wait, and the app is
        // picked before the role is looked up.
        if (prefix == QLatin1String("grant")) {
            QTRY_VERIFY(shown<VeltrinSelect>(console.window, QStringLiteral("grant-app"))->labels().size() >
                        0);
            console.pick(QStringLiteral("grant-app"), QStringLiteral("Activation"));
            console.pick(QStringLiteral("grant-rolepick"), QStringLiteral("Supervisor (privileged)"));
        }
        typeInto(console.window, prefix + QStringLiteral("-reason"), QStringLiteral("Night shift."));
        pressButton(console.window, prefix + QStringLiteral("-save"));
        QTRY_VERIFY(answer->awaited());

        console.tryToLeave(prefix + QStringLiteral("-cancel"));
        QVERIFY(console.find(prefix + QStringLiteral("-save")));
        // After the three attempts to leave, a second press on save. The sum of calls at the end
        // must still be 1.
        shown<VeltrinButton>(console.window, prefix + QStringLiteral("-save"))->click();

        v1::GrantResponse request;
        request.mutable_approval_request()->set_id("req-9");
        request.mutable_approval_request()->set_state(v1::APPROVAL_STATE_PENDING);
        request.mutable_approval_request()->add_eligible_approvers("mara.lind");
        answer->resolve(request);
        QTRY_VERIFY(console.find(QStringLiteral("who-approves-req-9")));
        // The sheet that was held open closes by itself once its answer has been turned into the
        // request's own sheet.
        QTRY_VERIFY(!console.find(prefix + QStringLiteral("-save")));
        // Each row uses one of the two calls. Adding the counts checks both that it was sent once
        // and that the other was not sent at all.
        QCOMPARE(console.api->count(QStringLiteral("grantRole")) +
                     console.api->count(QStringLiteral("setGrantExpiry")),
                 1);
    }

    void failedChangeKeepsWhatWasTyped_data()
    {
        // Each row names the button that opens the sheet, the fields to fill and the button that
        // sends. "edit" has two fields, so both have to come back.
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QStringList>("fields"); // typed into, in order
        QTest::addColumn<QString>("save");
        QTest::newRow("reason") << "act-disable" << QStringList{"reason-field"} << "reason-confirm";
        QTest::newRow("edit") << "edit-person" << QStringList{"edit-name", "edit-note"} << "edit-save";
        QTest::newRow("link") << "linked-add" << QStringList{"linked-id", "linked-note"} << "linked-save";
    }

    // A change the server refused keeps what was typed for it: the next sheet of that
    // action starts from it. Cancelling that sheet lets the one after start afresh.
    void failedChangeKeepsWhatWasTyped()
    {
        QFETCH(QString, opener);
        QFETCH(QStringList, fields);
        QFETCH(QString, save);
        DetailConsole console;
        console.script = [](FakeAccessApi &api) {
            // One refusal for the three calls the rows make. It is given every time, so a repeated
            // send could not succeed unnoticed.
            const api::ApiError refused(9, QStringLiteral("The directory is frozen."));
            api.answers.disablePerson.alwaysFail(refused);
            api.answers.updatePerson.alwaysFail(refused);
            api.answers.setLinkedAccounts.alwaysFail(refused);
        };
        console.openPerson(detailOf(personNamed(QStringLiteral("ann"))));
        // Only the sheet on top: one that closed may still be fading out.
        const auto inSheet = [&](const QString &name) -> QWidget * {
            auto *top = console.root->veltrinApp()->navigator()->topOverlay();
            return top ? top->findChild<QWidget *>(name) : nullptr;
        };
        // The cast holds only for names of text fields, and the sheet must be open: inSheet()
        // gives null without one, and the result is used unchecked. Calls therefore follow
        // openSheet().
        const auto field = [&](const QString &name) {
            return static_cast<VeltrinTextField *>(inSheet(name))->controller()->text();
        };
        const auto openSheet = [&] {
            pressButton(console.window, opener);
            QTRY_VERIFY(inSheet(save));
        };
        openSheet();
        // Each text ends with its field's name, such as "typed into edit-note", so values that
        // came back in the wrong field would be noticed.
        for (const auto &name : fields)
            static_cast<VeltrinTextField *>(inSheet(name))
                ->controller()
                ->setText(QStringLiteral("typed into ") + name);
        static_cast<VeltrinButton *>(inSheet(save))->click();
        QTRY_VERIFY(console.alert());
        pressButton(console.window, QStringLiteral("dialog-ok"));
        QTRY_VERIFY(console.noOverlays());

        // The opener is not active until the failed change has been wound up; pressing it sooner
        // would not open the next sheet.
        QTRY_VERIFY(shown<VeltrinButton>(console.window, opener)->isActive());
        openSheet();
        for (const auto &name : fields)
            QCOMPARE(field(name), QStringLiteral("typed into ") + name);
        // Closes the sheet without sending, which gives up the kept text.
        console.root->veltrinApp()->navigator()->topOverlay()->close();
        QTRY_VERIFY(console.noOverlays());
        QTest::qWait(20); // the pane hears of the close on a later turn of the event loop
        openSheet();
        // One field is enough to tell, here the last one: in the "edit" row that is edit-note,
        // which must no longer read "typed into edit-note".
        QVERIFY(field(fields.constLast()) != QStringLiteral("typed into ") + fields.constLast());
    }

    // An account is added to the list of the person the sheet was opened for, with that
    // record's version, even when the pane moved on to someone else meanwhile.
    void linkedAccountJoinsItsOwnPersonsList()
    {
        DetailConsole console;
        auto ann = personNamed(QStringLiteral("ann"));
        ann.add_linked_accounts()->set_external_id("ann-console");
        console.openPerson(detailOf(ann));
        pressButton(console.window, QStringLiteral("linked-add"));
        QTRY_VERIFY(console.find(QStringLiteral("linked-save")));

        // Bob differs from ann in version, 3 against 7, and in his linked account. Whichever
        // record the sheet takes its values from can be read off the request.
        auto bob = personNamed(QStringLiteral("bob"));
        bob.set_version(3);
        bob.add_linked_accounts()->set_external_id("bob-console");
        // Set directly on the fake, because the script has already run. From here on every read of
        // a person gives bob.
        console.api->answers.getPerson.always(detailOf(bob));
        console.people().select(QStringLiteral("bob"));
        // The sheet opened for ann is still up when the store holds bob. detail() is tested first,
        // as it may be empty while he is being read.
        QTRY_VERIFY(console.people().detail() && console.people().detail()->person().username() == "bob");

        typeInto(console.window, QStringLiteral("linked-id"), QStringLiteral("ann-wiki"));
        pressButton(console.window, QStringLiteral("linked-save"));
        QTRY_COMPARE(console.api->count(QStringLiteral("setLinkedAccounts")), 1);
        const auto sent = console.api->calls(QStringLiteral("setLinkedAccounts")).constFirst();
        QCOMPARE(sent.arg(QStringLiteral("username")), QStringLiteral("ann"));
        QCOMPARE(sent.arg(QStringLiteral("expectedVersion")), QStringLiteral("7"));
        // The request carries the whole list, the old entries first and the new one after them.
        // Built from the person now in the pane it would read "bob-console,ann-wiki", with version
        // 3.
        QCOMPARE(sent.arg(QStringLiteral("externalIds")), QStringLiteral("ann-console,ann-wiki"));
    }

    void expirySheetTellsWhatTheGrantHas_data()
    {
        QTest::addColumn<bool>("privileged");
        QTest::addColumn<bool>("expires");
        QTest::addColumn<QString>("privilege");
        // The texts differ because the role does, not because of the expiry. Each row also changes
        // the expiry, so both wordings of the current one are covered.
        QTest::newRow("privileged, expiring")
            << true << true
            << "The role is privileged: a later expiry, or none, becomes a request that a different "
               "identity-admin approves.";
        QTest::newRow("plain, no expiry")
            << false << false << "The role is not privileged: the change acts at once.";
    }

    // The expiry sheet names the grant's expiry as it is now, and whether a change to it acts
    // at once.
    void expirySheetTellsWhatTheGrantHas()
    {
        QFETCH(bool, privileged);
        QFETCH(bool, expires);
        QFETCH(QString, privilege);
        DetailConsole console;
        auto apps = registry();
        apps.mutable_apps(0)->mutable_roles(0)->set_privileged(privileged);
        console.script = [apps](FakeAccessApi &api) { api.answers.listApps.always(apps); };
        auto detail = privilegedHolder();
        // Taken once and used for the grant as well as for the expected text. Two calls of
        // inHours() could fall into different seconds.
        const auto ends = inHours(48);
        // Without this the grant has no expiry field at all, which the sheet words as "It has no
        // expiry now."
        if (expires)
            *detail.mutable_grants(0)->mutable_expires_at() = ends;
        console.openPerson(detail);
        // Both the grant and the registry must be there before the sheet opens, since the one
        // supplies the expiry and the other tells whether the role is privileged.
        QTRY_VERIFY(console.people().detail() && console.controller.workspace()->apps().loaded());
        pressButton(console.window, QStringLiteral("expiry-g-1"));
        QTRY_VERIFY(console.find(QStringLiteral("expiry-save")));
        QVERIFY(console.find(QStringLiteral("expiry-current")) &&
                console.find(QStringLiteral("expiry-privilege")));
        QCOMPARE(shown<VeltrinLabel>(console.window, QStringLiteral("expiry-current"))->text(),
                 expires ? QStringLiteral("It expires ") + fmtTs(ends) + QLatin1Char('.')
                         : QStringLiteral("It has no expiry now."));
        QCOMPARE(shown<VeltrinBanner>(console.window, QStringLiteral("expiry-privilege"))->text(), privilege);
    }

    // When the lock passes, the badge and "Unlock sign-in…" go without a refresh.
    void lockEndsOnScreen()
    {
        DetailConsole console;
        auto person = personNamed(QStringLiteral("ann"));
        // Counted from the console's clock, because that is the clock the test moves. inHours()
        // would not do: it uses the machine's clock and whole seconds.
        const auto ends = console.clock.now().addMSecs(300);
        person.mutable_locked_until()->set_seconds(ends.toSecsSinceEpoch());
        // The timestamp keeps the part below a second separately, in nanoseconds. For a time
        // ending in .450 that is 450 times 1,000,000; left out, the lock would end up to a second
        // too early.
        person.mutable_locked_until()->set_nanos(ends.time().msec() * 1'000'000);
        console.openPerson(detailOf(person));
        QVERIFY(console.find(QStringLiteral("act-unlock")));
        const int reads = console.api->count(QStringLiteral("getPerson"));
        // One second is well past the 300 ms the lock had left.
        console.clock.advance(std::chrono::seconds(1));
        QTRY_VERIFY(!console.find(QStringLiteral("act-unlock")));
        QVERIFY(console.find(QStringLiteral("act-disable")));
        // Badges may remain as hidden widgets, so only visible ones must not speak of a lock.
        for (auto *badge : console.window.findChildren<VeltrinBadge *>())
            QVERIFY(!badge->isVisible() || !badge->props().text.startsWith(QStringLiteral("Locked until")));
        // No further read took place, so the pane followed the clock and not a new answer.
        QCOMPARE(console.api->count(QStringLiteral("getPerson")), reads);
    }

    // A single session ends with whatever reason was given, even none; Cancel sends nothing.
    // The console's own session has no "End".
    void endingOneSession()
    {
        DetailConsole console;
        // The person is the viewer, who can therefore have the console's own session, marked as
        // current, next to another one.
        auto detail = detailOf(personNamed(QStringLiteral("admin")));
        auto *mine = detail.add_sessions();
        mine->set_id("s-mine");
        mine->set_current(true);
        auto *other = detail.add_sessions();
        other->set_id("s-other");
        other->set_client("Quorvel");
        other->set_remote_address("10.0.0.7");
        console.openPerson(detail);
        QVERIFY(console.find(QStringLiteral("session-s-mine")));
        QVERIFY(!console.find(QStringLiteral("end-s-mine")));

        pressButton(console.window, QStringLiteral("end-s-other"));
        QTRY_VERIFY(console.sheetTitled(QStringLiteral("End this session?")));
        pressButton(console.window, QStringLiteral("reason-cancel"));
        // Waits until the first sheet is gone. The second one has buttons of the same names, and a
        // lookup might otherwise find those of the old sheet.
        QTRY_VERIFY(!console.find(QStringLiteral("reason-cancel"))); // faded out
        QCOMPARE(console.api->count(QStringLiteral("endSession")), 0);

        pressButton(console.window, QStringLiteral("end-s-other"));
        QTRY_VERIFY(console.find(QStringLiteral("reason-confirm")));
        // Pressed with the reason field left empty, which this action accepts; the request then
        // carries an empty reason.
        pressButton(console.window, QStringLiteral("reason-confirm"));
        QTRY_COMPARE(console.api->count(QStringLiteral("endSession")), 1);
        const auto sent = console.api->calls(QStringLiteral("endSession")).constFirst();
        QCOMPARE(sent.arg(QStringLiteral("sessionId")), QStringLiteral("s-other"));
        QCOMPARE(sent.arg(QStringLiteral("reason")), QString());
    }

    // A person whose detail fails to load shows the failure in place of the detail; a later
    // failed refresh keeps the detail with the failure under its header.
    void failedReads()
    {
        DetailConsole console;
        console.script = [](FakeAccessApi &api) {
            // Fails only the first read. The later answers are queued directly on the fake, one
            // before each reload.
            api.answers.getPerson.fail(api::ApiError(5, QStringLiteral("No such person.")));
        };
        console.launch();
        console.root->navigation().go(ui::Section::people, QStringLiteral("ghost"));
        QTRY_VERIFY(console.find(QStringLiteral("person-error")));
        QCOMPARE(shown<VeltrinBanner>(console.window, QStringLiteral("person-error"))->text(),
                 QStringLiteral("No such person."));
        QVERIFY(!console.find(QStringLiteral("person-detail")));

        console.api->answers.getPerson.reply(detailOf(personNamed(QStringLiteral("ghost"))));
        console.people().reloadDetail();
        QTRY_VERIFY(console.find(QStringLiteral("person-detail")));
        // A successful read clears the earlier failure as well as bringing the detail.
        QVERIFY(!console.find(QStringLiteral("person-error")));
        console.api->answers.getPerson.fail(api::ApiError(14, QStringLiteral("Cannot reach the server.")));
        // A quiet reload leaves the detail in place while it runs, so after the failure both the
        // detail and the message are on screen.
        console.people().reloadDetail({.quiet = true});
        QTRY_VERIFY(console.find(QStringLiteral("person-error")));
        QVERIFY(console.find(QStringLiteral("person-detail")));
    }

    // The expiry sheet counts its days from the console's clock, not the machine's.
    void expiryCountsFromTheConsoleClock()
    {
        DetailConsole console;
        console.openPerson(privilegedHolder());
        // 1000 days ahead, and before the sheet is opened. An expiry counted from the machine's
        // clock would miss the expected date by those 1000 days.
        console.clock.advance(std::chrono::hours(24 * 1000));
        pressButton(console.window, QStringLiteral("expiry-g-1"));
        QTRY_VERIFY(console.find(QStringLiteral("expiry-save")));
        typeInto(console.window, QStringLiteral("expiry-reason"), QStringLiteral("contract ends"));
        pressButton(console.window, QStringLiteral("expiry-save"));
        QTRY_COMPARE(console.api->count(QStringLiteral("setGrantExpiry")), 1);
        const auto sent = console.api->calls(QStringLiteral("setGrantExpiry")).constFirst();
        // With the expiry choice left untouched the sheet sends 30 days. The comparison goes down
        // to the millisecond, so the console's clock must stand still between the press and this
        // line.
        QCOMPARE(sent.arg(QStringLiteral("expiry")),
                 console.clock.now().addDays(30).toUTC().toString(Qt::ISODateWithMs));
    }

    // Pending requests have their own section only when there are any; a reader opens them
    // in the approvals section.
    void pendingRequestsOpenInApprovals()
    {
        // Opened as a reader, so that the way to the approvals section is checked for someone who
        // has no actions on the person.
        DetailConsole console(QStringLiteral("identity-auditor"));
        auto detail = detailOf(personNamed(QStringLiteral("omar.haddad"), v1::PERSON_STATE_DISABLED));
        auto *request = detail.add_pending_requests();
        request->set_id("req-3");
        request->set_kind(v1::APPROVAL_KIND_ENABLE_PERSON);
        request->set_state(v1::APPROVAL_STATE_PENDING);
        request->set_target_username("omar.haddad");
        request->set_requested_by("tomas.berg");
        // With an eligible approver the request shows "who-approves"; a request without one shows
        // "no-approver", as in enablingShowsTheRequest().
        request->add_eligible_approvers("admin");
        console.openPerson(detail);
        QVERIFY(console.find(QStringLiteral("pending-req-3")));
        QVERIFY(console.find(QStringLiteral("who-approves-req-3")));
        QVERIFY(console.actionsShown().isEmpty());
        pressButton(console.window, QStringLiteral("open-approvals-req-3"));
        // Only the section is checked: the button has to lead there without changing anything
        // about the request.
        QTRY_COMPARE(console.root->navigation().section(), ui::Section::approvals);
    }
};

// Supplies main() for this test program. Q_OBJECT in a .cpp file needs its moc output included
// after the class, which the next line does.
QTEST_MAIN(PersonDetailTest)
#include "test_person_detail.moc"
