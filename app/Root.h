#pragma once

#include "ui/common/ScreenContext.h"

#include <QPointer>
#include <QWidget>

namespace quorvel::app {

// The navigator's first screen: exactly one screen, chosen from the session state.
class Root : public QWidget {
    Q_OBJECT

public:
    enum class Screen { waiting, offline, firstSignIn, login, shell };

    explicit Root(ui::ScreenContext context, QWidget *parent = nullptr);

    static Screen screenOf(const state::SessionController &controller);
    Screen shown() const { return m_shownKind; }

private:
    void render();
    QWidget *make(Screen screen);

    ui::ScreenContext m_context;
    state::SessionController &m_controller;
    QPointer<QWidget> m_shown;
    Screen m_shownKind = Screen::waiting;
};

} // namespace quorvel::app
