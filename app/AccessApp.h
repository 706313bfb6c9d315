#pragma once

#include "ui/common/ScreenContext.h"

#include <QWidget>

#include <memory>

namespace quorvel {
class FileService;
class Notifier;
class WindowStateStore;
class VeltrinApp;
class VeltrinNavigatorKey;
namespace state {
class SessionController;
class WorkspaceScope;
} // namespace state
} // namespace quorvel

namespace quorvel::ui {
class AppCommands;
class Navigation;
} // namespace quorvel::ui

namespace quorvel::app {

class ApprovalNotices;

// The platform's services the window uses beyond the screens; each may be absent.
struct AppPlatform {
    Notifier *notifier = nullptr;
    WindowStateStore *settings = nullptr;
};

using ui::AppCommands;
using ui::Navigation;

// The root control: owns what lives as long as the window (navigation, the command
// registry and the workspace's stores) and hands them, with the session controller, the
// file service and the clock, to every screen below it in a ui::ScreenContext.
class AccessApp : public QWidget {
    Q_OBJECT

public:
    AccessApp(state::SessionController &controller, const FileService &files, QWidget *parent = nullptr,
              AppPlatform platform = {});
    ~AccessApp() override;

    // What every screen below is made with.
    ui::ScreenContext context() const;
    state::SessionController &controller() const { return m_controller; }
    state::WorkspaceScope &scope() const { return *m_scope; }
    Navigation &navigation() const { return *m_navigation; }
    AppCommands &commands() const { return *m_commands; }
    VeltrinApp *veltrinApp() const { return m_app; }
    ApprovalNotices &notices() const { return *m_notices; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    state::SessionController &m_controller;
    const FileService &m_files;
    std::shared_ptr<VeltrinNavigatorKey> m_navigatorKey;
    Navigation *m_navigation;
    AppCommands *m_commands;
    state::WorkspaceScope *m_scope;
    ApprovalNotices *m_notices;
    VeltrinApp *m_app;
    bool m_restoreStarted = false;
    bool m_sessionOpen = false;
};

} // namespace quorvel::app
