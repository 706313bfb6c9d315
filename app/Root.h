#pragma once

#include <QPointer>
#include <QWidget>

namespace quorvel::state {
class SessionController;
class WorkspaceScope;
} // namespace quorvel::state

namespace quorvel::app {

class Navigation;

// The navigator's first screen: exactly one screen, chosen from the session state.
class Root : public QWidget {
    Q_OBJECT

public:
    enum class Screen { waiting, offline, firstSignIn, login, shell };

    Root(state::SessionController &controller, Navigation &navigation, state::WorkspaceScope &scope,
         QWidget *parent = nullptr);

    static Screen screenOf(const state::SessionController &controller);
    Screen shown() const { return m_shownKind; }

private:
    void render();
    QWidget *make(Screen screen);

    state::SessionController &m_controller;
    Navigation &m_navigation;
    state::WorkspaceScope &m_scope;
    QPointer<QWidget> m_shown;
    Screen m_shownKind = Screen::waiting;
};

} // namespace quorvel::app
