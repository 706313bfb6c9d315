#pragma once

// Every benchmark states each figure it measures as one tab-separated line,
// "figure  name  value  budget  verdict", next to its own prose; bench/run.sh
// gathers those lines from all benchmarks into one table.
//
// A benchmark that runs at more than one size (bench/support/at-scale.sh) reads its
// directory from seed() and names its figures with the size in QUORVEL_BENCH_SCALE.

#include <QString>
#include <QTextStream>
#include <QtGlobal>

namespace quorvel::bench {

// The development server's seed: QUORVEL_BENCH_SEED, else `usual`.
inline QString seed(const QString &usual = QStringLiteral("large:10000"))
{
    const QString chosen = qEnvironmentVariable("QUORVEL_BENCH_SEED");
    return chosen.isEmpty() ? usual : chosen;
}

inline bool figure(const QString &name, const QString &value, const QString &budget, bool ok)
{
    QTextStream out(stdout);
    const QString scale = qEnvironmentVariable("QUORVEL_BENCH_SCALE");
    out << "figure\t" << name << (scale.isEmpty() ? QString() : QStringLiteral(" [") + scale + u']') << '\t'
        << value << '\t' << budget << '\t' << (ok ? "ok" : "MISSED") << Qt::endl;
    return ok;
}

inline QString ms(double value)
{
    return QString::number(value, 'f', 2) + QStringLiteral(" ms");
}

inline QString ratio(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace quorvel::bench
