#pragma once

#include "util/Timers.h"

#include <QList>

#include <chrono>
#include <memory>

namespace quorvel::test {

// Timers that fire only when the test moves time on with advance().
class ManualTimers final : public Timers {
public:
    ManualTimers();
    ~ManualTimers() override;

    std::unique_ptr<PendingTimer> singleShot(std::chrono::milliseconds delay,
                                             std::function<void()> fire) override;

    // Moves time on by `by`, firing every timer that falls due on the way in
    // order, and letting the event loop settle after each one.
    void advance(std::chrono::milliseconds by);

    // Time since creation.
    std::chrono::milliseconds now() const;
    // The delay of every timer ever started, in order.
    QList<std::chrono::milliseconds> started() const;
    int pendingCount() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace quorvel::test
