// Starts a program under the X display of $DISPLAY and reports, as
// "<milliseconds> <kilobytes>", the time from start until its window (found by
// title) is mapped and drawn, and its resident memory two seconds after that.
// Drawn: the window holds at least 1000 pixels of the given colour (#RRGGBB),
// or, with "any", more than one colour.
#include "tests/e2e/app/X11Probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <set>

using quorvel::test::X11Probe;

namespace {

long residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression rss(QStringLiteral("VmRSS:\\s*(\\d+) kB"));
    const auto match = rss.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

bool drawn(const std::vector<std::uint32_t> &pixels, const QString &colour)
{
    if (pixels.empty())
        return false;
    if (colour == QLatin1String("any"))
        return std::any_of(pixels.begin(), pixels.end(), [&](auto p) { return p != pixels.front(); });
    const std::uint32_t wanted = colour.mid(1).toUInt(nullptr, 16);
    return std::count(pixels.begin(), pixels.end(), wanted) >= 1000;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() < 4) {
        err << "usage: start_probe TITLE COLOUR|any PROGRAM [ARGS...]\n";
        return 2;
    }
    auto x = X11Probe::connect(qEnvironmentVariable("DISPLAY").toStdString());
    if (!x) {
        err << "no X display\n";
        return 2;
    }
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    program.start(args[3], args.mid(4));
    if (!program.waitForStarted(10000))
        return 1;
    const std::string title = args[1].toStdString();
    qint64 shownAt = -1;
    while (clock.elapsed() < 30000) {
        if (auto window = x->find(title); window && window->viewable && drawn(x->pixels(*window), args[2])) {
            shownAt = clock.elapsed();
            break;
        }
        QThread::msleep(5);
    }
    long kb = -1;
    if (shownAt >= 0) {
        QThread::sleep(2);
        kb = residentKb(program.processId());
    }
    program.terminate();
    program.waitForFinished(5000);
    if (shownAt < 0) {
        err << "the window was not drawn within 30 s\n";
        return 1;
    }
    QTextStream(stdout) << shownAt << ' ' << kb << '\n';
    return 0;
}
