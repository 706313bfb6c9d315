/*
 * Finds the updater's folder, the bundle an executable belongs to, and whether that bundle can be
 * replaced where it stands. The last answer comes from the path first and then from a real write
 * beside the bundle.
 */
#include "update/InstallLocation.h"

#include "util/AppIdentity.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace quorvel::update {

QString updateDirFor(const QString &bundleId)
{
    return qEnvironmentVariable("HOME") + QStringLiteral("/Library/Application Support/") + bundleId +
           QStringLiteral("/update");
}

std::optional<QString> appPathFromExecutable(const QString &executablePath)
{
    const QStringList parts = executablePath.split(u'/');
    // Searching from the end picks the innermost bundle when one app is nested in another.
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        if (!parts[i].endsWith(QStringLiteral(".app")))
            continue;
        // For /Applications/X.app/Contents/MacOS/x, i is 2 of 6 parts, so 3 follow and the result
        // is /Applications/X.app.
        if (parts.size() - i - 1 >= 2 && parts[i + 1] == QStringLiteral("Contents"))
            return parts.first(i + 1).join(u'/');
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> installLocationProblem(const std::optional<QString> &appPath, qint64 processId)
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
    // The swap renames the bundle within its parent folder, so that folder must be writable.
    const QString probe =
        QFileInfo(*appPath).path() + QStringLiteral("/.veltrin-update-probe-") + QString::number(processId);
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return moveFirst;
    // Flushing brings out a failed write here, while it can still be reported.
    const bool written = file.write("x") == 1 && file.flush();
    file.close();
    if (!file.remove() || !written)
        return moveFirst;
    return std::nullopt;
}

} // namespace quorvel::update
