#pragma once

#include <coroutine>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

namespace quorvel::api {

// A call that close() may cancel.
class CancellableCall {
public:
    virtual ~CancellableCall() = default;
    virtual void cancel() = 0;
};

// The calls of one API whose end has not yet reached the UI thread, so that
// closing can wait for them. UI thread only.
class CallTracker : public std::enable_shared_from_this<CallTracker> {
public:
    // Held by a call's shared state; the call counts as running until the
    // state is destroyed.
    class Ticket {
    public:
        Ticket() = default;
        explicit Ticket(std::shared_ptr<CallTracker> tracker) : m_tracker(std::move(tracker)) {}
        Ticket(Ticket &&other) noexcept = default;
        Ticket &operator=(Ticket &&other) noexcept;
        Ticket(const Ticket &) = delete;
        Ticket &operator=(const Ticket &) = delete;
        ~Ticket();

    private:
        std::shared_ptr<CallTracker> m_tracker;
    };

    Ticket started();
    void addStream(const std::shared_ptr<CancellableCall> &stream);
    void cancelStreams();
    int running() const { return m_running; }

    // Completes once no call is running.
    QCoro::Task<> drained();

private:
    struct Waiter {
        std::coroutine_handle<> handle;
    };
    void ended();

    int m_running = 0;
    std::vector<std::weak_ptr<CancellableCall>> m_streams;
    std::vector<std::shared_ptr<Waiter>> m_waiters;
};

} // namespace quorvel::api
