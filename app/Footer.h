#pragma once

#include <QPointer>
#include <QWidget>

namespace quorvel {
class VeltrinLabel;
namespace state {
class SessionController;
class WatchController;
class Workspace;
} // namespace state
} // namespace quorvel

namespace quorvel::app {

class StatusDot;

// The sidebar's foot: the live-event status, who is signed in, and their roles.
class Footer : public QWidget {
    Q_OBJECT

public:
    Footer(state::Workspace &workspace, state::SessionController &controller, QWidget *parent = nullptr);

    // The words for the watcher's status.
    static QString statusText(const state::WatchController &watcher);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void renderStatus();
    void renderPerson();

    state::WatchController &m_watcher;
    state::SessionController &m_controller;
    StatusDot *m_dot;
    VeltrinLabel *m_status;
    VeltrinLabel *m_name;
    VeltrinLabel *m_roles;
};

} // namespace quorvel::app
