/*
 * Builds the window's content and ties what is shown to the session. The constructor makes the
 * navigation, the command registry and the workspace scope first, because context() dereferences
 * them and Root is made from it. The navigator key is shared by VeltrinApp and the menu bar, which
 * reaches the shown screen through it. The first show event starts the controller's restore, and a
 * session that opens or closes later retires what was shown before.
 */
#include "app/AccessApp.h"

#include "app/AccessMenuBar.h"
#include "app/ApprovalNotices.h"
#include "app/Root.h"
#include "kit/VeltrinApp.h"
#include "kit/VeltrinKept.h"
#include "state/SessionController.h"
#include "state/WorkspaceScope.h"
#include "ui/common/AppCommands.h"
#include "ui/common/Navigation.h"
#include "update/screens/UpdateHost.h"
#include "util/FileService.h"
#include "util/Timers.h"

#include <QVBoxLayout>

namespace quorvel::app {

AccessApp::AccessApp(state::SessionController &controller, const FileService &files, QWidget *parent,
                     AppPlatform platform)
    : QWidget(parent), m_controller(controller), m_files(files),
      m_navigatorKey(std::make_shared<VeltrinNavigatorKey>()), m_navigation(new Navigation(this)),
      m_commands(new AppCommands(this)), m_scope(new state::WorkspaceScope(controller, this))
{
    // Made before m_app, whose builder dereferences m_notices for the menu bar.
    m_notices = new ApprovalNotices(*m_scope, controller, platform.notifier, platform.settings,
                                    {.showsApprovals =
                                         [this] {
                                             return window()->isActiveWindow() &&
                                                    m_navigation->section() == ui::Section::approvals;
                                         },
                                     .open =
                                         [this](const QString &requestId) {
                                             // Raising and activating do not bring back a
                                             // minimized window, so it is restored first.
                                             QWidget *shown = window();
                                             if (shown->isMinimized())
                                                 shown->showNormal();
                                             shown->raise();
                                             shown->activateWindow();
                                             m_navigation->showRequest(requestId);
                                         }},
                                    Timers::system(), this);
    auto key = m_navigatorKey;
    m_app = new VeltrinApp({.home = new Root(context()),
                            .appTitle = QStringLiteral("Quorvel"),
                            .theme = {.look = VeltrinLook::native},
                            .navigatorKey = key,
                            .builder = [this, key](QWidget *navigator) -> QWidget * {
                                return new update::UpdateHost(
                                    new AccessMenuBar(key, navigator, context(), *m_notices));
                            }});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_app);

    // What was shown of one session (a checklist, a request, a receipt) goes with it; a
    // one-time password stays until it is closed, since nothing else holds it.
    connect(&controller, &state::SessionController::changed, this, [this] {
        // Only a flip counts: closed to open or open to closed starts a new epoch, while a signal
        // that leaves the value at true returns early.
        const bool open = m_controller.workspace() && m_controller.user();
        if (open == m_sessionOpen)
            return;
        m_sessionOpen = open;
        VeltrinKeptLayers::of(m_app->navigator())->newEpoch();
    });
}

AccessApp::~AccessApp()
{
    // The screens go first, so that nothing they unbind reaches a disposed registry late.
    delete m_app;
    // Deleted by hand so that it goes after the screens but before QWidget's destructor takes the
    // remaining children.
    delete m_navigation;
    m_commands->dispose();
}

ui::ScreenContext AccessApp::context() const
{
    return {m_controller, *m_scope, *m_navigation, *m_commands, m_files, m_controller.clock()};
}

void AccessApp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_restoreStarted)
        return;
    // Set before the call, so that showing the window again, even while a restore is still
    // running, does not start a second one.
    m_restoreStarted = true;
    m_controller.restore();
}

} // namespace quorvel::app
