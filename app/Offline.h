#pragma once

#include <QWidget>

namespace quorvel {
class VeltrinBanner;
namespace state {
class SessionController;
}
} // namespace quorvel

namespace quorvel::app {

// Confirming the saved session failed: try again, or forget it and sign in.
class Offline : public QWidget {
    Q_OBJECT

public:
    explicit Offline(state::SessionController &controller, QWidget *parent = nullptr);

private:
    void render();

    state::SessionController &m_controller;
    VeltrinBanner *m_text;
};

} // namespace quorvel::app
