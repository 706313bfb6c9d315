#pragma once

#include "update/HttpGet.h"
#include "update/ReleaseRecords.h"
#include "update/ToolPaths.h"
#include "util/AppIdentity.h"

#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace quorvel::update {

// Replaces the running bundle with a release in four stages, each of which leaves the
// installed copy untouched when it fails (with an UpdateException): download, unpack,
// check and hand-off to the helper, which swaps the bundle after the console quit.
class Installer {
public:
    struct Options {
        ToolPaths tools = ToolPaths::platform();
        // The authorities trusted for the download (the updater hands over those it read);
        // none: Qt's defaults. Optional because any QSslConfiguration starts the TLS
        // library, which options made at start-up must not do.
        std::optional<Trust> tls;
        HttpTimeouts timeouts = {std::chrono::seconds(15), std::chrono::seconds(30),
                                 std::chrono::seconds(60)};
        // A download must keep this average rate, so that a host that drips bytes just
        // fast enough for the time-outs above cannot hold the update forever; small
        // releases get at least `shortestDeadline`.
        qint64 slowestBytesPerSecond = 64 * 1024;
        std::chrono::milliseconds shortestDeadline = std::chrono::minutes(2);
        int helperProbes = 600;
    };

    Installer(AppIdentity identity, QString dir, QNetworkAccessManager &network, Options options);

    using Progress = std::function<void(qint64 received, qint64 total)>;
    // The zip file, once its size and SHA-256 match the release.
    QCoro::Task<QString> download(Release release, Progress onProgress);
    // The one bundle the zip holds, unpacked into the staging folder.
    QCoro::Task<QString> unpack(QString zipFile);
    // The bundle's identifier, build number and signature.
    QCoro::Task<void> check(QString appBundle, AppEntry entry, Release release);
    // Writes the helper and starts it detached; the caller must then quit.
    QCoro::Task<void> handOff(QString currentAppPath, QString newBundle, qint64 processId);

    QString stagingDir() const;
    QString previousDir() const;
    QString zipPathFor(qint64 build) const;
    // How long the download of `size` bytes may take at most.
    std::chrono::milliseconds deadlineFor(qint64 size) const;

private:
    struct ToolResult {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    QCoro::Task<ToolResult> run(QString program, QStringList arguments);
    QCoro::Task<QString> plistValue(QString plist, QString key);

    AppIdentity m_identity;
    QString m_dir;
    QNetworkAccessManager &m_network;
    Options m_options;
};

// The first line of a tool's output: UTF-8 (malformed bytes replaced), trimmed, up to
// the first line break.
QString firstLine(const QByteArray &output);

} // namespace quorvel::update
