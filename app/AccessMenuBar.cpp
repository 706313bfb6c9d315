#include "app/AccessMenuBar.h"

#include "app/ApprovalNotices.h"
#include "kit/VeltrinApp.h"
#include "kit/VeltrinKept.h"
#include "state/SessionController.h"
#include "ui/ChangePasswordSheet.h"
#include "ui/common/AppCommands.h"
#include "ui/common/Navigation.h"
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

QAction *addItem(QMenu *menu, const QString &text, const char *id, std::function<void()> run,
                 QKeySequence shortcut = {})
{
    auto *action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(id));
    action->setShortcut(shortcut);
    QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] { run(); });
    return action;
}

bool waitsWhileHeld(const QString &id)
{
    static const QStringList held{QStringLiteral("menu-my-account"), QStringLiteral("menu-change-password"),
                                  QStringLiteral("menu-sign-out"), QStringLiteral("menu-new-person")};
    return held.contains(id) || id.startsWith(QLatin1String("menu-section-"));
}

} // namespace

AccessMenuBar::AccessMenuBar(std::shared_ptr<VeltrinNavigatorKey> navigatorKey, QWidget *child,
                             state::SessionController &controller, Navigation &navigation,
                             AppCommands &commands, ApprovalNotices &notices, QWidget *parent)
    : QWidget(parent), m_navigatorKey(std::move(navigatorKey)), m_controller(controller),
      m_navigation(navigation), m_commands(commands), m_notices(notices)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new QMenuBar(this);
    m_bar->setObjectName(QStringLiteral("menu-bar"));
    // On macOS the bar moves to the top of the screen.
    layout->setMenuBar(m_bar);
    layout->addWidget(child ? child : new QWidget);

    connect(&controller, &state::SessionController::changed, this, &AccessMenuBar::rebuild);
    connect(&navigation, &Navigation::changed, this, &AccessMenuBar::rebuild);
    connect(&commands, &AppCommands::changed, this, &AccessMenuBar::rebuild);
    connect(&notices, &ApprovalNotices::enabledChanged, this, &AccessMenuBar::rebuild);
    if (auto *kept = VeltrinKeptLayers::of(m_navigatorKey->navigator()))
        connect(kept, &VeltrinKeptLayers::holdingChanged, this, &AccessMenuBar::rebuild);
    rebuild();
}

void AccessMenuBar::showEvent(QShowEvent *event)
{
    // The window's own controls can change full screen too, so the label follows the window.
    if (m_window != window()) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
        rebuild();
    }
    QWidget::showEvent(event);
}

bool AccessMenuBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowStateChange)
        rebuild();
    return false;
}

QMenu *AccessMenuBar::addMenu(const QString &title)
{
    auto *menu = new QMenu(title, m_bar);
    m_bar->addMenu(menu);
    return menu;
}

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
    auto *notify = addItem(menu, QStringLiteral("Notify Me of Approvals"), "menu-notify-approvals",
                           [this] { m_notices.setEnabled(!m_notices.enabled()); });
    notify->setCheckable(true);
    notify->setChecked(m_notices.enabled());
    notify->setMenuRole(QAction::ApplicationSpecificRole);
    menu->addSeparator();
    const QList<QAction *> updateItems = update::updateMenuItems(menu);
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
        auto *signOut =
            addItem(menu, QStringLiteral("Sign Out"), "menu-sign-out", [this] { m_controller.signOut(); });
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
    menu->addSeparator();

    const auto sections = sectionsFor(m_controller.permissions());
    for (std::size_t i = 0; i < sections.size() && i < 9; ++i) {
        const Section section = sections[i];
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
            w->setWindowState(w->windowState() ^ Qt::WindowFullScreen);
        },
        QKeySequence::FullScreen);
}

void AccessMenuBar::addWindowMenu()
{
    auto *menu = addMenu(QStringLiteral("Window"));
    addItem(
        menu, QStringLiteral("Minimize"), "menu-minimize", [this] { window()->showMinimized(); },
        QKeySequence(command | Qt::Key_M));
    addItem(menu, QStringLiteral("Zoom"), "menu-zoom", [this] {
        QWidget *w = window();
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
