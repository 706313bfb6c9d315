#include "api/CallTracker.h"

#include <algorithm>

#include "api/UiHandOff.h"

namespace quorvel::api {

CallTracker::Ticket &CallTracker::Ticket::operator=(Ticket &&other) noexcept
{
    if (this != &other) {
        if (m_tracker)
            m_tracker->ended();
        m_tracker = std::move(other.m_tracker);
    }
    return *this;
}

CallTracker::Ticket::~Ticket()
{
    if (m_tracker)
        m_tracker->ended();
}

CallTracker::Ticket CallTracker::started()
{
    ++m_running;
    return Ticket(shared_from_this());
}

void CallTracker::ended()
{
    if (--m_running > 0)
        return;
    // A ticket ends inside some other object's destructor; resume the waiters
    // from the event loop instead, unless their coroutine is gone by then.
    for (auto &waiter : std::exchange(m_waiters, {})) {
        postToUiThread([waiter] {
            if (const auto handle = std::exchange(waiter->handle, nullptr))
                handle.resume();
        });
    }
}

void CallTracker::addStream(const std::shared_ptr<CancellableCall> &stream)
{
    std::erase_if(m_streams, [](const auto &weak) { return weak.expired(); });
    m_streams.push_back(stream);
}

void CallTracker::cancelStreams()
{
    for (const auto &weak : std::exchange(m_streams, {})) {
        if (const auto stream = weak.lock())
            stream->cancel();
    }
}

QCoro::Task<> CallTracker::drained()
{
    struct Awaiter {
        CallTracker *tracker;
        std::shared_ptr<Waiter> waiter = std::make_shared<Waiter>();
        bool await_ready() const { return tracker->m_running == 0; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            waiter->handle = handle;
            tracker->m_waiters.push_back(waiter);
        }
        void await_resume() {}
        ~Awaiter() { waiter->handle = nullptr; }
    };
    // Keeps the tracker alive while waiting.
    const auto self = shared_from_this();
    // Named: GCC 12 destroys a temporary awaiter twice when QCoro's
    // await_transform passes it on by reference.
    Awaiter awaiter{this};
    co_await awaiter;
}

} // namespace quorvel::api
