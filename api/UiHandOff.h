#pragma once

#include <QEvent>

#include <type_traits>
#include <utility>

namespace quorvel::api {

// Work handed to the UI thread as a posted event. The event queue owns it, so
// the work and everything it captured are destroyed on the UI thread after it
// ran, never on the thread that posted it (a queued functor of
// QMetaObject::invokeMethod may be destroyed by the poster).
class UiHandOffEvent : public QEvent {
public:
    UiHandOffEvent();
    virtual void run() = 0;
    static QEvent::Type eventType();
};

// Posts `event` to the receiver that lives on the UI thread for the whole
// process; safe from any thread, never waits. The first hand-off, or a call to
// prepareUiHandOff(), must come from the UI thread.
void postUiEvent(UiHandOffEvent *event);
void prepareUiHandOff();

template <typename Work> void postToUiThread(Work &&work)
{
    class WorkEvent final : public UiHandOffEvent {
    public:
        explicit WorkEvent(Work &&work) : m_work(std::forward<Work>(work)) {}
        void run() override { m_work(); }

    private:
        std::decay_t<Work> m_work;
    };
    postUiEvent(new WorkEvent(std::forward<Work>(work)));
}

} // namespace quorvel::api
