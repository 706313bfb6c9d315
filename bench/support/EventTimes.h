#pragma once

// Where the UI thread's time goes: the application times each event it delivers from the
// event loop (not those sent from inside another) in the thread's CPU time while it
// records. The events between two ticks of LoopGaps make one stretch; printed are the
// longest stretches, event by event. Set QUORVEL_BENCH_EVENTS=1 to record.

#include "bench/support/LoopGaps.h"

#include <QApplication>
#include <QEvent>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace quorvel::bench {

class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_recording || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        const double before = threadCpuMs();
        const int type = int(event->type());
        QString what = QString::fromLatin1(receiver->metaObject()->className());
        if (!receiver->objectName().isEmpty())
            what += QLatin1Char(' ') + receiver->objectName();
        if (receiver->parent())
            what +=
                QStringLiteral(" in ") + QString::fromLatin1(receiver->parent()->metaObject()->className());
        const bool tick = receiver->objectName() == QLatin1String("loop-gaps");
        // The receiver may be gone after its event (a deferred delete).
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        m_events.push_back({threadCpuMs() - before, type, what, tick});
        return result;
    }

    void record(bool on) { m_recording = on && qEnvironmentVariableIntValue("QUORVEL_BENCH_EVENTS") == 1; }

    // The longest stretches recorded, then forgets them.
    void print(const QString &title, size_t count = 3)
    {
        struct Stretch {
            double ms = 0;
            size_t first = 0;
            size_t last = 0;
        };
        std::vector<Stretch> stretches;
        for (size_t i = 0; i < m_events.size(); ++i) {
            if (stretches.empty() || m_events[i].tick)
                stretches.push_back({0, i, i});
            stretches.back().ms += m_events[i].ms;
            stretches.back().last = i;
        }
        std::sort(stretches.begin(), stretches.end(),
                  [](const Stretch &a, const Stretch &b) { return a.ms > b.ms; });
        QTextStream out(stdout);
        out << title << Qt::endl;
        for (size_t s = 0; s < std::min(count, stretches.size()); ++s) {
            out << "  stretch of " << QString::number(stretches[s].ms, 'f', 2) << " ms:" << Qt::endl;
            for (size_t i = stretches[s].first; i <= stretches[s].last; ++i)
                if (m_events[i].ms >= 0.1)
                    out << "    " << QString::number(m_events[i].ms, 'f', 2) << " ms  event "
                        << m_events[i].type << "  " << m_events[i].receiver << Qt::endl;
        }
        m_events.clear();
    }

private:
    struct Event {
        double ms;
        int type;
        QString receiver;
        bool tick;
    };
    bool m_recording = false;
    int m_depth = 0;
    std::vector<Event> m_events;
};

} // namespace quorvel::bench
