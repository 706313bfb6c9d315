#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace quorvel::bench {

// The middle value; the mean of the middle two for an even count.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Nearest rank: the smallest value with at least p of all at or below it.
inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(p * double(values.size())) - 1;
    return values[std::size_t(std::clamp(rank, 0.0, double(values.size() - 1)))];
}

// Runs the event loop until `done` holds, checked every millisecond, or the time is up.
// (QTest's waits sleep 10 ms between turns, which would be measured too.)
inline bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

} // namespace quorvel::bench
