#pragma once

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace quorvel {

// A started single-shot timer; destroying it first cancels it.
class PendingTimer {
public:
    virtual ~PendingTimer() = default;
};

// Where code starts its single-shot timers, so tests can run time by hand.
class Timers {
public:
    virtual ~Timers() = default;

    // Runs `fire` once after `delay` on this thread's event loop, unless the
    // returned timer is destroyed first. `fire` may destroy the returned timer.
    virtual std::unique_ptr<PendingTimer> singleShot(std::chrono::milliseconds delay,
                                                     std::function<void()> fire) = 0;

    // QTimer single-shots on the event loop.
    static Timers &system();

    // `co_await timers.sleep(d)` resumes after d. Destroying the suspended
    // coroutine frame cancels the wait, so cancellable loops stay cancellable.
    class Sleep {
    public:
        Sleep(Timers &timers, std::chrono::milliseconds delay) : m_timers(timers), m_delay(delay) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting)
        {
            m_timer = m_timers.singleShot(m_delay, [waiting] { waiting.resume(); });
        }
        void await_resume() const noexcept {}

    private:
        Timers &m_timers;
        std::chrono::milliseconds m_delay;
        std::unique_ptr<PendingTimer> m_timer;
    };
    Sleep sleep(std::chrono::milliseconds delay) { return Sleep(*this, delay); }
};

} // namespace quorvel
