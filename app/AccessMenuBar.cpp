/*
 * Shows a menu bar above the child widget and describes its menus anew whenever something they
 * depend on changes. The session, navigation, command, notice and kept-layer signals all lead to
 * rebuild(), which drops the old menus and lets the add methods read the current state, so no item
 * is updated in place. An item's object name is its lasting identity: the hold on items, the
 * command palette and runCommand() all go by it, since the actions themselves do not survive a
 * rebuild. Closing the window and signing out first ask the navigation whether the current page
 * may be left.
 */
#include "app/AccessMenuBar.h"

#include "app/ApprovalNotices.h"
#include "kit/VeltrinApp.h"
#include "kit/VeltrinKept.h"
#include "state/SessionController.h"
#include "ui/ChangePasswordSheet.h"
#include "ui/common/AppCommands.h"
#include "ui/common/Navigation.h"
#include "ui/palette/CommandPalette.h"
#include "update/screens/UpdateMenuItems.h"
#include "util/AppIdentity.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QVBoxLayout>

namespace quorvel::app {

using ui::Cmd;
using ui::Section;
using ui::sectionsFor;

namespace {

// Qt writes the Command key as Ctrl and the Control key as Meta on macOS; on other
// platforms Ctrl is Ctrl.
constexpr auto command = Qt::CTRL;
constexpr auto control = Qt::META;

// The action is also the context of its own connection, so the stored work goes when the action
// does. An item given no shortcut gets an empty key sequence, which means none.
QAction *addItem(QMenu *menu, const QString &text, const char *id, std::function<void()> run,
                 QKeySequence shortcut = {})
{
    auto *action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(id));
    action->setShortcut(shortcut);
    QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] { run(); });
    return action;
}

// Decides by object name, so an item renamed in an add method must be renamed here too. Every
// section item matches through its prefix, while "menu-refresh", for example, matches nothing and
// stays usable.
bool waitsWhileHeld(const QString &id)
{
    static const QStringList held{QStringLiteral("menu-my-account"), QStringLiteral("menu-change-password"),
                                  QStringLiteral("menu-sign-out"), QStringLiteral("menu-new-person"),
                                  QStringLiteral("menu-go-to")};
    return held.contains(id) || id.startsWith(QLatin1String("menu-section-"));
}

} // namespace

AccessMenuBar::AccessMenuBar(std::shared_ptr<VeltrinNavigatorKey> navigatorKey, QWidget *child,
                             ui::ScreenContext context, ApprovalNotices &notices, QWidget *parent)
    : QWidget(parent), m_navigatorKey(std::move(navigatorKey)), m_context(context),
      m_controller(context.controller), m_navigation(context.navigation), m_commands(context.commands),
      m_notices(notices)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new QMenuBar(this);
    m_bar->setObjectName(QStringLiteral("menu-bar"));
    // On macOS the bar moves to the top of the screen.
    layout->setMenuBar(m_bar);
    // A null child is replaced by an empty widget, so the layout has something below the bar.
    layout->addWidget(child ? child : new QWidget);

    // Each of these sources feeds something the add methods read: the user and permissions, the
    // sidebar's state, the registered commands and the notice setting.
    connect(&m_controller, &state::SessionController::changed, this, &AccessMenuBar::rebuild);
    connect(&m_navigation, &Navigation::changed, this, &AccessMenuBar::rebuild);
    connect(&m_commands, &AppCommands::changed, this, &AccessMenuBar::rebuild);
    connect(&m_notices, &ApprovalNotices::enabledChanged, this, &AccessMenuBar::rebuild);
    if (auto *kept = VeltrinKeptLayers::of(m_navigatorKey->navigator()))
        connect(kept, &VeltrinKeptLayers::holdingChanged, this, &AccessMenuBar::rebuild);
    rebuild();
}

void AccessMenuBar::showEvent(QShowEvent *event)
{
    // The window's own controls can change full screen too, so the label follows the window.
    if (m_window != window()) {
        // The bar can end up in another window than the one it was shown in before; the old one
        // must stop reporting to it.
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
        // The full-screen label was read from whatever window() returned earlier, so it is read
        // again for the new window.
        rebuild();
    }
    QWidget::showEvent(event);
}

