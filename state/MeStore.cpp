/*
 * Loads the signed-in person's data one call after another and stores each answer as it arrives,
 * so a failure midway leaves newer parts beside older ones. Ending sessions makes the change
 * first, lets its failure reach the caller, and otherwise follows with a quiet reload.
 */
#include "state/MeStore.h"

#include "state/TakeAll.h"

namespace quorvel::state {

QCoro::Task<> MeStore::reload(ReloadOptions options)
{
    return load([this] { return fetch(); }, options.quiet);
}

QCoro::Task<> MeStore::fetch()
{
    m_whoAmI = co_await api()->whoAmI();
    m_username = QString::fromStdString(m_whoAmI->person().username());
    m_sessions = co_await api()->listSessions();
    api::ListApprovalsOptions pendingOnly;
    pendingOnly.states.append(v1::APPROVAL_STATE_PENDING);
    auto pending = co_await api()->listApprovals(pendingOnly);
    m_myPending = takeAll(*pending.mutable_requests());
    v1::ListAuditRequest request;
    request.set_page_size(recentEntries);
    // Takes the name from the first answer, so whoAmI() has to stay ahead of this request.
    request.set_person(m_username.toStdString());
    auto recent = co_await api()->listAudit(std::move(request));
    m_recent = takeAll(*recent.mutable_entries());
}

QCoro::Task<int> MeStore::endOthers()
{
    const auto self = keepAlive();
    const api::EndAllSessionsOptions options{.keepCurrent = true, .reason = endedByThePerson};
    // The name comes from an earlier load, so one must have succeeded in reading it before this is
    // called.
    const int ended = co_await act(api()->endAllSessions(m_username, options));
    co_await reload({.quiet = true});
    co_return ended;
}

QCoro::Task<> MeStore::endSession(QString sessionId)
{
    const auto self = keepAlive();
    co_await act(api()->endSession(sessionId, endedByThePerson));
    co_await reload({.quiet = true});
}

} // namespace quorvel::state
