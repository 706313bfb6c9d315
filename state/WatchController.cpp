#include "state/WatchController.h"

#include "api/ApiError.h"

#include <QPointer>

#include <utility>

#include <qcoro/qcorotimer.h>

namespace quorvel::state {

WatchController::WatchController(std::shared_ptr<api::AccessApi> api, EventHandler onEvent,
                                 std::function<void()> onReady, Timers &timers)
    : m_api(std::move(api)), m_onEvent(std::move(onEvent)), m_onReady(std::move(onReady)), m_timers(timers)
{
}

WatchController::~WatchController() = default;

void WatchController::setStatus(WatchStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit changed();
}

void WatchController::start()
{
    if (!m_halted)
        return;
    m_halted = false;
    setStatus(WatchStatus::connecting);
    m_run = run();
}

CancellableJob WatchController::run()
{
    m_attempt = 0;
    while (!m_halted) {
        std::exception_ptr outcome;
        {
            // Leaving this block destroys the stream, which cancels its call.
            auto stream = m_api->watch(m_lastSeq);
            m_reloadedOnResync = false;
            try {
                for (auto it = co_await stream.begin(); it != stream.end() && !m_halted; co_await ++it) {
                    handle(*it);
                    if (m_halted)
                        break;
                }
            } catch (...) {
                outcome = std::current_exception();
            }
        }
        if (m_halted)
            break;
        if (outcome) {
            const auto error = api::ApiError::from(outcome);
            if (error.code() == 7 || error.code() == 12) {
                m_stopMessage = error.message();
                m_halted = true;
                setStatus(WatchStatus::stopped);
                break;
            }
            if (error.code() == 16) {
                // The API has already told the session controller.
                m_halted = true;
                setStatus(WatchStatus::stopped);
                break;
            }
        }
        setStatus(WatchStatus::reconnecting);
        auto sleepCall = m_timers.sleep(backoff[std::size_t(std::min(m_attempt, int(backoff.size()) - 1))]);
        co_await std::move(sleepCall);
        ++m_attempt;
    }
}

void WatchController::handle(const v1::IdentityEvent &event)
{
    switch (event.kind()) {
    case v1::IDENTITY_EVENT_KIND_READY:
        m_attempt = 0;
        setStatus(WatchStatus::live);
        // The server follows a resync with a ready signal: one reload for both.
        if (!std::exchange(m_reloadedOnResync, false))
            m_onReady();
        break;
    case v1::IDENTITY_EVENT_KIND_RESYNC_REQUIRED:
        m_lastSeq = 0;
        m_reloadedOnResync = true;
        m_onReady();
        break;
    case v1::IDENTITY_EVENT_KIND_HEARTBEAT:
        break;
    default:
        if (event.seq() > m_lastSeq)
            m_lastSeq = event.seq();
        m_onEvent(event);
        break;
    }
}

QCoro::Task<> WatchController::stop()
{
    m_halted = true;
    // The loop may be running right now (stop called from an event handler, or
    // from inside the stream's own failure): take the job out and destroy it
    // on the next turn of the event loop, where nothing of it is on the stack.
    // Until then the loop, if resumed, sees `halted` and leaves by itself.
    CancellableJob job = std::move(m_run);
    setStatus(WatchStatus::stopped);
    if (job.running()) {
        auto sleepForCall = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await std::move(sleepForCall);
    }
}

} // namespace quorvel::state
