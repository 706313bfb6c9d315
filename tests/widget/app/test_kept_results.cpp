// What a change shows once (a one-time password, a new person's initial password, the
// offboarding checklist, a request for a second person, an export receipt) is never lost to
// a section switch, a sign-out or an expiry, whether that comes while the call runs or while
// the result is open.
#include "FakeConsole.h"

#include "kit/VeltrinApp.h"
#include "kit/VeltrinDialog.h"
#include "kit/VeltrinKept.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinSidebar.h"
#include "kit/VeltrinTextField.h"
#include "state/Workspace.h"
#include "tests/support/FakeAccessApi.h"
#include "tests/support/FakePlugins.h"
#include "ui/common/AppCommands.h"
#include "ui/common/Navigation.h"
#include "ui/common/SecretBox.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Decides what outlives the session: a secret is still shown over the sign-in screen, a record is
// not.
enum class Kind { secret, record };

// One result shown once: how to ask for it, the answer that brings it, and how it shows.
struct Result {
    Kind kind;
    // What the result's sheet or alert is found by, and the button that closes it.
    QString shownBy;
    QString closeBy;
};

// The keys are the names used in the data rows and compared in ask. A new entry also needs its own
// steps in ask and an answer in release, since a name that ask does not recognise takes the path
// for enabling a person.
const QMap<QString, Result> results{
    {"reset password", {Kind::secret, "secret-value", "secret-done"}},
    {"new person", {Kind::secret, "initial-password", "created-done"}},
    {"offboarding", {Kind::record, "offboard-summary", "offboard-done"}},
    {"enable request", {Kind::record, "request-explain", "request-done"}},
    {"grant request", {Kind::record, "request-explain", "request-done"}},
    {"export receipt", {Kind::record, "receipt-summary", "receipt-done"}},
};

// Used for both the list and the detail reply, so the two agree. The state varies because enabling
// has to start from a disabled person.
v1::Person member(v1::PersonState state)
{
    v1::Person person;
    person.set_username("member");
    person.set_display_name("Mia Member");
    person.set_state(state);
    person.set_second_factor_enrolled(true);
    person.set_version(3);
    return person;
}

// The answer to an enable call. The grant answer starts from the same request and overrides just
// the kind.
v1::ApprovalRequest request()
{
    v1::ApprovalRequest request;
    request.set_id("r-1");
    request.set_kind(v1::APPROVAL_KIND_ENABLE_PERSON);
    request.set_state(v1::APPROVAL_STATE_PENDING);
    request.set_target_username("member");
    request.add_eligible_approvers("other.admin");
    return request;
}

// A fake console for an identity-admin in which the answers to changes are held back. A test calls
// ask, then interrupt and release in the order it wants to examine, and close at the end. The
// helpers look at visible widgets only, so a null from find means that nothing of that name is on
// show.
struct KeptConsole : FakeConsole {
    KeptConsole() : FakeConsole({QStringLiteral("identity-admin")})
    {
        // With the fake selector in place an export gets its path from choice, without a file
        // dialog.
        plugins.registerFileSelector(selector);
        selector->choice = saved.filePath(QStringLiteral("trail.csv"));
    }

    template <typename T = QWidget> T *find(const QString &name) const
    {
        for (auto *found : window.findChildren<T *>(name))
            if (found->isVisible())
                return found;
        return nullptr;
    }
    // Demands an active button, so a press on a disabled one fails with the button's name instead
    // of passing as a click without effect.
    void press(const QString &name) const
    {
        auto *button = find<VeltrinButton>(name);
        QVERIFY2(button && button->isActive(), qPrintable(name));
        button->click();
    }
    // Sets the whole text at once through the controller, replacing what was there; no key events
    // are sent.
    void type(const QString &field, const QString &text) const
    {
        auto *f = find<VeltrinTextField>(field);
        QVERIFY2(f, qPrintable(field));
        f->controller()->setText(text);
    }
    void confirmReason()
    {
        QTRY_VERIFY(find(QStringLiteral("reason-field")));
        type(QStringLiteral("reason-field"), QStringLiteral("left the company"));
        press(QStringLiteral("reason-confirm"));
    }
    // Null when the menus hold no item with this id. whileOpen uses that to pass over entries of
    // its list that are not there.
    QAction *menuItem(const QString &id) const
    {
        for (QAction *menu : window.findChild<QMenuBar *>()->actions())
            for (QAction *item : menu->menu()->actions())
                if (item->objectName() == id)
                    return item;
        return nullptr;
    }
    // Closes the open result; a checklist with steps left asks first.
    void close(const QString &result)
    {
        press(results[result].closeBy);
        if (result == QLatin1String("offboarding")) {
            QTRY_VERIFY(find(QStringLiteral("offboard-close-anyway")));
            press(QStringLiteral("offboard-close-anyway"));
        }
    }
    VeltrinNavigator *navigator() const { return root->veltrinApp()->navigator(); }
    // Needs both the workspace and the user, so it turns false as soon as one of them is gone. The
    // tests poll it to see that a sign-out or an expiry has taken effect.
    bool signedIn() const { return controller.workspace() && controller.user(); }

