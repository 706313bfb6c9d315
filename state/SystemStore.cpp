/*
 * Holds the latest system status: reloads fetch it, and a freeze stores the status its own call
 * returns, so observers are notified without waiting for another fetch.
 */
#include "state/SystemStore.h"

namespace quorvel::state {

QCoro::Task<> SystemStore::reload(ReloadOptions options)
{
    return load([this] { return fetch(); }, options.quiet);
}

QCoro::Task<> SystemStore::fetch()
{
    auto getSystemStatusCall = api()->getSystemStatus();
    m_status = co_await std::move(getSystemStatusCall);
}

QCoro::Task<> SystemStore::freeze(QString reason)
{
    const auto self = keepAlive();
    auto freezeCall = act(api()->freeze(reason));
    m_status = co_await std::move(freezeCall);
    notify();
    if (m_afterChange)
        m_afterChange();
}

} // namespace quorvel::state
