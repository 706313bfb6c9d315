// The root's screen choice, the offline screen, the shell and the menu bar.
#include "ConsoleHarness.h"
#include "FakeConsole.h"

#include "app/Root.h"
#include "app/Shell.h"
#include "kit/VeltrinApp.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinScaffold.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinSidebar.h"
#include "kit/VeltrinSplit.h"
#include "state/PeopleStore.h"
#include "state/SystemStore.h"
#include "state/Workspace.h"
#include "state/WorkspaceScope.h"
#include "tests/support/FakeAccessApi.h"
#include "ui/common/AppCommands.h"
#include "ui/common/Navigation.h"
#include "util/AppIdentity.h"
#include "util/FileService.h"

#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>

using namespace quorvel;
using namespace quorvel::test;
using Screen = app::Root::Screen;

namespace {

// Returns the item ids in row order, so comparing against a list checks order as well as content.
// Without a sidebar the result is an empty list, which lets a caller poll it while the window is
// still changing.
QStringList sidebarIds(const QWidget *window)
{
    QStringList ids;
    if (auto *sidebar = window->findChild<VeltrinSidebar *>())
        for (auto *row : sidebar->rows())
            ids << row->item().id;
    return ids;
}

// The window must already have a menu bar, since the lookup result is used unchecked.
QStringList menuTitles(const QWidget *window)
{
    QStringList titles;
    for (QAction *action : window->findChild<QMenuBar *>()->actions())
        titles << action->text();
    return titles;
}

// Matches by object name because an item's text can change, as it does for the sidebar and
// full-screen items. It looks one level deep and returns null when nothing matches, which the
// tests use to check that an item is absent. Each call searches afresh, so callers need not keep a
// QAction across a menu change.
QAction *menuItem(const QWidget *window, const QString &id)
{
    for (QAction *menu : window->findChild<QMenuBar *>()->actions())
        for (QAction *item : menu->menu()->actions())
            if (item->objectName() == id)
                return item;
    return nullptr;
}

// The index only makes the id distinct: 7 gives "req-7".
v1::ApprovalRequest pendingRequest(int i)
{
    v1::ApprovalRequest request;
    request.set_id("req-" + std::to_string(i));
    request.set_state(v1::APPROVAL_STATE_PENDING);
    return request;
}

// What a screen's confirmation came to, once its await returned.
struct Asked {
    // Set whatever the answer was, so a test can tell a dismissed sheet from one still waiting.
    bool done = false;
    // Set only after a confirming answer, once the store has been used.
    bool touchedStore = false;
};

// Asks in a sheet, then reaches the store it was given, as a screen's action does.
QCoro::Task<> askThenTouch(QWidget *screen, state::PeopleStore &people, std::shared_ptr<Asked> asked)
{
    // The button keeps its own copy of the handle, because the press comes long after this builder
    // has returned.
    auto sheet = showVeltrinSheet(screen, [](VeltrinOverlayHandle handle) {
        auto *confirm =
            new VeltrinButton({.label = "Disable", .onPressed = [handle] { handle.close(true); }});
        confirm->setObjectName(QStringLiteral("confirm"));
        return new VeltrinSheet({.title = "Disable?", .actions = {confirm}});
    });
    // The coroutine is suspended here while the sheet is open. Anything it was given by reference
    // may be destroyed before it resumes.
    const auto answer = co_await std::move(sheet);
    asked->done = true;
    // A dismissed sheet gives no answer, and leaving here keeps the code below from using a store
    // that may have gone with its session.
    if (!answer)
        co_return;
    people.loaded();
    asked->touchedStore = true;
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a matching _data slot exists. Each
// run builds its own window and harness, so no state passes from one test to the next. Some tests
// use ConsoleHarness, with a DevServer or with none; others use FakeConsole, whose API answers are
// scripted.
class ShellTest : public QObject {
    Q_OBJECT

private slots:
    void unusableCertificateLeavesTheWindowEmpty_data()
    {
        QTest::addColumn<QByteArray>("contents"); // null: no file
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("no certificate in it") << QByteArray("not a certificate\n");
    }

    // Without a usable certificate authority the console does not start: the window stays empty.
    void unusableCertificateLeavesTheWindowEmpty()
    {
        QFETCH(QByteArray, contents);
        PluginRegistry plugins;
        QWidget window;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("veltrin-ca.crt"));
        // Tests for null rather than empty, because null is the marker for a missing file.
        if (!contents.isNull()) {
            // The file object lives only in this block, so its contents are flushed and closed
            // before start reads the path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        QVERIFY(!app::start(&window, plugins, {.caPath = path}));
        // findChildren searches recursively, so this rules out nested widgets too.
        QVERIFY(window.findChildren<QWidget *>().isEmpty());
    }

    // With no server but a remembered session, launch ends on the offline screen. Retrying keeps
    // the saved session, while signing in again drops it but still fills in the user name.
    void unreachableServerShowsOfflineThenRetryAndSignInAgain()
    {
        ConsoleHarness console(nullptr);
        console.remember(QStringLiteral("admin"), QStringLiteral("saved-token"));
        console.launch();
        QTRY_VERIFY(console.find(QStringLiteral("offline-text")));
        const QString text = console.find<VeltrinBanner>(QStringLiteral("offline-text"))->text();
        QVERIFY2(text.startsWith(QStringLiteral("Cannot reach the identity service")), qPrintable(text));
        QCOMPARE(text, *console.controller().offline());

        console.press(QStringLiteral("offline-retry"));
        // Checked without waiting: the state must change within the press itself, before the event
        // loop shows the new screen.
        QCOMPARE(app::Root::screenOf(console.controller()), Screen::waiting);
        // Waiting for this screen first matters, because the old offline text could otherwise
        // satisfy the next check before the retry had even run.
        QTRY_VERIFY(console.find(QStringLiteral("signing-in")));
        QTRY_VERIFY(console.find(QStringLiteral("offline-text")));
        // A failed retry must not cost the user the saved session.
        QVERIFY(console.storage->values.contains(state::KeychainSessionStore::sessionKey));

        console.press(QStringLiteral("offline-signin"));
        QTRY_VERIFY(console.find(QStringLiteral("login-password")));
        QVERIFY(!console.storage->values.contains(state::KeychainSessionStore::sessionKey));
        QCOMPARE(console.find<VeltrinTextField>(QStringLiteral("login-user"))->text(),
                 QStringLiteral("admin"));
    }

    void sectionsFollowRoles_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QString>("roles");
        // The order matters: it is the expected sidebar order and also decides each section's
        // number shortcut.
        const QStringList all{"people", "apps", "approvals", "audit", "system", "me"};
        QTest::newRow("admin") << "admin" << all << "identity-admin";
        QTest::newRow("auditor") << "auditor" << all << "identity-auditor";
        QTest::newRow("self-service") << "member" << QStringList{"me"} << "self-service";
    }

    // Sidebar, footer and the View menu's sections with their shortcuts by position.
    void sectionsFollowRoles()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, sections);
        QFETCH(QString, roles);
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        // Before sign-in the menu bar holds only these two menus, and there is nothing to sign out
        // of.
        QCOMPARE(menuTitles(console.window.get()), (QStringList{"Quorvel", "Window"}));
        QVERIFY(!menuItem(console.window.get(), QStringLiteral("menu-sign-out")));

