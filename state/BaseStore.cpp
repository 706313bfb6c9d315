/*
 * Runs the loads of a store under shared flags, turning a failure into m_error and announcing
 * changes until the store is disposed.
 */
#include "state/BaseStore.h"

namespace quorvel::state {

BaseStore::BaseStore(std::shared_ptr<api::AccessApi> api) : m_api(std::move(api))
{
}

void BaseStore::notify()
{
    if (!m_disposed)
        emit changed();
}

QCoro::Task<> BaseStore::load(std::function<QCoro::Task<>()> action, bool quiet)
{
    const auto self = keepAlive();
    if (!quiet) {
        m_loading = true;
        notify();
    }
    try {
        auto actionCall = action();
        co_await std::move(actionCall);
        // Success clears an earlier error; a later failure sets m_error again but leaves m_loaded
        // true.
        m_error.reset();
        m_loaded = true;
    } catch (...) {
        m_error = api::ApiError::from(std::current_exception());
    }
    m_loading = false;
    notify();
}

QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> tasks)
{
    for (auto &task : tasks)
        co_await std::move(task);
}

} // namespace quorvel::state
