/*
 * Fetches the status through the base class's load and takes a freeze's reply as the new status,
 * notifying before the after-change callback runs.
 */
#include "state/SystemStore.h"

namespace quorvel::state {

QCoro::Task<> SystemStore::reload(ReloadOptions options)
{
    return load([this] { return fetch(); }, options.quiet);
}

QCoro::Task<> SystemStore::fetch()
{
    m_status = co_await api()->getSystemStatus();
}

QCoro::Task<> SystemStore::freeze(QString reason)
{
    const auto self = keepAlive();
    m_status = co_await act(api()->freeze(reason));
    notify();
    if (m_afterChange)
        m_afterChange();
}

} // namespace quorvel::state
