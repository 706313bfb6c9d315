/*
 * Works out where the updater keeps its files and whether the running copy sits where it can be
 * replaced. The bundle path found from the executable, or its absence, is the kind of value
 * installLocationProblem takes, along with a file name such as probeNameFor makes.
 */
#include "update/InstallLocation.h"

#include "util/AppIdentity.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

namespace quorvel::update {

QString updateDirFor(const QString &bundleId)
{
    return qEnvironmentVariable("HOME") + QStringLiteral("/Library/Application Support/") + bundleId +
           QStringLiteral("/update");
}

std::optional<QString> appPathFromExecutable(const QString &executablePath)
{
    const QStringList parts = executablePath.split(u'/');
    // Searches from the end, so the innermost ".app" decides; if its layout does not fit, an outer
    // bundle is not tried.
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        if (!parts[i].endsWith(QStringLiteral(".app")))
            continue;
        // For /Applications/X.app/Contents/MacOS/X there are six parts, the first empty, and i is
        // 2: three parts follow, and joining the first three gives /Applications/X.app. The count
        // is tested first, which keeps parts[i + 1] in range.
        if (parts.size() - i - 1 >= 2 && parts[i + 1] == QStringLiteral("Contents"))
            return parts.first(i + 1).join(u'/');
        return std::nullopt;
    }
    return std::nullopt;
}

QString probeNameFor(qint64 processId)
{
    return QStringLiteral(".veltrin-update-probe-%1-%2")
        .arg(processId)
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

std::optional<QString> installLocationProblem(const std::optional<QString> &appPath, const QString &probeName)
{
    const QString name = AppIdentity::current().name;
    if (!appPath)
        return QStringLiteral(
                   "This copy of %1 is not running from an app bundle, so it cannot update itself.")
            .arg(name);
    const QString moveFirst =
        QStringLiteral("Move %1 to Applications first, then open it from there.").arg(name);
    if (appPath->startsWith(QStringLiteral("/Volumes/")) ||
        appPath->contains(QStringLiteral("/AppTranslocation/")))
        return moveFirst;
    const QByteArray probe = QFile::encodeName(QFileInfo(*appPath).path() + u'/' + probeName);
    // O_EXCL makes an existing name an error, so the unlink below is reached only for a file
    // created here.
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return moveFirst;
    const bool written = ::write(fd, "x", 1) == 1;
    const bool closed = ::close(fd) == 0;
    // The unlink comes first in the condition so that it runs even when the write or the close
    // failed.
    if (::unlink(probe.constData()) != 0 || !written || !closed)
        return moveFirst;
    return std::nullopt;
}

} // namespace quorvel::update