// Returns true only for a close that is held back; a state change is merely noted and still
// reaches the window.
bool AccessMenuBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    if (event->type() == QEvent::WindowStateChange)
        rebuild();
    // Quit closes the window too, so this is the one place a page that would lose work
    // (a review) gets to ask before the console ends.
    if (event->type() == QEvent::Close && !m_leaveAgreed && m_navigation.leavingGuarded()) {
        // The first close is refused and the question asked. If the answer is yes,
        // closeWhenAllowed() closes again with m_leaveAgreed set, and that second event passes
        // through here.
        event->ignore();
        closeWhenAllowed();
        return true;
    }
    return false;
}

QCoro::Task<> AccessMenuBar::closeWhenAllowed()
{
    // The bar may be destroyed while the question is open, so after the wait no member may be
    // touched before this pointer is checked.
    QPointer<AccessMenuBar> self(this);
    auto asked = m_navigation.mayLeave();
    const bool leave = co_await std::move(asked);
    if (!self || !leave || !m_window)
        co_return;
    // close() delivers its event before it returns, so the flag needs to be set only around this
    // call for eventFilter() to see it.
    m_leaveAgreed = true;
    m_window->close();
    // A window that stays open after all asks again the next time.
    if (self)
        m_leaveAgreed = false;
}

QMenu *AccessMenuBar::addMenu(const QString &title)
{
    // QMenuBar does not take ownership of a menu added to it, so the bar is made its parent.
    auto *menu = new QMenu(title, m_bar);
    m_bar->addMenu(menu);
    return menu;
}

// The order of the add calls is the order of the menus on the bar. The old actions leave the bar
// at once, so loops over it see only the new menus, although the old ones live until the event
// loop deletes them.
void AccessMenuBar::rebuild()
{
    // The menus go later: the action that asked for this rebuild may still be running.
    for (QAction *action : m_bar->actions()) {
        m_bar->removeAction(action);
        if (auto *menu = action->menu())
            menu->deleteLater();
    }
    const bool signedIn = m_controller.workspace() && m_controller.user();
    addApplicationMenu(signedIn);
    if (signedIn) {
        addFileMenu();
        addViewMenu();
    }
    addWindowMenu();
    // While a result that must be seen is open over the window, what would change the
    // window under it waits: the sections, the session and the current screen's new item.
    const auto *kept = VeltrinKeptLayers::of(m_navigatorKey->navigator());
    // Runs after the add methods, so it overrides the enabled state they chose. Nothing needs to
    // be undone here: when the hold ends, holdingChanged leads to a rebuild that starts afresh.
    if (kept && kept->holding()) {
        for (QAction *menu : m_bar->actions())
            for (QAction *item : menu->menu()->actions())
                if (waitsWhileHeld(item->objectName()))
                    item->setEnabled(false);
    }
}

