#pragma once

#include <QDateTime>

#include <chrono>

namespace quorvel {

// Where code asks for the time, so tests can fix and advance it.
class Clock {
public:
    virtual ~Clock() = default;

    // The current instant, in UTC.
    virtual QDateTime now() const = 0;
    // A steady reading for measuring intervals; it never jumps with the wall clock.
    virtual std::chrono::microseconds steady() const = 0;

    // The real clock of the machine.
    static const Clock &system();
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC))
        : m_now(std::move(start))
    {
    }

    QDateTime now() const override { return m_now; }
    std::chrono::microseconds steady() const override { return m_steady; }

    void advance(std::chrono::microseconds by)
    {
        m_steady += by;
        m_now = m_now.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(by).count());
    }

private:
    QDateTime m_now;
    std::chrono::microseconds m_steady{0};
};

} // namespace quorvel
