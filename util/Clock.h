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

} // namespace quorvel
