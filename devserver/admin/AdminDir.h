// The private folder that holds the admin channel's socket.
#pragma once

#include <QString>

namespace quorvel::devserver {

// $XDG_RUNTIME_DIR/quorvel-devserver, or /tmp/quorvel-devserver-UID.
QString defaultAdminDir();
QString adminSocketPath(const QString &adminDir);
// Creates the folder with mode 0700, or checks that an existing one belongs
// to this user and is closed to everyone else. Returns "" or a sentence.
QString preparePrivateDir(const QString &path);

} // namespace quorvel::devserver
