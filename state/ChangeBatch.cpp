/*
 * Sends a list of changes through a few senders that share one queue of indices. run() queues the
 * waiting items and starts the senders; each takes the next index when its last answer is in, and
 * settle() records the outcome. An index means the same change in m_items and m_changes, so both
 * grow together and only before the start.
 */
#include "state/ChangeBatch.h"

#include "state/AsApiError.h"
#include "state/BaseStore.h"

#include <algorithm>
#include <utility>

namespace quorvel::state {

// At least one, as with no sender run() would end with its items still waiting.
ChangeBatch::ChangeBatch(int calls) : m_calls(std::max(1, calls))
{
}

void ChangeBatch::add(QString key, Change change)
{
    Q_ASSERT(!m_started);
    m_items.push_back({.key = std::move(key)});
    m_changes.push_back(std::move(change));
    ++m_toSend;
}

void ChangeBatch::skip(QString key, QString why)
{
    Q_ASSERT(!m_started);
    m_items.push_back({.key = std::move(key), .outcome = Outcome::skipped, .text = std::move(why)});
    // The empty change keeps the two vectors in step.
    m_changes.emplace_back();
}

int ChangeBatch::count(Outcome outcome) const
{
    return int(std::count_if(m_items.begin(), m_items.end(),
                             [outcome](const Item &item) { return item.outcome == outcome; }));
}

QCoro::Task<> ChangeBatch::run()
{
    if (m_started)
        co_return;
    auto self = shared_from_this();
    m_started = true;
    for (int i = 0; i < size(); ++i)
        if (m_items[i].outcome == Outcome::waiting)
            m_queue.push_back(i);
    std::vector<QCoro::Task<>> senders;
    // Fixed before the loop, since each sender takes an index off the queue as it starts. Ten
    // changes with four calls start four senders; two changes start two.
    const int starting = std::min(m_calls, int(m_queue.size()));
    for (int i = 0; i < starting; ++i)
        senders.push_back(sendQueued());
    auto all = awaitAll(std::move(senders));
    co_await std::move(all);
    m_finished = true;
    emit ended();
}

void ChangeBatch::cancel()
{
    if (m_finished || m_cancelled)
        return;
    m_cancelled = true;
    std::deque<int> waiting;
    // The queue is emptied before the first signal goes out, so a sender that resumes finds
    // nothing left to take.
    waiting.swap(m_queue);
    for (int index : waiting)
        settle(index, Outcome::cancelled);
}

QCoro::Task<> ChangeBatch::sendQueued()
{
    auto self = shared_from_this();
    while (!m_queue.empty()) {
        const int index = m_queue.front();
        m_queue.pop_front();
        m_items[index].outcome = Outcome::sending;
        emit itemChanged(index);
        // The change is taken out as it is sent, so nothing can send it again.
        Change change = std::exchange(m_changes[index], Change{});
        try {
            // `change` stays in this frame during the wait, so what its function captured lives
            // until the answer is in.
            auto call = asApiError(change());
            std::optional<v1::ApprovalRequest> request = co_await std::move(call);
            if (request) {
                m_items[index].request = std::move(request);
                settle(index, Outcome::sentForApproval);
            } else {
                settle(index, Outcome::done);
            }
        } catch (const api::ApiError &error) {
            settle(index, error.code() == conflictCode ? Outcome::conflict : Outcome::refused,
                   error.message());
        }
    }
}

void ChangeBatch::settle(int index, Outcome outcome, QString text)
{
    m_items[index].outcome = outcome;
    m_items[index].text = std::move(text);
    ++m_answered;
    emit itemChanged(index);
}

} // namespace quorvel::state
