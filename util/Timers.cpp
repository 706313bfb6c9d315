#include "util/Timers.h"

#include <QPointer>
#include <QTimer>

namespace quorvel {

namespace {

class QtPendingTimer final : public PendingTimer {
public:
    QtPendingTimer(std::chrono::milliseconds delay, std::function<void()> fire) : m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        // Coarse timers may fire 5 % late: 10 ms on the 200 ms coalescing window.
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [fire = std::move(fire)] { fire(); });
        m_timer->start(delay);
    }
    // The handle may go while its own timeout is being delivered: leave the
    // QTimer to the event loop rather than delete it under its emission.
    ~QtPendingTimer() override
    {
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
        }
    }

private:
    QPointer<QTimer> m_timer;
};

class QtTimers final : public Timers {
public:
    std::unique_ptr<PendingTimer> singleShot(std::chrono::milliseconds delay,
                                             std::function<void()> fire) override
    {
        return std::make_unique<QtPendingTimer>(delay, std::move(fire));
    }
};

} // namespace

Timers &Timers::system()
{
    static QtTimers timers;
    return timers;
}

} // namespace quorvel
