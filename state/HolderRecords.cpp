/*
 * Reads each person's record once, through workers that share one queue, and keeps either the
 * record or the failure. read() queues the names not yet known and starts only as many workers as
 * the limit leaves free; arrived() tells of each answer.
 */
#include "state/HolderRecords.h"

#include "state/AsApiError.h"
#include "state/BaseStore.h"

namespace quorvel::state {

HolderRecords::HolderRecords(std::shared_ptr<api::AccessApi> api, int calls)
    : m_api(std::move(api)), m_calls(std::max(1, calls))
{
}

QCoro::Task<> HolderRecords::read(QStringList usernames)
{
    auto self = shared_from_this();
    for (const auto &username : usernames) {
        if (m_known.contains(username))
            continue;
        m_known.insert(username);
        m_queue.push_back(username);
        ++m_asked;
    }
    // Each call takes its person off the queue as it starts: count them first.
    const int starting = std::min(m_calls - m_running, int(m_queue.size()));
    std::vector<QCoro::Task<>> workers;
    for (int i = 0; i < starting; ++i) {
        // Counted before the call, because a worker runs at once and may even finish, and count
        // itself out, before it returns.
        ++m_running;
        workers.push_back(readQueued());
    }
    auto all = awaitAll(std::move(workers));
    co_await std::move(all);
}

QCoro::Task<> HolderRecords::readQueued()
{
    auto self = shared_from_this();
    while (!m_queue.empty()) {
        const QString username = m_queue.front();
        m_queue.pop_front();
        try {
            auto call = asApiError(m_api->getPerson(username));
            m_records.insert(username, co_await std::move(call));
        } catch (const api::ApiError &error) {
            m_failures.insert_or_assign(username, error);
        }
        ++m_answered;
        emit arrived(username);
    }
    // Nothing waits between finding the queue empty and this line, so read() cannot count on a
    // worker that is about to stop.
    --m_running;
}

void HolderRecords::forget(const QStringList &usernames)
{
    for (const auto &username : usernames) {
        // One still being read is read anew once it is in; its answer is of now.
        const bool hadRecord = m_records.remove(username) > 0;
        const bool hadFailure = m_failures.erase(username) > 0;
        // A name still queued or out has no answer to drop; it stays known and counted. For the
        // others both counters fall by one, which leaves reading() unchanged.
        if (!hadRecord && !hadFailure)
            continue;
        m_known.remove(username);
        --m_answered;
        --m_asked;
    }
}

const v1::GetPersonResponse *HolderRecords::record(const QString &username) const
{
    // The pointer holds only until m_records next changes, as a QHash may move its values.
    const auto found = m_records.constFind(username);
    return found == m_records.cend() ? nullptr : &*found;
}

const api::ApiError *HolderRecords::failure(const QString &username) const
{
    const auto found = m_failures.find(username);
    return found == m_failures.end() ? nullptr : &found->second;
}

} // namespace quorvel::state
