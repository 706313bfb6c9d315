/*
 * Puts the machine's clocks behind the Clock interface as one shared object without state.
 */
#include "util/Clock.h"

namespace quorvel {

namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::chrono::microseconds steady() const override
    {
        // Counts from an arbitrary start, so only differences between readings mean anything.
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

} // namespace

const Clock &Clock::system()
{
    static const SystemClock clock;
    return clock;
}

} // namespace quorvel
