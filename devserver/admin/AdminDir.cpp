/*
 * Chooses the admin folder and checks that it belongs to the current user alone.
 */
#include "admin/AdminDir.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::devserver {

QString defaultAdminDir()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + "/quorvel-devserver";
    return QString("/tmp/quorvel-devserver-%1").arg(getuid());
}

QString adminSocketPath(const QString &adminDir)
{
    return QDir(adminDir).filePath("admin.sock");
}

QString preparePrivateDir(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // An existing path is no error yet; the checks below judge it.
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QString("Cannot create the admin folder %1.").arg(path);
    struct stat info {};
    // lstat does not follow links, so a symbolic link is refused even if it points to a folder.
    if (lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return QString("The admin folder %1 is not a folder.").arg(path);
    // 077 covers the group and other bits: mode 0750 leaves 050 and is refused.
    if (info.st_uid != getuid() || (info.st_mode & 077) != 0)
        return QString("The admin folder %1 must belong to you and be closed to others (mode 0700).")
            .arg(path);
    return {};
}

} // namespace quorvel::devserver
