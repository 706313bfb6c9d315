/*
 * Takes an update from its download address to a running helper that will swap the bundles. Data
 * passes along as paths: download returns the zip, unpack turns that into a bundle in the staging
 * folder, check compares the bundle with the announced release, and handOff gives it to the helper
 * script. The caller keeps this order, since each step works on what the one before left on disk
 * under m_dir. External tools go through run, whose exit code and output the steps turn into an
 * UpdateException where a failure matters.
 */
#include "update/Installer.h"

#include "update/HelperScript.h"
#include "update/Sha256.h"
#include "update/UpdateException.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>

#include <qcoro/qcoroprocess.h>

#include <sys/stat.h>

namespace quorvel::update {

// Shortens a tool's output to one line for an error message. Trimming comes before the search, so
// leading blank lines do not give an empty result: "\nerror: x\nmore" becomes "error: x". Empty
// output stays empty.
QString firstLine(const QByteArray &output)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = QString(decoder(output)).trimmed();
    const qsizetype lineBreak = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return lineBreak < 0 ? text : text.left(lineBreak).trimmed();
}

Installer::Installer(AppIdentity identity, QString dir, QNetworkAccessManager &network, Options options)
    : m_identity(std::move(identity)), m_dir(std::move(dir)), m_network(network),
      m_options(std::move(options))
{
}

QString Installer::stagingDir() const
{
    return m_dir + QStringLiteral("/staging");
}

QString Installer::previousDir() const
{
    return m_dir + QStringLiteral("/previous");
}

// The build number is part of the name, so zips of different builds do not overwrite each other.
QString Installer::zipPathFor(qint64 build) const
{
    return m_dir + u'/' + m_identity.id + u'-' + QString::number(build) + QStringLiteral(".zip");
}

std::chrono::milliseconds Installer::deadlineFor(qint64 size) const
{
    // Divides before multiplying, which keeps large sizes from overflowing and rounds down to
    // whole seconds: 1,000,000 bytes at 300,000 a second give 3, so 3000 ms. A size below the rate
    // gives 0, and the shortest deadline then applies. The lower bound of 1 prevents a division by
    // zero.
    const std::chrono::milliseconds atSlowestRate(
        size / std::max<qint64>(1, m_options.slowestBytesPerSecond) * 1000);
    return std::max(m_options.shortestDeadline, atSlowestRate);
}

// Writes to a ".part" file and renames it only after size and checksum match, so a file under the
// returned name has passed both. The arguments are taken by value because the coroutine outlives
// the call that starts it.
QCoro::Task<QString> Installer::download(Release release, Progress onProgress)
{
    const QUrl url(release.zipUrl, QUrl::StrictMode);
    requireSecureUrl(url);
    if (!QDir().mkpath(m_dir))
        throw UpdateException(QStringLiteral("Cannot create the update folder %1.").arg(m_dir));
    const QString target = zipPathFor(release.build);
    const QString partial = target + QStringLiteral(".part");
    // Clears what an interrupted attempt left; NewOnly below refuses to open a file that still
    // exists.
    QFile::remove(partial);

    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw UpdateException(QStringLiteral("Cannot write %1 (%2).").arg(partial, file.errorString()));
    Sha256 sha256;
    qint64 count = 0;
    const qint64 total = release.zipSize;
    try {
        // The callback holds references to locals of this coroutine, which stay alive because the
        // transfer is awaited before they go out of scope.
        auto get =
            httpGet(m_network, url, m_options.tls.value_or(Trust(QSslConfiguration::defaultConfiguration())),
                    m_options.timeouts, deadlineFor(total), QStringLiteral("update server"),
                    [&](const QByteArray &chunk) {
                        count += chunk.size();
                        // Tested before the write, so the file never grows past the announced
                        // size: with a total of 100, chunks of 60 and 50 stop at 110 with only 60
                        // bytes written.
                        if (count > total)
                            throw UpdateException(
                                QStringLiteral("The download is larger than announced; it was stopped."));
                        if (file.write(chunk) != chunk.size())
                            throw UpdateException(
                                QStringLiteral("Cannot write %1 (%2).").arg(partial, file.errorString()));
                        sha256.add(chunk);
                        onProgress(count, total);
                    });
        co_await std::move(get);
    } catch (...) {
        // The partial file stays on disk here; the next download of the same build removes it.
        file.close();
        throw;
    }
    // Closing flushes buffered bytes, so a full disk may show up only now; hence the error is read
    // after the close.
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw UpdateException(QStringLiteral("Cannot write %1 (%2).").arg(partial, file.errorString()));
    // httpGet treats a connection closed in the middle of the body as its end, so a short body is
    // caught here and not there.
    if (count != total)
        throw UpdateException(
            QStringLiteral("The download is incomplete (%1 of %2 bytes).").arg(count).arg(total));
    // Compared as text, so the announced checksum must be spelled exactly as hex() spells it,
    // letter case included.
    if (sha256.hex() != release.zipSha256) {
        QFile::remove(partial);
        throw UpdateException(QStringLiteral("The download does not match its checksum; it was discarded."));
    }
    // QFile::rename does not replace an existing file, so an older zip of this build has to go
    // first.
    QFile::remove(target);
    if (!QFile::rename(partial, target))
        throw UpdateException(QStringLiteral("Cannot move the download to %1.").arg(target));
    co_return target;
}