        console.signIn(server, user);
        QTRY_VERIFY(console.find(QStringLiteral("sidebar-me")));
        QCOMPARE(sidebarIds(console.window.get()), sections);
        QCOMPARE(console.find<VeltrinLabel>(QStringLiteral("footer-roles"))->text(), roles);
        QCOMPARE(console.find<VeltrinLabel>(QStringLiteral("footer-name"))->text().isEmpty(), false);
        // The first screen after sign-in is Me, with only its title.
        auto *bar = console.window->findChild<VeltrinNavBar *>();
        QVERIFY(bar);
        QCOMPARE(menuTitles(console.window.get()), (QStringList{"Quorvel", "File", "View", "Window"}));
        // Shortcuts count from 1: index 0 gets Ctrl+1 and, with all six sections, index 5 gets
        // Ctrl+6.
        for (int i = 0; i < sections.size(); ++i) {
            auto *item = menuItem(console.window.get(), QStringLiteral("menu-section-") + sections[i]);
            QVERIFY(item);
            QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)));
        }
        QVERIFY(!menuItem(console.window.get(),
                          QStringLiteral("menu-section-") + QString::number(sections.size())));

        // The last section by its shortcut, through the window.
        QVERIFY(QTest::qWaitForWindowActive(console.window.get()));
        // Counting from Key_0 makes the section count itself the digit: six sections press Ctrl+6,
        // a single one presses Ctrl+1.
        QTest::keyClick(console.window.get(), Qt::Key(Qt::Key_0 + int(sections.size())), Qt::ControlModifier);
        QTRY_COMPARE(console.window->findChild<VeltrinSidebar *>()->rows().constLast()->isSelected(), true);
        // The first one by its sidebar row.
        QTest::mouseClick(console.find(QStringLiteral("sidebar-") + sections.first()), Qt::LeftButton);
        QTRY_VERIFY(console.window->findChild<VeltrinSidebar *>()->rows().constFirst()->isSelected());

        // Signing out must bring back both the login form and the short menu bar seen before
        // sign-in.
        menuItem(console.window.get(), QStringLiteral("menu-sign-out"))->trigger();
        QTRY_VERIFY(console.find(QStringLiteral("login-password")));
        QTRY_COMPARE(menuTitles(console.window.get()), (QStringList{"Quorvel", "Window"}));
    }

    void menuItemsFollowBoundCommands()
    {
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        console.signIn(server, QStringLiteral("admin"));
        QTRY_VERIFY(console.find(QStringLiteral("sidebar-me")));
        auto &commands = console.root()->commands();
        // Disabled even for an administrator while Me is the section shown.
        QVERIFY(!menuItem(console.window.get(), QStringLiteral("menu-new-person"))->isEnabled());
        // The Me page, shown first, binds its reload.
        QTRY_VERIFY(menuItem(console.window.get(), QStringLiteral("menu-refresh"))->isEnabled());

        int refreshed = 0;
        QObject screen;
        // This takes over from the Me page's binding, so the shortcut below must raise the counter
        // to exactly 1. The screen object is the owner, and the same pointer is passed again to
        // unbind.
        commands.bind(ui::Cmd::refresh, &screen, [&refreshed] { ++refreshed; });
        QTRY_VERIFY(menuItem(console.window.get(), QStringLiteral("menu-refresh"))->isEnabled());
        QVERIFY(QTest::qWaitForWindowActive(console.window.get()));
        QTest::keyClick(console.window.get(), Qt::Key_R, Qt::ControlModifier);
        QTRY_COMPARE(refreshed, 1);
        // Unbinding leaves the command with no handler: the Me page's earlier binding does not
        // come back, so the item turns disabled.
        commands.unbind(ui::Cmd::refresh, &screen);
        QTRY_VERIFY(!menuItem(console.window.get(), QStringLiteral("menu-refresh"))->isEnabled());

        // The sidebar toggle: Command+Control+S on macOS, whose Qt names are Ctrl and Meta.
        auto *toggle = menuItem(console.window.get(), QStringLiteral("menu-sidebar"));
        QCOMPARE(toggle->text(), QStringLiteral("Hide Sidebar"));
        QCOMPARE(toggle->shortcut(), QKeySequence(Qt::CTRL | Qt::META | Qt::Key_S));
        auto *split = console.window->findChild<VeltrinSplitView *>();
        QVERIFY(split->shownSidebarWidth() > 0);
        toggle->trigger();
        QTRY_COMPARE(split->shownSidebarWidth(), 0);
        // The item is looked up again, so the check holds whether the menu was updated in place or
        // rebuilt.
        QCOMPARE(menuItem(console.window.get(), QStringLiteral("menu-sidebar"))->text(),
                 QStringLiteral("Show Sidebar"));
        menuItem(console.window.get(), QStringLiteral("menu-sidebar"))->trigger();
        // Showing the sidebar again must restore its full width of 200, not merely some width
        // above 0.
        QTRY_COMPARE(split->shownSidebarWidth(), 200);

        menuItem(console.window.get(), QStringLiteral("menu-my-account"))->trigger();
        QCOMPARE(console.root()->navigation().section(), ui::Section::me);
    }

    // About leads the application menu; the full-screen item follows the window's state, also
    // when the window's own controls change it.
    void aboutItemAndFullScreenState()
    {
        FakeConsole console({QStringLiteral("identity-admin")});
        console.launch();
        auto *about = menuItem(&console.window, QStringLiteral("menu-about"));
        QVERIFY(about);
        // On macOS Qt uses this role to place the item in the application menu.
        QCOMPARE(about->menuRole(), QAction::AboutRole);
        QCOMPARE(
            console.window.findChild<QMenuBar *>()->actions().constFirst()->menu()->actions().constFirst(),
            about);
        about->trigger();
        QTRY_VERIFY(console.window.findChild<QMessageBox *>(QStringLiteral("about-box")));
        auto *box = console.window.findChild<QMessageBox *>(QStringLiteral("about-box"));
        QVERIFY(box->text().contains(AppIdentity::current().label()));
        // Closes the box so that it does not stay over the window during the full-screen steps.
        box->accept();

        const auto fullScreenText = [&] {
            return menuItem(&console.window, QStringLiteral("menu-full-screen"))->text();
        };
        QCOMPARE(fullScreenText(), QStringLiteral("Enter Full Screen"));
        // Changes the window directly, without the menu item, as the window's own controls would.
        // Combining with the current state keeps its other flags.
        console.window.setWindowState(console.window.windowState() | Qt::WindowFullScreen);
        QTRY_COMPARE(fullScreenText(), QStringLiteral("Exit Full Screen"));
        menuItem(&console.window, QStringLiteral("menu-full-screen"))->trigger();
        QTRY_COMPARE(fullScreenText(), QStringLiteral("Enter Full Screen"));
        QVERIFY(!console.window.isFullScreen());
    }

    void approvalsBadgeCountsPending_data()
    {
        QTest::addColumn<int>("pending");
        // The second row checks that a count of zero gives an empty badge, not "0".
        QTest::newRow("seven") << 7;
        QTest::newRow("none") << 0;
    }

    void approvalsBadgeCountsPending()
    {
        QFETCH(int, pending);
        FakeConsole console({QStringLiteral("identity-admin")});
        v1::ListApprovalRequestsResponse list;
        for (int i = 0; i < pending; ++i)
            *list.add_requests() = pendingRequest(i);
        // An approved request joins every list, so a badge that counted all requests would show 8
        // instead of 7, or 1 instead of nothing.
        v1::ApprovalRequest done = pendingRequest(99);
        done.set_state(v1::APPROVAL_STATE_APPROVED);
        *list.add_requests() = done;
        // The script holds its own copy of the list and is set before launch, so the first load
        // already gets this answer.
        console.script = [list](FakeAccessApi &api) { api.answers.listApprovals.always(list); };
        console.launch();
        QTRY_VERIFY(console.window.findChild<QWidget *>(QStringLiteral("sidebar-approvals")));
        auto *row = console.window.findChild<SidebarRow *>(QStringLiteral("sidebar-approvals"));
        // The row can appear before the approvals have loaded, so the badge is polled.
        QTRY_COMPARE(row->item().badge, pending ? QString::number(pending) : QString());
    }

    void frozenStripFollowsSystemStore()
    {
        FakeConsole console({QStringLiteral("identity-auditor")});
        v1::SystemStatus frozen;
        frozen.set_frozen(true);
        console.script = [frozen](FakeAccessApi &api) {
            // The first status request gets the frozen answer and later ones a default status,
            // where frozen is false. The reload below is what moves from one to the other.
            api.answers.getSystemStatus.reply(frozen);
            api.answers.getSystemStatus.always({});
        };
        console.launch();
        auto strip = [&] {
            return console.window.findChild<VeltrinBanner *>(QStringLiteral("frozen-strip"));
        };
        // The strip may not exist yet, so the pointer is tested before its visibility.
        QTRY_VERIFY(strip() && strip()->isVisible());
        QCOMPARE(strip()->text(),
                 QStringLiteral("The service is frozen: nothing that gives access can change."));
        console.controller.workspace()->system().reload();
        QTRY_VERIFY(!strip()->isVisible());
    }

    void newPersonStaysDisabledForNonAdmins()
    {
        FakeConsole console({QStringLiteral("identity-auditor")});
        console.launch();
        // Goes to People first, because on Me the item is disabled for administrators too and
        // would say nothing about the role.
        console.root->navigation().go(ui::Section::people);
        QTRY_VERIFY(menuItem(&console.window, QStringLiteral("menu-new-person")));
        QVERIFY(!menuItem(&console.window, QStringLiteral("menu-new-person"))->isEnabled());
    }

    // Losing the roles during a session shrinks the sidebar to Me, while the section held by the
    // navigation stays as it was.
    void rolesWithdrawnMoveToFirstRemainingSection()
    {
        FakeConsole console({QStringLiteral("identity-admin")});
        console.launch();
        console.root->navigation().go(ui::Section::audit);
        QTRY_COMPARE(console.window.findChild<SidebarRow *>(QStringLiteral("sidebar-audit"))->isSelected(),
                     true);
        console.whoAmI.mutable_apps(0)->clear_roles();
        // The changed answer must be in place before refreshUser asks for it.
        console.api->answers.whoAmI.always(console.whoAmI);
        console.controller.refreshUser();
        QTRY_COMPARE(sidebarIds(&console.window), QStringList{"me"});
        QCOMPARE(console.root->navigation().section(), ui::Section::audit);
    }

    // Old section screens go out of sight at once and hear nothing more before they are deleted.
    void oldScreenIsRetiredAtOnce()
    {
        FakeConsole console({QStringLiteral("identity-admin")});
        console.launch();
        auto *shell = console.window.findChild<app::Shell *>();
        // A guarded pointer, so the test can see both that the screen still exists after the
        // switch and that it is deleted later.
        QPointer<QWidget> old = shell->screen();
        auto &system = console.root->scope().store<state::SystemStore>();
        int heard = 0;
        // The old screen is the connection's context, so the counter stays at 0 only if its
        // connections are cut when it is retired.
        connect(&system, &state::BaseStore::changed, old, [&heard] { ++heard; });

        console.root->navigation().go(ui::Section::people);
        // No event loop has run since the switch, so the screen must still be alive here. That
        // makes the silence below the result of retiring it, not of its deletion.
        QVERIFY(old);
        QVERIFY(old->isHidden());
        // On one thread the signal calls its receivers directly, so a connection still in place
        // would have counted before the next line.
        emit system.changed();
        QCOMPARE(heard, 0);
        QTRY_VERIFY(!old);
    }

    // A sheet that a section's screen opened closes as dismissed when the screen goes, so
    // the code after its await never reaches a store of the session that ended.
    void sheetClosesWithItsScreen_data()
    {
        QTest::addColumn<bool>("signOut"); // else a section switch
        QTest::newRow("section switch") << false;
        QTest::newRow("sign-out") << true;
    }

    void sheetClosesWithItsScreen()
    {
        QFETCH(bool, signOut);
        FakeConsole console({QStringLiteral("identity-admin")});
        console.launch();
        // Settled on People first: a switch to the section already shown would change nothing.
        console.root->navigation().go(ui::Section::people);
        QTRY_VERIFY(console.window.findChild<SidebarRow *>(QStringLiteral("sidebar-people")) &&
                    console.window.findChild<SidebarRow *>(QStringLiteral("sidebar-people"))->isSelected());
        QWidget *screen = console.window.findChild<app::Shell *>()->screen();
        auto &people = console.root->scope().store<state::PeopleStore>();
        // The reference cannot show that the store is gone; this guarded pointer becomes null when
        // it is destroyed.
        QPointer<QObject> store = &people;
        auto asked = std::make_shared<Asked>();
        // A QCoro task starts at once and runs on even when the returned task is dropped. It has
        // therefore reached its await, with the sheet open, when the overlays are counted.
        askThenTouch(screen, people, asked);
        auto *navigator = console.root->veltrinApp()->navigator();
        QCOMPARE(navigator->overlays().size(), 1);

        if (signOut) {
            console.controller.signOut();
            // Waiting for the store's destruction makes sure that the click below comes when the
            // coroutine's reference is no longer valid.
            QTRY_VERIFY(!store); // the session's stores are gone with it
        } else {
            console.root->navigation().go(ui::Section::me);
        }
        // A sheet left behind would still take the click.
        if (auto *confirm = navigator->findChild<VeltrinButton *>(QStringLiteral("confirm"));
            confirm && confirm->isVisible())
            QTest::mouseClick(confirm, Qt::LeftButton);
        // The flag below means something only once the await has returned; before that it is false
        // in any case.
        QTRY_VERIFY(asked->done);
        QVERIFY(!asked->touchedStore);
        QTRY_VERIFY(navigator->overlays().isEmpty());
    }
};

// Supplies main with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(ShellTest)
#include "test_shell.moc"
