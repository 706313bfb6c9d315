/*
 * Numbers events from a single counter, which keeps the deque sorted by seq: after() needs that
 * order for its binary search, and canResumeAfter() for its range test.
 */
#include "model/EventLog.h"

#include <algorithm>

namespace quorvel::devserver {

EventLog::EventLog(std::size_t retained) : retained_(std::max<std::size_t>(retained, 1))
{
}

std::int64_t EventLog::append(v1::IdentityEvent event)
{
    event.set_seq(++lastSeq_);
    events_.push_back(std::move(event));
    // At least one event is retained, so the newest survives trimming and back() is valid for the
    // listeners.
    while (events_.size() > retained_)
        events_.pop_front();
    for (const auto &[id, listener] : listeners_)
        listener(events_.back());
    return lastSeq_;
}

std::int64_t EventLog::firstRetainedSeq() const
{
    return events_.empty() ? 0 : events_.front().seq();
}

std::vector<v1::IdentityEvent> EventLog::after(std::int64_t afterSeq) const
{
    auto first = std::upper_bound(events_.begin(), events_.end(), afterSeq,
                                  [](std::int64_t seq, const v1::IdentityEvent &e) { return seq < e.seq(); });
    return {first, events_.end()};
}

bool EventLog::canResumeAfter(std::int64_t afterSeq) const
{
    // With 8, 9 and 10 retained, 7 can resume but 6 cannot, as 7 is gone.
    const std::int64_t earliest = events_.empty() ? lastSeq_ + 1 : events_.front().seq();
    return afterSeq > epochStart_ && afterSeq <= lastSeq_ && afterSeq >= earliest - 1;
}

void EventLog::restartEpoch()
{
    events_.clear();
    // lastSeq_ keeps counting, so numbers from before the restart are not reused.
    epochStart_ = lastSeq_;
}

int EventLog::listen(Listener listener)
{
    const int id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void EventLog::unlisten(int id)
{
    listeners_.erase(id);
}

} // namespace quorvel::devserver
