#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {
class Notifier;
class PendingTimer;
class Timers;
class WindowStateStore;
namespace state {
class ApprovalsStore;
class SessionController;
class WorkspaceScope;
} // namespace state
} // namespace quorvel

namespace quorvel::app {

// What the notices need of the window they belong to.
struct NoticeWindow {
    // The window is the active one and shows Approvals: the user sees the request already.
    std::function<bool()> showsApprovals;
    // Brings the window forward on the request's card.
    std::function<void(const QString &requestId)> open;
};

// Tells the signed-in user by a desktop notification when a request newly awaits them:
// one notice a request, several arriving close together in one ("3 approvals need you").
// What waited already at sign-in, the user's own requests and those they cannot decide
// are not told; neither is anything while they look at Approvals.
class ApprovalNotices final : public QObject {
    Q_OBJECT

public:
    // Requests arriving this long after the first of a notice join it.
    static constexpr std::chrono::seconds grouping{5};

    // Without a notifier nothing is told; without settings the choice lasts the run.
    ApprovalNotices(state::WorkspaceScope &scope, state::SessionController &controller, Notifier *notifier,
                    WindowStateStore *settings, NoticeWindow window, Timers &timers,
                    QObject *parent = nullptr);
    ~ApprovalNotices() override;

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

signals:
    void enabledChanged();

private:
    void follow();
    void review();
    void tell(const QString &requestId, const QString &summary, const QString &askedBy);

    state::WorkspaceScope &m_scope;
    state::SessionController &m_controller;
    Notifier *m_notifier;
    WindowStateStore *m_settings;
    NoticeWindow m_window;
    Timers &m_timers;
    bool m_enabled = true;
    QPointer<state::ApprovalsStore> m_store;
    // The store's first answer is what already waited: taken as seen, told to nobody.
    bool m_primed = false;
    QSet<QString> m_seen;
    // The notice that later arrivals join until it closes.
    struct Group {
        QString key;
        QStringList requests;
        std::unique_ptr<PendingTimer> closes;
    };
    std::optional<Group> m_group;
    int m_notices = 0;
};

} // namespace quorvel::app
