// quorvel-devadmin: the development identity server's admin tool.
// Usage: quorvel-devadmin [--admin-dir DIR] COMMAND [ARGS...]
#include "admin/AdminDir.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include <cstdio>

using namespace quorvel::devserver;

namespace {

// Lets main() print a reason and leave in one return. The exit code is 1 when the server refused
// the command, 2 for wrong usage and 3 when no server or no usable answer was found.
int refuse(const QString &sentence, int code)
{
    std::fprintf(stderr, "%s\n", qPrintable(sentence));
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString adminDir = defaultAdminDir();
    // Taken only in first place; after the command name the same words go to the server as
    // arguments.
    if (args.size() >= 2 && args.first() == "--admin-dir") {
        adminDir = args[1];
        args = args.mid(2);
    }
    if (args.isEmpty())
        return refuse(
            "Usage: quorvel-devadmin [--admin-dir DIR] COMMAND [ARGS...]; the command \"help\" lists "
            "the commands.",
            2);

    QLocalSocket socket;
    socket.connectToServer(adminSocketPath(adminDir));
    if (!socket.waitForConnected(5000))
        return refuse(
            QString("Cannot reach the development identity server through %1: is it running with this "
                    "admin folder?")
                .arg(adminDir),
            3);
    // The server waits for the newline. Compact JSON escapes line breaks inside strings, so the
    // request stays on one line.
    socket.write(QJsonDocument(QJsonArray::fromStringList(args)).toJson(QJsonDocument::Compact) + '\n');
    QByteArray reply;
    // The reply may come in pieces. Each wait lasts up to 10 seconds.
    while (!reply.contains('\n') && socket.waitForReadyRead(10000))
        reply += socket.readAll();
    // A missing, cut or malformed reply parses to an empty object.
    const QJsonObject result = QJsonDocument::fromJson(reply).object();
    if (result.isEmpty())
        return refuse("The development identity server did not answer the command.", 3);
    const QString text = result.value("text").toString();
    if (!result.value("ok").toBool())
        return refuse(text, 1);
    std::printf("%s\n", qPrintable(text));
    return 0;
}