    // Signs in and asks for `result`, whose answer is held: `release` settles it.
    void ask(const QString &result)
    {
        // The person starts out disabled for the enable request, so that act-enable can be
        // pressed; the other results start from an active person.
        const auto state =
            result == QLatin1String("enable request") ? v1::PERSON_STATE_DISABLED : v1::PERSON_STATE_ACTIVE;
        // The script is a member and outlives this call, so the state is captured by value.
        script = [this, state](FakeAccessApi &fake) {
            v1::GetPersonResponse detail;
            *detail.mutable_person() = member(state);
            fake.answers.getPerson.always(detail);
            v1::ListPeopleResponse page;
            *page.add_people() = member(state);
            fake.answers.listPeople.always(page);
            // hold leaves the call unanswered and returns a handle for settling it later. That
            // lets a test place the interruption before or after the answer.
            auto reset = fake.answers.resetPassword.hold();
            auto created = fake.answers.createPerson.hold();
            auto offboarded = fake.answers.offboardPerson.hold();
            auto enabled = fake.answers.enablePerson.hold();
            auto granted = fake.answers.grantRole.hold();
            v1::ListAppsResponse apps;
            auto *app = apps.add_apps();
            app->set_id("activation");
            app->set_display_name("Activation");
            auto *role = app->add_roles();
            role->set_id("supervisor");
            role->set_display_name("Supervisor");
            // Shows in the role's label as "Supervisor (privileged)", the text that the selection
            // further down looks for.
            role->set_privileged(true);
            fake.answers.listApps.always(apps);
            // Settles all the held answers, whichever result was asked for. The handles are
            // captured by value, so they live as long as release does.
            release = [this, reset, created, offboarded, enabled, granted] {
                // Streams exist once an export has begun; for the other results the loop has
                // nothing to do.
                for (const auto &stream : api->exportStreams.handedOut()) {
                    v1::ExportAuditResponse info;
                    // The figures agree with each other: entries 40 and 41 make a count of 2. This
                    // info message is the only one pushed before the stream finishes.
                    info.mutable_info()->set_entry_count(2);
                    info.mutable_info()->set_first_seq(40);
                    info.mutable_info()->set_last_seq(41);
                    stream->push(info);
                    stream->finish();
                }
                v1::ResetPasswordResponse password;
                password.set_initial_password("Once-Only-4711");
                reset->resolve(password);
                v1::CreatePersonResponse person;
                *person.mutable_person() = member(v1::PERSON_STATE_ACTIVE);
                person.mutable_person()->set_username("new.person");
                person.set_initial_password("First-Once-0815");
                created->resolve(person);
                v1::OffboardPersonResponse offboard;
                *offboard.mutable_person() = member(v1::PERSON_STATE_OFFBOARDED);
                offboard.set_sessions_ended(1);
                // With one step left the checklist counts as unfinished, which is why close has to
                // deal with a second question.
                auto *step = offboard.add_remaining_steps();
                step->set_store(v1::LINKED_STORE_OTHER);
                step->set_external_id("wiki-member");
                step->set_instruction("Remove the wiki account.");
                offboarded->resolve(offboard);
                enabled->resolve(request());
                // Granting the privileged role is answered with a request for approval, so this
                // result shows the same sheet as the enable request.
                v1::GrantResponse grant;
                *grant.mutable_approval_request() = request();
                grant.mutable_approval_request()->set_kind(v1::APPROVAL_KIND_GRANT_ROLE);
                granted->resolve(grant);
            };
        };
        // Comes after the script is set, so the prepared answers are there when the first calls
        // are made.
        launch();
        if (result == QLatin1String("export receipt")) {
            root->navigation().go(ui::Section::audit);
            QTRY_VERIFY(find(QStringLiteral("export-csv")));
            // The button may be on show before it can be used, and press would fail on an inactive
            // one.
            QTRY_VERIFY(find<VeltrinButton>(QStringLiteral("export-csv"))->isActive());
            press(QStringLiteral("export-csv"));
            // The file is chosen before the trail streams.
            QTRY_VERIFY(!api->exportStreams.handedOut().empty());
            return;
        }
        if (result == QLatin1String("new person")) {
            root->navigation().go(ui::Section::people);
            // The command belongs to the section, so it can be run only after the section has
            // registered it.
            QTRY_VERIFY(root->commands().has(ui::Cmd::newItem));
            root->commands().run(ui::Cmd::newItem);
            QTRY_VERIFY(find(QStringLiteral("create-user")));
            type(QStringLiteral("create-user"), QStringLiteral("new.person"));
            type(QStringLiteral("create-name"), QStringLiteral("New Person"));
            press(QStringLiteral("create-save"));
            // Returning only after the call was recorded means that an interruption hits a running
            // call and not a form that is still being filled in. The other paths end with the same
            // kind of check.
            QTRY_COMPARE(api->count(QStringLiteral("createPerson")), 1);
            return;
        }
        root->navigation().go(ui::Section::people, QStringLiteral("member"));
        if (result == QLatin1String("grant request")) {
            QTRY_VERIFY(find<VeltrinButton>(QStringLiteral("grant-role")) &&
                        find<VeltrinButton>(QStringLiteral("grant-role"))->isActive());
            press(QStringLiteral("grant-role"));
            QTRY_VERIFY(find(QStringLiteral("grant-save")));
            // The app comes first because the roles belong to it; each round waits until its label
            // is offered. choose takes an index, so the label is looked up instead of relying on a
            // position.
            for (const auto &[select, label] :
                 {std::pair{"grant-app", "Activation"}, {"grant-rolepick", "Supervisor (privileged)"}}) {
                auto *box = find<VeltrinSelect>(QString::fromLatin1(select));
                QVERIFY2(box, select);
                QTRY_VERIFY(box->labels().contains(QString::fromLatin1(label)));
                box->choose(int(box->labels().indexOf(QString::fromLatin1(label))));
            }
            type(QStringLiteral("grant-reason"), QStringLiteral("Covers the night shift."));
            press(QStringLiteral("grant-save"));
            QTRY_COMPARE(api->count(QStringLiteral("grantRole")), 1);
            return;
        }
        // The three results left differ in the button and the call, and share the reason sheet.
        // Whatever is neither of the first two is taken as the enable request.
        const QString button = result == QLatin1String("reset password")
                                   ? QStringLiteral("act-reset-password")
                               : result == QLatin1String("offboarding") ? QStringLiteral("act-offboard")
                                                                        : QStringLiteral("act-enable");
        QTRY_VERIFY(find<VeltrinButton>(button) && find<VeltrinButton>(button)->isActive());
        press(button);
        confirmReason();
        QTRY_COMPARE(api->count(result == QLatin1String("reset password") ? QStringLiteral("resetPassword")
                                : result == QLatin1String("offboarding")  ? QStringLiteral("offboardPerson")
                                                                          : QStringLiteral("enablePerson")),
                     1);
    }

