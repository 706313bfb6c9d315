/*
 * Answers admin commands over a local socket: a connection's request line becomes an argument
 * list, AdminCommands runs it, and the result goes back as JSON before the server hangs up.
 * Everything after listen() is driven by Qt signals, so it needs a running event loop.
 */
#include "admin/AdminChannel.h"

#include "Log.h"
#include "admin/AdminDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

namespace quorvel::devserver {

AdminChannel::AdminChannel(const AdminCommands &commands, QObject *parent)
    : QObject(parent), commands_(commands)
{
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = server_.nextPendingConnection())
            serve(socket);
    });
}

AdminChannel::~AdminChannel()
{
    // socketPath_ is set only once listen() has succeeded, so a server that failed to start does
    // not delete the socket of the one already running.
    server_.close();
    if (!socketPath_.isEmpty())
        QFile::remove(socketPath_);
}

QString AdminChannel::listen(const QString &adminDir)
{
    if (QString problem = preparePrivateDir(adminDir); !problem.isEmpty())
        return problem;
    const QString path = adminSocketPath(adminDir);
    // A server that crashed can leave its socket file behind. If nobody accepts within 500 ms, the
    // file is taken as stale and removed, since listening on an existing path would fail.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500))
        return QString("Another development identity server already uses the admin folder %1.").arg(adminDir);
    QLocalServer::removeServer(path);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path))
        return QString("Cannot open the admin channel in %1: %2").arg(adminDir, server_.errorString());
    socketPath_ = path;
    return {};
}

void AdminChannel::serve(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        // Data can arrive in pieces; wait for the newline.
        if (!socket->canReadLine())
            return;
        const QJsonDocument request = QJsonDocument::fromJson(socket->readLine());
        QStringList argv;
        for (const auto &value : request.array())
            argv << value.toString();
        // Only the command name is logged, because arguments can hold a password.
        logLine("admin: " + (argv.isEmpty() ? std::string("(nothing)") : argv.first().toStdString()));
        const AdminResult result = commands_.run(argv);
        const QJsonObject reply{{"ok", result.ok}, {"text", result.text}};
        socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
        socket->disconnectFromServer();
    });
}

} // namespace quorvel::devserver
