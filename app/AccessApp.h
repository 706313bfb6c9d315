#pragma once

#include <QWidget>

#include <memory>

namespace quorvel {
class FileService;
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

using ui::AppCommands;
using ui::Navigation;

// The root control: owns what lives as long as the window (navigation and the
// command registry) and provides them, with the session controller and the file
// service, to every screen below it.
class AccessApp : public QWidget {
    Q_OBJECT

public:
    AccessApp(state::SessionController &controller, const FileService &files, QWidget *parent = nullptr);
    ~AccessApp() override;

    Navigation &navigation() const { return *m_navigation; }
    AppCommands &commands() const { return *m_commands; }
    VeltrinApp *veltrinApp() const { return m_app; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    state::SessionController &m_controller;
    std::shared_ptr<VeltrinNavigatorKey> m_navigatorKey;
    Navigation *m_navigation;
    AppCommands *m_commands;
    state::WorkspaceScope *m_scope;
    VeltrinApp *m_app;
    bool m_restoreStarted = false;
    bool m_sessionOpen = false;
};

} // namespace quorvel::app