    // Tries to leave the result: a section switch, a sign-out or an expiry.
    void interrupt(const QString &how)
    {
        // trigger has no effect on a disabled action, which is what whileOpen counts on for the
        // first two cases. Every other value of how expires the session.
        if (how == QLatin1String("section switch"))
            menuItem(QStringLiteral("menu-section-me"))->trigger();
        else if (how == QLatin1String("sign-out"))
            menuItem(QStringLiteral("menu-sign-out"))->trigger();
        else
            expire();
    }

    // Members are set up before the constructor's body runs, so the directory and the selector are
    // ready when it uses them. The directory goes away with the console, and the exported file
    // with it.
    QTemporaryDir saved;
    // Shared with the plugin registry, and kept here under its own type so that choice can be set
    // without a cast.
    std::shared_ptr<FakeFileSelector> selector = std::make_shared<FakeFileSelector>();
    // Does nothing until the script in ask replaces it.
    std::function<void()> release = [] {};
};

const QStringList interruptions{"section switch", "sign-out", "expiry"};
// Menu items that would lead away from an open result and so have to be disabled while one is
// open.
const QStringList waiting{"menu-section-people",  "menu-section-me", "menu-my-account",
                          "menu-change-password", "menu-sign-out",   "menu-new-person"};

} // namespace