// Runs a tool without a shell, so arguments need no quoting. An exit code of -1 stands for a tool
// that did not start, crashed or ran past ten minutes; callers need only compare with 0. Failures
// are returned, not thrown.
QCoro::Task<Installer::ToolResult> Installer::run(QString program, QStringList arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    auto started = qCoro(process).start();
    if (!co_await std::move(started))
        co_return ToolResult{.exitCode = -1, .out = {}, .err = process.errorString().toUtf8()};
    auto finished = qCoro(process).waitForFinished(std::chrono::minutes(10));
    const bool ended = co_await std::move(finished);
    if (!ended) {
        process.kill();
        // Gives the killed process up to a second to end before the QProcess object is destroyed.
        process.waitForFinished(1000);
        co_return ToolResult{.exitCode = -1, .out = {}, .err = QByteArrayLiteral("did not finish in time")};
    }
    ToolResult result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    co_return result;
}

QCoro::Task<QString> Installer::unpack(QString zipFile)
{
    // Made anew and private to the user for each install, so that nobody else can change
    // the bundle between its check and the swap; a link planted in its place is removed,
    // never followed.
    const QString staging = stagingDir();
    // The link test comes first so that the recursive removal is not applied to the folder a link
    // points to.
    if (QFileInfo(staging).isSymLink())
        QFile::remove(staging);
    else
        QDir(staging).removeRecursively();
    // Plain mkdir fails if the name exists again by now, and sets the private mode at creation,
    // leaving no moment with wider access.
    if (!QDir().mkpath(m_dir) || ::mkdir(QFile::encodeName(staging).constData(), 0700) != 0)
        throw UpdateException(QStringLiteral("Cannot create the update folder %1.").arg(staging));

    auto unzip = run(m_options.tools.ditto, {QStringLiteral("-x"), QStringLiteral("-k"), zipFile, staging});
    const ToolResult unzipped = co_await std::move(unzip);
    if (unzipped.exitCode != 0)
        throw UpdateException(QStringLiteral("The update could not be unpacked: ") + firstLine(unzipped.err));

    const QStringList apps =
        QDir(staging).entryList({QStringLiteral("*.app")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    QStringList bundles;
    for (const QString &name : apps)
        if (!QFileInfo(staging + u'/' + name).isSymLink())
            bundles << name;
    // The second comparison refuses links: one real bundle beside a linked one gives 1 against 2.
    // Past this point bundles.first() is valid.
    if (bundles.size() != 1 || bundles.size() != apps.size())
        throw UpdateException(QStringLiteral("The update does not contain exactly one app."));
    const QString bundle = staging + u'/' + bundles.first();

    auto quarantine =
        run(m_options.tools.xattr, {QStringLiteral("-dr"), QStringLiteral("com.apple.quarantine"), bundle});
    // The result is dropped on purpose of flow: a failing xattr does not stop the install, and the
    // helper strips the attribute again from its own copy.
    co_await std::move(quarantine);
    co_return bundle;
}

// Has plutil print the bare value to standard output, where trimming removes the line end. A
// missing key and an unreadable plist both give a non-zero exit and so the same message.
QCoro::Task<QString> Installer::plistValue(QString plist, QString key)
{
    auto read = run(m_options.tools.plutil, {QStringLiteral("-extract"), key, QStringLiteral("raw"),
                                             QStringLiteral("-o"), QStringLiteral("-"), plist});
    const ToolResult result = co_await std::move(read);
    if (result.exitCode != 0)
        throw UpdateException(QStringLiteral("The update has no %1.").arg(key));
    co_return QString::fromUtf8(result.out).trimmed();
}

QCoro::Task<void> Installer::check(QString appBundle, AppEntry entry, Release release)
{
    const QString plist = appBundle + QStringLiteral("/Contents/Info.plist");
    auto readIdentifier = plistValue(plist, QStringLiteral("CFBundleIdentifier"));
    const QString identifier = co_await std::move(readIdentifier);
    // The bundle must match both the running app's identity and the entry, so an entry for another
    // app is refused even if the bundle agrees with it.
    if (identifier != m_identity.bundleId || identifier != entry.bundleId)
        throw UpdateException(QStringLiteral("The update is for another app (%1), not %2.")
                                  .arg(identifier, m_identity.bundleId));

    auto readVersion = plistValue(plist, QStringLiteral("CFBundleVersion"));
    const QString version = co_await std::move(readVersion);
    // Compared as text, not as numbers: for build 42 only "42" passes, not "042" or "42.0".
    if (version != QString::number(release.build))
        throw UpdateException(QStringLiteral("The update is build %1, not the announced build %2.")
                                  .arg(version)
                                  .arg(release.build));

    auto verify = run(m_options.tools.codesign, {QStringLiteral("--verify"), QStringLiteral("--deep"),
                                                 QStringLiteral("--strict"), appBundle});
    const ToolResult verified = co_await std::move(verify);
    if (verified.exitCode != 0)
        throw UpdateException(QStringLiteral("The update failed its signature check: ") +
                              firstLine(verified.err));
}

// Returns once the helper has started, not when the swap is done. The helper waits for processId
// to end, so the app must quit soon afterwards; how the swap went is written only to helper.log.
QCoro::Task<void> Installer::handOff(QString currentAppPath, QString newBundle, qint64 processId)
{
    if (!QDir().mkpath(m_dir))
        throw UpdateException(QStringLiteral("Cannot create the update folder %1.").arg(m_dir));
    const QString scriptPath = m_dir + QStringLiteral("/helper.sh");
    // With the old script gone, NewOnly creates a fresh file and does not write through whatever
    // bore that name.
    QFile::remove(scriptPath);
    QFile script(scriptPath);
    const QByteArray text = helperScript(m_options.tools, m_options.helperProbes);
    if (!script.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        script.write(text) != text.size() || !script.flush())
        throw UpdateException(QStringLiteral("Cannot write %1 (%2).").arg(scriptPath, script.errorString()));
    script.close();
    auto chmod = run(m_options.tools.chmod, {QStringLiteral("700"), scriptPath});
    const ToolResult changed = co_await std::move(chmod);
    if (changed.exitCode != 0)
        throw UpdateException(QStringLiteral("Cannot prepare the update helper: ") + firstLine(changed.err));

    QProcess helper;
    helper.setProgram(m_options.tools.sh);
    // The order must match the positional arguments $1 to $6 that the script reads.
    helper.setArguments({scriptPath, QString::number(processId), currentAppPath, newBundle, previousDir(),
                         m_options.tools.open, m_dir + QStringLiteral("/helper.log")});
    helper.setWorkingDirectory(QStringLiteral("/"));
    helper.setStandardInputFile(QProcess::nullDevice());
    helper.setStandardOutputFile(QProcess::nullDevice());
    helper.setStandardErrorFile(QProcess::nullDevice());
    // A detached process outlives both this object and the app, which the swap depends on.
    if (!helper.startDetached())
        throw UpdateException(QStringLiteral("The update helper could not be started."));
}

} // namespace quorvel::update