void AccessMenuBar::addApplicationMenu(bool signedIn)
{
    auto *menu = addMenu(QStringLiteral("Quorvel"));
    const auto &app = AppIdentity::current();
    auto *about = addItem(menu, QStringLiteral("About ") + app.name, "menu-about", [this, &app] {
        // Opened without a nested event loop; it closes itself.
        auto *box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About ") + app.name,
                                    app.name + QLatin1Char('\n') + app.label(), QMessageBox::Ok, window());
        box->setObjectName(QStringLiteral("about-box"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    about->setMenuRole(QAction::AboutRole);
    menu->addSeparator();
    // The work flips the stored setting and ignores the item's own check mark, which is set from
    // that setting at each rebuild.
    auto *notify = addItem(menu, QStringLiteral("Notify Me of Approvals"), "menu-notify-approvals",
                           [this] { m_notices.setEnabled(!m_notices.enabled()); });
    notify->setCheckable(true);
    notify->setChecked(m_notices.enabled());
    notify->setMenuRole(QAction::ApplicationSpecificRole);
    menu->addSeparator();
    const QList<QAction *> updateItems = update::updateMenuItems(menu);
    // Without update items the second separator is left out too, so two never stand together.
    if (!updateItems.isEmpty()) {
        menu->addActions(updateItems);
        menu->addSeparator();
    }
    if (signedIn) {
        auto *account = addItem(
            menu, QStringLiteral("My Account…"), "menu-my-account", [this] { m_navigation.go(Section::me); },
            QKeySequence(command | Qt::Key_Comma));
        auto *password = addItem(menu, QStringLiteral("Change Password…"), "menu-change-password", [this] {
            if (auto *navigator = m_navigatorKey->navigator())
                ui::showChangePassword(navigator->shownScreen(), m_controller);
        });
        // The local variable hides the method of the same name, hence the explicit this-> inside
        // the lambda.
        auto *signOut =
            addItem(menu, QStringLiteral("Sign Out"), "menu-sign-out", [this] { this->signOut(); });
        // macOS puts these into its application menu.
        for (QAction *action : {account, password, signOut})
            action->setMenuRole(QAction::ApplicationSpecificRole);
        menu->addSeparator();
    }
    auto *quit = addItem(
        menu, QStringLiteral("Quit Quorvel"), "menu-quit", [] { QCoreApplication::quit(); },
        QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
}

void AccessMenuBar::addFileMenu()
{
    auto *menu = addMenu(QStringLiteral("File"));
    auto *newPerson = addItem(
        menu, QStringLiteral("New Person…"), "menu-new-person", [this] { m_commands.run(Cmd::newItem); },
        QKeySequence(command | Qt::Key_N));
    // Greyed out unless a handler for the command is registered; a change in the registry rebuilds
    // the menus.
    newPerson->setEnabled(m_commands.has(Cmd::newItem));
}

void AccessMenuBar::addViewMenu()
{
    auto *menu = addMenu(QStringLiteral("View"));
    addItem(
        menu, m_navigation.sidebarVisible() ? QStringLiteral("Hide Sidebar") : QStringLiteral("Show Sidebar"),
        "menu-sidebar", [this] { m_navigation.toggleSidebar(); },
        QKeySequence(command | control | Qt::Key_S));
    auto *refresh = addItem(
        menu, QStringLiteral("Refresh"), "menu-refresh", [this] { m_commands.run(Cmd::refresh); },
        QKeySequence(command | Qt::Key_R));
    refresh->setEnabled(m_commands.has(Cmd::refresh));
    auto *find = addItem(
        menu, QStringLiteral("Find"), "menu-find", [this] { m_commands.run(Cmd::find); },
        QKeySequence(command | Qt::Key_F));
    // Find is off while the palette is open, so openPalette() must rebuild each time it changes
    // m_paletteOpen.
    find->setEnabled(m_commands.has(Cmd::find) && !m_paletteOpen);
    addItem(
        menu, QStringLiteral("Go to…"), "menu-go-to", [this] { openPalette(); },
        QKeySequence(command | Qt::Key_K))
        ->setEnabled(!m_paletteOpen);
    // Unlike Refresh and Find, this item is left out rather than greyed when nothing handles it.
    if (m_commands.has(Cmd::review))
        addItem(menu, QStringLiteral("Access Review"), "menu-review",
                [this] { m_commands.run(Cmd::review); });
    menu->addSeparator();

    const auto sections = sectionsFor(m_controller.permissions());
    // There are only nine digit keys: index 0 gets Key_1 and index 8 gets Key_9. A tenth section
    // would have no item here, but the palette would still list it, since it reads sectionsFor()
    // itself.
    for (std::size_t i = 0; i < sections.size() && i < 9; ++i) {
        const Section section = sections[i];
        // Kept in a local so that the pointer from constData() stays valid until addItem() has
        // copied the text.
        const QByteArray id = "menu-section-" + sectionName(section).toLatin1();
        addItem(
            menu, sectionLabel(section), id.constData(), [this, section] { m_navigation.go(section); },
            QKeySequence(command | Qt::Key(Qt::Key_1 + int(i))));
    }
    menu->addSeparator();
    addItem(
        menu,
        window()->isFullScreen() ? QStringLiteral("Exit Full Screen") : QStringLiteral("Enter Full Screen"),
        "menu-full-screen",
        [this] {
            QWidget *w = window();
            // The exclusive or flips just the full-screen bit and keeps the others: a maximized
            // window goes from 2 to 6 and back to 2. The state change then reaches eventFilter(),
            // which renews the label.
            w->setWindowState(w->windowState() ^ Qt::WindowFullScreen);
        },
        QKeySequence::FullScreen);
}

QCoro::Task<> AccessMenuBar::signOut()
{
    // A page holding work that would be lost (a review) asks first.
    QPointer<AccessMenuBar> self(this);
    auto asked = m_navigation.mayLeave();
    const bool leave = co_await std::move(asked);
    if (!self || !leave)
        co_return;
    auto ending = m_controller.signOut();
    // No member is used after this wait, so the pointer needs no second check.
    co_await std::move(ending);
}

QCoro::Task<> AccessMenuBar::openPalette()
{
    auto *navigator = m_navigatorKey->navigator();
    QWidget *over = navigator ? navigator->shownScreen() : nullptr;
    // Does nothing without a screen to open over, without a user, or when a palette is already
    // open.
    if (!over || m_paletteOpen || !m_controller.user())
        co_return;
    // Filled before m_paletteOpen is set, because the rebuild that follows disables Find and would
    // drop it from the list. Ids and labels are stored instead of actions, which that rebuild
    // discards. Items without an object name are skipped, as runCommand() could not find them
    // again.
    std::vector<ui::PaletteEntry> fixed;
    for (Section section : sectionsFor(m_controller.permissions()))
        fixed.push_back(
            {.kind = ui::PaletteKind::section, .id = sectionName(section), .label = sectionLabel(section)});
    // The sections are there already; the palette does not offer itself.
    for (QAction *menu : m_bar->actions())
        for (QAction *item : menu->menu()->actions())
            if (item->isEnabled() && !item->isSeparator() && !item->menu() && !item->objectName().isEmpty() &&
                !item->objectName().startsWith(QLatin1String("menu-section-")) &&
                item->objectName() != QLatin1String("menu-go-to"))
                fixed.push_back(
                    {.kind = ui::PaletteKind::command, .id = item->objectName(), .label = item->text()});

    QPointer<AccessMenuBar> self(this);
    m_paletteOpen = true;
    rebuild();
    auto shown = ui::showCommandPalette(over, m_context, std::move(fixed));
    const auto choice = co_await std::move(shown);
    if (!self)
        co_return;
    // Cleared and rebuilt before the choice is carried out: runCommand() ignores disabled items,
    // so choosing Find would otherwise do nothing.
    m_paletteOpen = false;
    rebuild();
    // No choice means there is nothing to carry out, but the menus are already back to normal by
    // then.
    if (!choice)
        co_return;
    switch (choice->kind) {
    case ui::PaletteKind::section:
        // The id is the section's name, turned back into a section here; a name that matches none
        // is ignored.
        if (const auto section = ui::sectionNamed(choice->id))
            m_navigation.go(*section);
        break;
    case ui::PaletteKind::person:
        m_navigation.go(Section::people, choice->id);
        break;
    case ui::PaletteKind::command:
        runCommand(choice->id);
        break;
    }
}

void AccessMenuBar::runCommand(const QString &id)
{
    // The menus were described anew while the palette was open; the item is found by its id,
    // and runs only if it is still enabled.
    for (QAction *menu : m_bar->actions())
        for (QAction *item : menu->menu()->actions())
            if (item->objectName() == id && item->isEnabled()) {
                item->trigger();
                // Leaves both loops at once, since the triggered work may have rebuilt the menus
                // being walked.
                return;
            }
}

// Added whether or not anyone is signed in, so its items rely on the window alone.
void AccessMenuBar::addWindowMenu()
{
    auto *menu = addMenu(QStringLiteral("Window"));
    addItem(
        menu, QStringLiteral("Minimize"), "menu-minimize", [this] { window()->showMinimized(); },
        QKeySequence(command | Qt::Key_M));
    addItem(menu, QStringLiteral("Zoom"), "menu-zoom", [this] {
        QWidget *w = window();
        // Flips only the maximized bit, so choosing Zoom twice restores the earlier state.
        w->setWindowState(w->windowState() ^ Qt::WindowMaximized);
    });
#ifdef Q_OS_MACOS
    menu->addSeparator();
    addItem(menu, QStringLiteral("Bring All to Front"), "menu-front", [this] {
        window()->raise();
        window()->activateWindow();
    });
#endif
}

} // namespace quorvel::app
