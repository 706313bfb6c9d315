/*
 * Turns changes in the approvals store into desktop notifications. follow() ties this object to
 * the scope's current store and clears what was remembered, and each change of that store runs
 * review(), which picks out requests not seen before and hands those worth telling to tell(). The
 * first successful answer of a store only fills m_seen. tell() gathers requests into m_group,
 * whose timer ends the group so that a later request starts a new notice.
 */
#include "app/ApprovalNotices.h"

#include "state/ApprovalsStore.h"
#include "state/SessionController.h"
#include "state/WorkspaceScope.h"
#include "util/Labels.h"
#include "util/Notifier.h"
#include "util/Timers.h"
#include "util/WindowState.h"

namespace quorvel::app {

ApprovalNotices::ApprovalNotices(state::WorkspaceScope &scope, state::SessionController &controller,
                                 Notifier *notifier, WindowStateStore *settings, NoticeWindow window,
                                 Timers &timers, QObject *parent)
    : QObject(parent), m_scope(scope), m_controller(controller), m_notifier(notifier), m_settings(settings),
      m_window(std::move(window)), m_timers(timers), m_enabled(!settings || settings->notifiesApprovals())
{
    connect(&m_scope, &state::WorkspaceScope::changed, this, &ApprovalNotices::follow);
    follow();
}

ApprovalNotices::~ApprovalNotices() = default;

// An unchanged value returns early, so it is neither saved nor signalled again. While notices are
// off, review() still marks requests as seen, so turning them back on does not tell old ones.
void ApprovalNotices::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (m_settings)
        m_settings->setNotifiesApprovals(enabled);
    emit enabledChanged();
}

void ApprovalNotices::follow()
{
    // m_store is a QPointer and turns null when its store is destroyed, so a new store at the same
    // address still counts as another one.
    auto *store = &m_scope.store<state::ApprovalsStore>();
    if (store == m_store)
        return;
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    // Another sign-in: what it finds waiting is its own starting point.
    m_store = store;
    m_primed = false;
    m_seen.clear();
    m_group.reset();
    connect(store, &state::BaseStore::changed, this, &ApprovalNotices::review);
    // The new store may have loaded already, in which case no change would come to start the
    // review.
    review();
}

void ApprovalNotices::review()
{
    // A failed or unfinished load must not set m_primed: the first real answer would then be told
    // as if it were new.
    if (!m_store || !m_store->loaded() || m_store->error())
        return;
    const std::string me = m_controller.username().toStdString();
    for (const auto &request : m_store->awaitingMe()) {
        const QString id = text(request.id());
        if (m_seen.contains(id))
            continue; // told once, or seen on the screen, or there at sign-in
        // Marked before the checks below, so a request skipped once, for instance while Approvals
        // is on screen, stays untold later.
        m_seen.insert(id);
        if (!m_primed || request.requested_by() == me || !m_enabled || !m_notifier ||
            (m_window.showsApprovals && m_window.showsApprovals()))
            continue;
        tell(id, requestSummary(request), text(request.requested_by()));
    }
    m_primed = true;
}

void ApprovalNotices::tell(const QString &requestId, const QString &summary, const QString &askedBy)
{
    // The timer runs from the group's first request and later ones do not restart it. With
    // requests at 0, 4 and 6 seconds, the first two share "approvals-1" and the third opens
    // "approvals-2".
    if (!m_group) {
        m_group = Group{
            .key = QStringLiteral("approvals-") + QString::number(++m_notices), .requests = {}, .closes = {}};
        const QPointer<ApprovalNotices> self(this);
        m_group->closes = m_timers.singleShot(grouping, [self] {
            if (self)
                self->m_group.reset();
        });
    }
    m_group->requests << requestId;
    // The notice can outlast this object, so the callback holds a QPointer and checks it when
    // clicked.
    const auto open = [self = QPointer<ApprovalNotices>(this), requestId] {
        if (self && self->m_window.open)
            self->m_window.open(requestId);
    };
    if (m_group->requests.size() == 1) {
        m_notifier->post(m_group->key,
                         {.title = QStringLiteral("Approval needed"),
                          .body = summary + QStringLiteral(". Asked by ") + askedBy + QStringLiteral(".")},
                         open);
        return;
    }
    // The latest is the one opened: the others are on the same list around it.
    m_notifier->post(
        m_group->key,
        {.title = QString::number(m_group->requests.size()) + QStringLiteral(" approvals need you"),
         .body = QStringLiteral("The latest: ") + summary + QStringLiteral(". Asked by ") + askedBy +
                 QStringLiteral(".")},
        open);
}

} // namespace quorvel::app
