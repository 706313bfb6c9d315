/*
 * Fills the table of tool paths, with fixed system locations on macOS and, on other platforms, the
 * folder compiled in as QUORVEL_STANDINS_DIR.
 */
#include "update/ToolPaths.h"

namespace quorvel::update {

// chmod and sh remain the real ones from /bin; the rest are joined to `folder` as it stands, so
// "/x" gives "/x/ditto" and an absolute result needs an absolute folder.
ToolPaths ToolPaths::standIns(const QString &folder)
{
    return {.ditto = folder + QStringLiteral("/ditto"),
            .xattr = folder + QStringLiteral("/xattr"),
            .plutil = folder + QStringLiteral("/plutil"),
            .codesign = folder + QStringLiteral("/codesign"),
            .chmod = QStringLiteral("/bin/chmod"),
            .sh = QStringLiteral("/bin/sh"),
            .open = folder + QStringLiteral("/open")};
}

ToolPaths ToolPaths::platform()
{
#ifdef Q_OS_MACOS
    return {.ditto = QStringLiteral("/usr/bin/ditto"),
            .xattr = QStringLiteral("/usr/bin/xattr"),
            .plutil = QStringLiteral("/usr/bin/plutil"),
            .codesign = QStringLiteral("/usr/bin/codesign"),
            .chmod = QStringLiteral("/bin/chmod"),
            .sh = QStringLiteral("/bin/sh"),
            .open = QStringLiteral("/usr/bin/open")};
#else
    return standIns(QStringLiteral(QUORVEL_STANDINS_DIR));
#endif
}

} // namespace quorvel::update
