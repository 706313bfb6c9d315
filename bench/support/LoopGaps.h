#pragma once

// The longest time between two turns of the event loop while it runs, seen
// by a 1 ms timer (a 0 ms timer would keep the UI thread spinning and slow
// down what it measures). On a shared machine a wall-clock gap may be time the
// thread waited for a core; the UI thread's own CPU time between two turns is
// the time it was really kept busy.

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace quorvel::bench {

inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

class LoopGaps {
public:
    LoopGaps()
    {
        m_timer.setObjectName(QStringLiteral("loop-gaps")); // where a stretch of work ends
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double cpu = threadCpuMs();
            m_longestWall = std::max(m_longestWall, double(m_sinceLast.nsecsElapsed()) / 1e6);
            m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
            m_sinceLast.restart();
            m_lastCpu = cpu;
        });
    }
    void start()
    {
        m_sinceLast.start();
        m_lastCpu = threadCpuMs();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    bool running() const { return m_timer.isActive(); }
    double longestWallMs() const { return m_longestWall; }
    double longestCpuMs() const { return m_longestCpu; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    double m_lastCpu = 0;
    double m_longestWall = 0;
    double m_longestCpu = 0;
};

} // namespace quorvel::bench
