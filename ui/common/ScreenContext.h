#pragma once

namespace quorvel::state {
class SessionController;
class WorkspaceScope;
} // namespace quorvel::state

namespace quorvel::ui {

class AppCommands;
class Navigation;

// What a screen is given when it is made: the session, the stores of the signed-in
// workspace, the navigation and the menu commands. All of them outlive the screen.
struct ScreenContext {
    state::SessionController &controller;
    state::WorkspaceScope &scope;
    Navigation &navigation;
    AppCommands &commands;
};

} // namespace quorvel::ui
