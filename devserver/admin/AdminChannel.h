// The server side of the admin channel: a Unix socket in a private folder.
// One request per connection: a JSON array [command, args...] on one line;
// the reply is {"ok": bool, "text": string} on one line.
#pragma once

#include "admin/AdminCommands.h"

#include <QLocalServer>
#include <QObject>

namespace quorvel::devserver {

class AdminChannel : public QObject {
    Q_OBJECT

public:
    explicit AdminChannel(const AdminCommands &commands, QObject *parent = nullptr);
    ~AdminChannel() override;

    // Returns "" or a sentence saying why it cannot listen.
    QString listen(const QString &adminDir);

private:
    void serve(QLocalSocket *socket);

    const AdminCommands &commands_;
    QLocalServer server_;
    QString socketPath_;
};

} // namespace quorvel::devserver
