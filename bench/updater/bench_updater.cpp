// The release download: a 200 MiB zip over the local HTTPS release host (a process of
// its own), fetched by the console's installer and by curl from the same host in the
// same run. States the installer's throughput against curl's, the growth of the
// console's resident memory while it downloads, and the longest stretch the UI thread
// was kept busy. Exits non-zero when a figure misses its budget.
#include "bench/support/Figures.h"
#include "bench/support/LoopGaps.h"
#include "tests/support/AwaitSync.h"
#include "update/Installer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

using namespace quorvel;

namespace {

// Kept a multiple of the 4 MiB block written in main: 50 blocks make exactly this size. Otherwise
// the file would be longer than the size given in the release and used for the throughput.
constexpr qint64 releaseSize = 200LL * 1024 * 1024;

// Resident memory of this process: the second field of statm counts resident pages, so 5000 pages
// of 4096 bytes give 20,480,000. Returns 0 when the file can't be opened.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// For example, 209,715,200 bytes in 500,000,000 ns are 200 MiB in 0.5 s, so 400. The time must not
// be zero.
double mibPerSecond(qint64 bytes, qint64 nanoseconds)
{
    return double(bytes) / (1024.0 * 1024.0) / (double(nanoseconds) / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString build = qEnvironmentVariable("QUORVEL_BUILD_DIR");
    QTemporaryDir dir;

    // The release: incompressible bytes, written once.
    QFile zip(dir.filePath(QStringLiteral("quorvel-11.zip")));
    // Exit code 2 means the benchmark could not run; 1 is kept for a missed budget.
    if (!zip.open(QIODevice::WriteOnly))
        return 2;
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < releaseSize; written += block.size()) {
        // fillRange counts 32-bit words, hence the size divided by 4; it fills the whole block,
        // which starts uninitialized.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        zip.write(block);
        // Hashed while it is written, so the file need not be read back for the release's
        // checksum.
        sha256.addData(block);
    }
    zip.close();

    QProcess host;
    host.start(build + QStringLiteral("/tools/release/veltrin-release-host"),
               {QStringLiteral("--root"), dir.path(), QStringLiteral("--cert"),
                build + QStringLiteral("/dev-pki/release-host.crt"), QStringLiteral("--key"),
                build + QStringLiteral("/dev-pki/release-host.key"), QStringLiteral("--port"),
                QStringLiteral("0")});
    // The host is started with port 0, so its first line of output is awaited to learn the port
    // and to know that it is up.
    if (!host.waitForReadyRead(10000))
        return 2;
    const auto port =
        QRegularExpression(QStringLiteral(":(\\d+)/")).match(QString::fromUtf8(host.readLine()));
    const QString url = QStringLiteral("https://127.0.0.1:%1/quorvel-11.zip").arg(port.captured(1));

    update::Installer::Options options;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the default authorities with the development one, the same file curl gets through
    // --cacert.
    tls.setCaCertificates(QSslCertificate::fromPath(build + QStringLiteral("/dev-pki/ca.crt")));
    options.tls = tls;
    QNetworkAccessManager network;
    update::Installer installer(AppIdentity::current(), dir.filePath(QStringLiteral("update")), network,
                                options);
    const update::Release release{.version = QStringLiteral("1.0.1"),
                                  .build = 11,
                                  .zipUrl = url,
                                  .zipSha256 = QString::fromLatin1(sha256.result().toHex()),
                                  .zipSize = releaseSize,
                                  .notes = {}};

    double bestCurl = 0;
    double bestConsole = 0;
    qint64 peakGrowth = 0;
    double longestBusy = 0;
    // Curl and the installer take turns, so a change in the machine's load touches both. Across
    // the rounds the best throughput is kept for each, but the worst memory growth and the worst
    // busy stretch.
    for (int round = 0; round < 3; ++round) {
        QProcess curl;
        QElapsedTimer clock;
        // Started before the process, so curl's start-up counts in its time.
        clock.start();
        curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--cacert"),
                                            build + QStringLiteral("/dev-pki/ca.crt"), QStringLiteral("-o"),
                                            dir.filePath(QStringLiteral("curl.out")), url});
        if (!curl.waitForFinished(300000) || curl.exitCode() != 0)
            return 2;
        bestCurl = std::max(bestCurl, mibPerSecond(releaseSize, clock.nsecsElapsed()));
        QFile::remove(dir.filePath(QStringLiteral("curl.out")));

        // A new baseline each round, so memory kept from earlier rounds does not count as growth
        // again.
        const qint64 before = residentBytes();
        qint64 peak = before;
        QTimer sampler;
        // Fires only while the event loop turns during the download; a peak between two samples 20
        // ms apart can go unseen.
        QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentBytes()); });
        sampler.start(20);
        // The UI thread is watched while the progress moves: from the first piece to the last.
        bench::LoopGaps gaps;
        clock.restart();
        test::awaitSync(installer.download(release,
                                           [&gaps](qint64 received, qint64 total) {
                                               // The first partial progress starts the watch and
                                               // the last piece stops it, so connecting beforehand
                                               // and any work afterwards stay out of the busy
                                               // figure. Were the first call already complete, the
                                               // watch would never start and report 0.
                                               if (received == total)
                                                   gaps.stop();
                                               else if (!gaps.running())
                                                   gaps.start();
                                           }),
                        600000);
        const qint64 elapsed = clock.nsecsElapsed();
        sampler.stop();
        // One more sample, for growth since the sampler last fired.
        peak = std::max(peak, residentBytes());
        bestConsole = std::max(bestConsole, mibPerSecond(releaseSize, elapsed));
        peakGrowth = std::max(peakGrowth, peak - before);
        longestBusy = std::max(longestBusy, gaps.longestCpuMs());
        // Removes the finished download, so the next round does not find it in place; 11 is the
        // release's build.
        QFile::remove(installer.zipPathFor(11));
        std::printf("round %d: best so far curl %.0f MiB/s, console %.0f MiB/s; UI busy at most %.2f ms\n",
                    round + 1, bestCurl, bestConsole, gaps.longestCpuMs());
    }
    host.kill();
    host.waitForFinished();

    bool ok = true;
    // Judged unrounded but printed with two decimals: 360 against 400 MiB/s is 0.90 and passes,
    // while 0.896 also prints as 0.90 and misses.
    const double share = bestConsole / bestCurl;
    // With &= the call on the right is made even after a miss, so each figure is printed; && would
    // skip the rest.
    ok &= bench::figure(
        QStringLiteral("updater: 200 MiB download throughput, console / curl"),
        bench::ratio(share) +
            QStringLiteral(" (%1 / %2 MiB/s)").arg(bestConsole, 0, 'f', 0).arg(bestCurl, 0, 'f', 0),
        QStringLiteral(">= 0.90"), share >= 0.90);
    // The budget is far below the 200 MiB of the zip, so holding the whole download in memory
    // would miss it.
    ok &= bench::figure(QStringLiteral("updater: resident memory growth during the download"),
                        QString::number(double(peakGrowth) / (1024.0 * 1024.0), 'f', 1) +
                            QStringLiteral(" MiB"),
                        QStringLiteral("<= 32 MiB"), peakGrowth <= 32LL * 1024 * 1024);
    ok &= bench::figure(QStringLiteral("updater: longest UI-thread busy stretch while downloading"),
                        bench::ms(longestBusy), QStringLiteral("<= 8 ms"), longestBusy <= 8.0);
    return ok ? 0 : 1;
}
