#pragma once

#include <coroutine>
#include <exception>
#include <utility>

namespace quorvel {

// A coroutine that runs by itself and is cancelled by destroying its handle:
// destroying a suspended job destroys its frame, and with it whatever the frame
// was awaiting (a stream, a timer). So a job may await only things whose
// destruction cancels them cleanly: never a QCoro::Task, whose completion would
// resume the destroyed frame. Failures must be handled inside the job.
class CancellableJob {
public:
    struct promise_type {
        CancellableJob get_return_object()
        {
            return CancellableJob(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };

    CancellableJob() = default;
    CancellableJob(CancellableJob &&other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    CancellableJob &operator=(CancellableJob &&other) noexcept
    {
        CancellableJob(std::move(other)).swap(*this);
        return *this;
    }
    CancellableJob(const CancellableJob &) = delete;
    CancellableJob &operator=(const CancellableJob &) = delete;
    ~CancellableJob()
    {
        if (m_handle)
            m_handle.destroy();
    }

    bool running() const { return m_handle && !m_handle.done(); }

private:
    explicit CancellableJob(std::coroutine_handle<promise_type> handle) : m_handle(handle) {}
    void swap(CancellableJob &other) noexcept { std::swap(m_handle, other.m_handle); }

    std::coroutine_handle<promise_type> m_handle;
};

} // namespace quorvel