// arrivingLate and whileOpen both cross the results with the interruptions; the first interrupts
// before the answer is released, the second after the result is on show. The other two tests cover
// the sidebar beneath a result and the clipboard.
class KeptResultsTest : public QObject {
    Q_OBJECT

private slots:
    // The call is still running when the person leaves; its answer comes afterwards. A
    // section switch still shows it, over the window; after the session ended only a secret
    // is shown (over the sign-in screen), since nothing else holds it.
    void arrivingLate_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("interruption");
        QTest::addColumn<bool>("shown");
        for (const auto &[name, result] : results.asKeyValueRange()) {
            if (name == QLatin1String("export receipt"))
                continue; // leaving the audit section ends a running export
            // Five results with three interruptions give 15 rows. Shown is false in six of them:
            // the three records, each after a sign-out and after an expiry.
            for (const auto &how : interruptions)
                QTest::addRow("%s, %s", qPrintable(name), qPrintable(how))
                    << name << how << (how == QLatin1String("section switch") || result.kind == Kind::secret);
        }
    }
    void arrivingLate()
    {
        QFETCH(QString, result);
        QFETCH(QString, interruption);
        QFETCH(bool, shown);
        KeptConsole console;
        console.ask(result);
        console.interrupt(interruption);
        // The interruption must have taken effect before the answer is released; otherwise the
        // answer would arrive in the ordinary way and the row would prove nothing.
        if (interruption == QLatin1String("section switch"))
            QTRY_COMPARE(console.root->navigation().section(), ui::Section::me);
        else
            QTRY_VERIFY(!console.signedIn());
        console.release();
        const QString shownBy = results[result].shownBy;
        if (!shown) {
            // An absence cannot be polled for, so a result that should stay away is given 200 ms
            // to appear before the check.
            QTest::qWait(200);
            QVERIFY(!console.find(shownBy));
            return;
        }
        QTRY_VERIFY(console.find(shownBy));
        // Over the window, owned by no screen: it is the navigator's own layer.
        QVERIFY(VeltrinKeptLayers::of(console.navigator())->holding());
        console.close(result);
        QTRY_VERIFY(console.navigator()->overlays().isEmpty());
    }

    // The result is open when the person tries to leave. Section commands and sign-out wait
    // (their menu items are disabled, and running one does nothing) until it is closed; an
    // expiry closes everything but a one-time password, which stays over the sign-in screen.
    void whileOpen_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("interruption");
        // All six results with three interruptions make 18 rows. The export receipt belongs here
        // too, because its export has finished by the time the interruption comes.
        for (const auto &name : results.keys())
            for (const auto &how : interruptions)
                QTest::addRow("%s, %s", qPrintable(name), qPrintable(how)) << name << how;
    }
    void whileOpen()
    {
        QFETCH(QString, result);
        QFETCH(QString, interruption);
        KeptConsole console;
        console.ask(result);
        console.release();
        const QString shownBy = results[result].shownBy;
        QTRY_VERIFY(console.find(shownBy));
        // Remembered instead of written out, because the export receipt opens in Audit and the
        // others in People.
        const auto section = console.root->navigation().section();
        for (const QString &id : waiting)
            if (auto *item = console.menuItem(id))
                QVERIFY2(!item->isEnabled(), qPrintable(id));

        console.interrupt(interruption);
        // Gives a switch or sign-out that should have been held back the time to show before the
        // checks below.
        QTest::qWait(100);
        if (interruption == QLatin1String("expiry")) {
            QTRY_VERIFY(!console.signedIn());
            QTRY_VERIFY(console.find(QStringLiteral("login-submit")));
            // A record is gone after an expiry, so its row ends here. A secret goes on to the
            // common checks, where it must still be on show and has to be closed over the sign-in
            // screen.
            if (results[result].kind == Kind::record) {
                QTRY_VERIFY(!console.find(shownBy));
                return;
            }
        } else {
            QVERIFY(console.signedIn());
            QCOMPARE(console.root->navigation().section(), section);
        }
        QVERIFY(console.find(shownBy));
        console.close(result);
        // Closing must also release the kept layer. The section items are checked only while
        // someone is signed in, since after an expiry there is no section to switch to.
        QTRY_VERIFY(!VeltrinKeptLayers::of(console.navigator())->holding());
        if (console.signedIn())
            QTRY_VERIFY(console.menuItem(QStringLiteral("menu-section-me")) &&
                        console.menuItem(QStringLiteral("menu-section-me"))->isEnabled());
        QTRY_VERIFY(console.navigator()->overlays().isEmpty());
    }

    // The sidebar under an open result takes no clicks, neither through the window nor from
    // a screen reader, until the result is closed.
    void sidebarWaitsUnderAResult()
    {
        KeptConsole console;
        console.ask(QStringLiteral("reset password"));
        console.release();
        QTRY_VERIFY(console.find(QStringLiteral("secret-value")));
        auto *me = console.find(QStringLiteral("sidebar-me"));
        QVERIFY(me);
        // The click goes to the native window at the row's mapped position, so it lands on
        // whatever lies on top there. Sent to the row itself, it would bypass the layer that is
        // meant to stop it.
        QTest::mouseClick(console.window.windowHandle(), Qt::LeftButton, {},
                          me->mapTo(&console.window, me->rect().center()));
        auto *row = QAccessible::queryAccessibleInterface(me);
        QVERIFY(row && row->actionInterface());
        // An accessibility action does not pass through the window's hit testing, so a covering
        // layer alone would not stop it; the row itself has to refuse.
        row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTest::qWait(50);
        QCOMPARE(console.root->navigation().section(), ui::Section::people);
        QVERIFY(console.find(QStringLiteral("secret-value")));

        console.press(QStringLiteral("secret-done"));
        QTRY_VERIFY(console.navigator()->overlays().isEmpty());
        // Looked up again instead of reusing the earlier pointers, so the check does not depend on
        // the same row still being there.
        row = QAccessible::queryAccessibleInterface(console.find(QStringLiteral("sidebar-me")));
        QTRY_VERIFY(!row->state().disabled);
        row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(console.root->navigation().section(), ui::Section::me);
    }

    // A copied one-time password leaves the clipboard when its sheet closes, unless
    // something else was copied since.
    void copiedPasswordLeavesTheClipboard_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("copiedElse");
        // Two secrets, each with and without a later copy, make four rows. Records are left out,
        // as they have no password to copy.
        for (const QString name : {"reset password", "new person"}) {
            QTest::addRow("%s", qPrintable(name)) << name << false;
            QTest::addRow("%s, something else copied since", qPrintable(name)) << name << true;
        }
    }
    void copiedPasswordLeavesTheClipboard()
    {
        QFETCH(QString, result);
        QFETCH(bool, copiedElse);
        KeptConsole console;
        console.ask(result);
        console.release();
        QTRY_VERIFY(console.find(results[result].shownBy));
        console.press(QStringLiteral("secret-copy"));
        auto *clipboard = QGuiApplication::clipboard();
        const QString secret = clipboard->text();
        // Proves that the copy worked. Without it an empty clipboard at the end could also mean
        // that nothing had been copied. Either password will do, as the row decides which one is
        // shown.
        QVERIFY(secret == QLatin1String("Once-Only-4711") || secret == QLatin1String("First-Once-0815"));
        if (copiedElse)
            clipboard->setText(QStringLiteral("a note of my own"));
        console.press(results[result].closeBy);
        // findChildren counts hidden widgets too, so this waits until the box has really been
        // destroyed or detached, and the clipboard is read only after that.
        QTRY_VERIFY(console.window.findChildren<ui::SecretBox *>().isEmpty());
        QCOMPARE(clipboard->text(), copiedElse ? QStringLiteral("a note of my own") : QString());
    }

    // Runs after each data row. The clipboard is shared by the whole process, so text left in it
    // would reach the next row.
    void cleanup() { QGuiApplication::clipboard()->clear(); }
};

QTEST_MAIN(KeptResultsTest)
#include "test_kept_results.moc"
