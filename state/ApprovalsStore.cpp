/*
 * Keeps the loaded approval requests and the ids that await the user, and derives the screens'
 * lists from them on demand. A reload runs fetch, which reads both sets and then replaces them
 * together. Approve, reject and cancel all pass their call to decide, which puts the answer into
 * the list, reloads quietly and then runs the after-change callback.
 */
#include "state/ApprovalsStore.h"

#include "state/TakeAll.h"

#include <algorithm>

namespace quorvel::state {

QList<v1::ApprovalRequest> ApprovalsStore::pending() const
{
    QList<v1::ApprovalRequest> out;
    for (const auto &request : m_requests) {
        if (request.state() == v1::APPROVAL_STATE_PENDING)
            out.append(request);
    }
    return out;
}

// Anything not pending counts as closed, an unset state included, so each request is in exactly
// one of pending() and closed().
QList<v1::ApprovalRequest> ApprovalsStore::closed() const
{
    QList<v1::ApprovalRequest> out;
    for (const auto &request : m_requests) {
        if (request.state() != v1::APPROVAL_STATE_PENDING)
            out.append(request);
    }
    return out;
}

QCoro::Task<> ApprovalsStore::reload(ReloadOptions options)
{
    return load([this] { return fetch(); }, options.quiet);
}

QList<v1::ApprovalRequest> ApprovalsStore::awaitingMe() const
{
    // Taken from the whole list so that a decision shown at once leaves this list too.
    QList<v1::ApprovalRequest> out;
    for (const auto &request : m_requests) {
        // The ids are refreshed only by fetch, so a request just decided is still among them; the
        // state check is what drops it.
        if (request.state() == v1::APPROVAL_STATE_PENDING &&
            m_awaitingIds.contains(QString::fromStdString(request.id())))
            out.append(request);
    }
    return out;
}

void ApprovalsStore::setAwaitingOnly(bool only)
{
    if (m_awaitingOnly == only)
        return;
    m_awaitingOnly = only;
    notify();
}

QCoro::Task<QList<v1::ApprovalRequest>> ApprovalsStore::readAll(api::ListApprovalsOptions options)
{
    const auto self = keepAlive();
    const auto source = api();
    QList<v1::ApprovalRequest> collected;
    do {
        auto listApprovalsCall = source->listApprovals(options);
        auto page = co_await std::move(listApprovalsCall);
        collected.append(takeAll(*page.mutable_requests()));
        // With pages of 300, the counts 300, 600 and 900 go on and 1200 stops; the 200 beyond the
        // limit are kept.
        options.pageToken = QString::fromStdString(page.next_page_token());
    } while (!options.pageToken.isEmpty() && collected.size() < maxRequests);
    co_return collected;
}

QCoro::Task<> ApprovalsStore::fetch()
{
    // Both reads start at once; the second is what the server says awaits this user.
    auto everything = readAll({});
    auto awaiting = readAll({.awaitingMe = true});
    auto all = co_await std::move(everything);
    const auto mine = co_await std::move(awaiting);
    QSet<QString> ids;
    for (const auto &request : mine)
        ids.insert(QString::fromStdString(request.id()));
    // Reached only when both reads succeeded; if either throws, the old list and ids stay. Nothing
    // suspends between the two assignments, so they always match.
    m_requests = std::move(all);
    m_awaitingIds = std::move(ids);
}

QCoro::Task<PersonContext> ApprovalsStore::readContext(QString username)
{
    const auto self = keepAlive();
    v1::ListAuditRequest audit;
    audit.set_person(username.toStdString());
    audit.set_page_size(recentEntries);
    // Both start now, so the panel waits for the slower one only.
    auto personCall = act(api()->getPerson(username));
    auto auditCall = act(api()->listAudit(audit));
    PersonContext context;
    context.person = co_await std::move(personCall);
    auto entries = co_await std::move(auditCall);
    context.recent = takeAll(*entries.mutable_entries());
    // The page size is only a request to the server, so a longer answer is cut here: of 7 entries
    // the first 5 stay.
    if (context.recent.size() > recentEntries)
        context.recent.resize(recentEntries);
    co_return context;
}

// If the call fails, the exception leaves at the await: the list stays as it was, and neither the
// reload nor the callback runs.
QCoro::Task<> ApprovalsStore::decide(QCoro::Task<v1::ApprovalRequest> call)
{
    const auto self = keepAlive();
    auto acting = act(std::move(call));
    const v1::ApprovalRequest decided = co_await std::move(acting);
    // The answer is the request as decided: shown at once, so the card moves
    // one round trip after the click; the reload then brings the rest.
    const auto at = std::find_if(m_requests.begin(), m_requests.end(),
                                 [&](const auto &request) { return request.id() == decided.id(); });
    // A request that is not in the list is not added here; the reload may bring it.
    if (at != m_requests.end()) {
        *at = decided;
        notify();
    }
    auto reloadCall = reload({.quiet = true});
    co_await std::move(reloadCall);
    if (m_afterChange)
        m_afterChange();
}

QCoro::Task<> ApprovalsStore::approve(QString id, QString note)
{
    return decide(api()->approve(id, note));
}

QCoro::Task<> ApprovalsStore::reject(QString id, QString reason)
{
    return decide(api()->reject(id, reason));
}

QCoro::Task<> ApprovalsStore::cancel(QString id, QString note)
{
    return decide(api()->cancel(id, note));
}

} // namespace quorvel::state
