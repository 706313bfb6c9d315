#pragma once

#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>

namespace quorvel::test {

// gRPC's two pools as a desktop client has them after a call: at most four threads each
// (two, and one a pool may add while its threads are busy). Empty when they are, otherwise
// what this process runs.
inline QString grpcPoolsBeyondDesktopSize()
{
    QMap<QString, int> threads;
    for (const auto &task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly))
            ++threads[QString::fromUtf8(comm.readAll().trimmed())];
    }
    QString excess;
    for (const auto *pool : {"event_engine", "nexting_thread"}) {
        if (const int count = threads.value(QString::fromLatin1(pool)); count > 4)
            excess += QStringLiteral("%1: %2 threads. ").arg(QString::fromLatin1(pool)).arg(count);
    }
    return excess;
}

} // namespace quorvel::test
