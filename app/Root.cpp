/*
 * Keeps one child on display and swaps it when the session moves to another kind of screen. Each
 * change signal runs render, which asks screenOf for the kind, retires the old widget and puts the
 * one from make in the layout.
 */
#include "app/Root.h"

#include "app/Offline.h"
#include "app/Shell.h"
#include "kit/VeltrinApp.h"
#include "kit/VeltrinEmpty.h"
#include "kit/VeltrinScaffold.h"
#include "state/SessionController.h"
#include "ui/FirstSignInScreen.h"
#include "ui/LoginScreen.h"

#include <QVBoxLayout>

namespace quorvel::app {

Root::Root(ui::ScreenContext context, QWidget *parent)
    : QWidget(parent), m_context(context), m_controller(context.controller)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_controller, &state::SessionController::changed, this, &Root::render);
    render();
}

Root::Screen Root::screenOf(const state::SessionController &controller)
{
    // The order of these tests matters, as the first that holds wins: a controller that is offline
    // and has no workspace gives the offline screen, not the login.
    if (controller.restoring())
        return Screen::waiting;
    if (controller.offline())
        return Screen::offline;
    if (controller.first())
        return Screen::firstSignIn;
    if (!controller.workspace() || !controller.user())
        return Screen::login;
    return Screen::shell;
}

QWidget *Root::make(Screen screen)
{
    switch (screen) {
    case Screen::waiting: {
        auto *waiting = new VeltrinEmpty({.message = QStringLiteral("Signing in…"), .loading = true});
        waiting->setObjectName(QStringLiteral("signing-in"));
        return new VeltrinScaffold({.bodyContent = waiting});
    }
    case Screen::offline:
        return new Offline(m_controller);
    case Screen::firstSignIn:
        return new ui::FirstSignInScreen(m_controller);
    case Screen::login:
        return new ui::LoginScreen(m_controller);
    case Screen::shell:
        return new Shell(m_context);
    }
    return new QWidget;
}

void Root::render()
{
    const Screen screen = screenOf(m_controller);
    // A change that leaves the kind alone keeps the widget and whatever was typed in it. If the
    // widget was destroyed elsewhere, the QPointer is null and a new one is made.
    if (m_shown && screen == m_shownKind)
        return;
    // The old screen may be inside one of its own handlers right now; its sheets,
    // dialogs and menus close with it.
    if (m_shown)
        ui::retireScreen(m_shown, m_context);
    m_shownKind = screen;
    m_shown = make(screen);
    VeltrinNavigator::markScreen(m_shown);
    layout()->addWidget(m_shown);
}

} // namespace quorvel::app
