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

QCoro::Task<> ApprovalsStore::fetch()
{
    QList<v1::ApprovalRequest> collected;
    QString pageToken;
    do {
        api::ListApprovalsOptions options;
        options.pageToken = pageToken;
        auto listApprovalsCall = api()->listApprovals(options);
        auto page = co_await std::move(listApprovalsCall);
        collected.append(takeAll(*page.mutable_requests()));
        pageToken = QString::fromStdString(page.next_page_token());
    } while (!pageToken.isEmpty() && collected.size() < maxRequests);
    m_requests = std::move(collected);
}

QCoro::Task<> ApprovalsStore::decide(QCoro::Task<v1::ApprovalRequest> call)
{
    const auto self = keepAlive();
    auto acting = act(std::move(call));
    const v1::ApprovalRequest decided = co_await std::move(acting);
    // The answer is the request as decided: shown at once, so the card moves
    // one round trip after the click; the reload then brings the rest.
    const auto at = std::find_if(m_requests.begin(), m_requests.end(),
                                 [&](const auto &request) { return request.id() == decided.id(); });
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
