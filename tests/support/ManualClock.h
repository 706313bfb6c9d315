#pragma once

#include "util/Clock.h"

#include <QDateTime>

#include <chrono>

namespace quorvel {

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
