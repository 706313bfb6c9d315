#pragma once

#include "api/AccessApi.h"
#include "util/CancellableJob.h"
#include "util/Timers.h"

#include <QObject>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quorvel::state {

namespace v1 = veltrin::identity::v1;

enum class WatchStatus { stopped, connecting, live, reconnecting };

// Keeps the session's watch stream open across failures with a bounded
// back-off, resumes after the last event seen, and hands ordinary events and
// ready signals to the workspace. Observable: changed() follows every change of
// status().
class WatchController final : public QObject {
    Q_OBJECT
public:
    using EventHandler = std::function<void(const v1::IdentityEvent &)>;

    WatchController(std::shared_ptr<api::AccessApi> api, EventHandler onEvent, std::function<void()> onReady,
                    Timers &timers = Timers::system());
    ~WatchController() override;

    // Reconnect delays by attempt; the last one repeats.
    static constexpr std::array<std::chrono::seconds, 6> backoff{
        std::chrono::seconds(1), std::chrono::seconds(2),  std::chrono::seconds(4),
        std::chrono::seconds(8), std::chrono::seconds(15), std::chrono::seconds(30)};

    WatchStatus status() const { return m_status; }
    // The server's message when it refused the stream for good (7 or 12).
    const std::optional<QString> &stopMessage() const { return m_stopMessage; }
    qint64 lastSeq() const { return m_lastSeq; }

    void start();
    // Ends watching at once: the open stream is cancelled and a reconnect wait
    // ends. Safe to call more than once, and from inside an event handler.
    QCoro::Task<> stop();

signals:
    void changed();

private:
    CancellableJob run();
    void handle(const v1::IdentityEvent &event);
    void setStatus(WatchStatus status);

    std::shared_ptr<api::AccessApi> m_api;
    EventHandler m_onEvent;
    std::function<void()> m_onReady;
    Timers &m_timers;
    WatchStatus m_status = WatchStatus::stopped;
    std::optional<QString> m_stopMessage;
    qint64 m_lastSeq = 0;
    bool m_halted = true;
    // This stream asked for a resync, which has already reloaded the stores.
    bool m_reloadedOnResync = false;
    int m_attempt = 0;
    CancellableJob m_run;
};

} // namespace quorvel::state
