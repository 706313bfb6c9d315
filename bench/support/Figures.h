#pragma once

// Every benchmark states each figure it measures as one tab-separated line,
// "figure  name  value  budget  verdict", next to its own prose; bench/run.sh
// gathers those lines from all benchmarks into one table.

#include <QString>
#include <QTextStream>

namespace quorvel::bench {

inline bool figure(const QString &name, const QString &value, const QString &budget, bool ok)
{
    QTextStream out(stdout);
    out << "figure\t" << name << '\t' << value << '\t' << budget << '\t' << (ok ? "ok" : "MISSED")
        << Qt::endl;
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
