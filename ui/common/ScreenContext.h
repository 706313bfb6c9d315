#pragma once

#include <QList>

class QObject;
class QWidget;

namespace quorvel {
class Clock;
class FileService;
namespace state {
class SessionController;
class WorkspaceScope;
} // namespace state
} // namespace quorvel

namespace quorvel::ui {

class AppCommands;
class Navigation;

// What a screen is given when it is made: the session, the stores of the signed-in
// workspace, the navigation, the menu commands, the file service and the clock that
// server times are compared with. All of them outlive the screen. It is the one way a
// screen or a sheet it opens reaches them: each is a reference, so a screen made
// without one does not compile.
struct ScreenContext {
    state::SessionController &controller;
    state::WorkspaceScope &scope;
    Navigation &navigation;
    AppCommands &commands;
    const FileService &files;
    const Clock &clock;

    // Everything above whose signals a screen may listen to, the current stores among them.
    QList<const QObject *> sources() const;
};

// Hides `screen` at once and deletes it once the event loop is back (it may be inside one
// of its own handlers now). Meanwhile it shares no layout with what replaces it, and no
// signal of the context's sources reaches it or anything inside it.
void retireScreen(QWidget *screen, const ScreenContext &context);

} // namespace quorvel::ui
