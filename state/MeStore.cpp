/*
 * Loads the signed-in person's data in sequence and ends sessions on request. Ending a session
 * raises its failure to the caller, then reloads quietly so that the lists show the new state.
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
    auto whoAmICall = api()->whoAmI();
    m_whoAmI = co_await std::move(whoAmICall);
    // Needed before the audit request below, which filters by this name. Each result is stored as
    // it comes, so a failure midway leaves new data beside the old.
    m_username = QString::fromStdString(m_whoAmI->person().username());
    auto listSessionsCall = api()->listSessions();
    m_sessions = co_await std::move(listSessionsCall);
    api::ListApprovalsOptions pendingOnly;
    pendingOnly.states.append(v1::APPROVAL_STATE_PENDING);
    auto listApprovalsCall = api()->listApprovals(pendingOnly);
    auto pending = co_await std::move(listApprovalsCall);
    m_myPending = takeAll(*pending.mutable_requests());
    v1::ListAuditRequest request;
    request.set_page_size(recentEntries);
    request.set_person(m_username.toStdString());
    auto listAuditCall = api()->listAudit(std::move(request));
    auto recent = co_await std::move(listAuditCall);
    m_recent = takeAll(*recent.mutable_entries());
}

QCoro::Task<int> MeStore::endOthers()
{
    const auto self = keepAlive();
    const api::EndAllSessionsOptions options{.keepCurrent = true, .reason = endedByThePerson};
    // Uses the name set by the last fetch, so a load must have come first.
    auto endAllSessionsCall = act(api()->endAllSessions(m_username, options));
    const int ended = co_await std::move(endAllSessionsCall);
    // load() keeps a failure in error() instead of throwing, so the count is still returned when
    // only the refresh fails.
    auto reloadCall = reload({.quiet = true});
    co_await std::move(reloadCall);
    co_return ended;
}

QCoro::Task<> MeStore::endSession(QString sessionId)
{
    const auto self = keepAlive();
    auto endSessionCall = act(api()->endSession(sessionId, endedByThePerson));
    co_await std::move(endSessionCall);
    auto reloadCall = reload({.quiet = true});
    co_await std::move(reloadCall);
}

} // namespace quorvel::state
