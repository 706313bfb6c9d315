// quorvel-devserver: the development identity server.
#include "IdentityServer.h"
#include "Log.h"
#include "ServerOptions.h"
#include "admin/AdminChannel.h"
#include "admin/ControlCommands.h"
#include "admin/IdentityCommands.h"
#include "admin/SystemCommands.h"
#include "seed/Seed.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace quorvel::devserver;

namespace {

// Index 0 is the end the event loop reads, index 1 the end the signal handler writes. It is global
// because the handler receives nothing but the signal number.
int signalPipe[2] = {-1, -1};

// Does no more than write one byte: write() may be called from a signal handler, while Qt
// functions such as quit() may not.
void onSignal(int)
{
    const char byte = 1;
    (void)!write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop, so that shutdown runs normally.
void quitOnSignals(QCoreApplication &app)
{
    // Without the socket pair no handlers are installed, and both signals keep their default
    // effect of ending the process at once.
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool readFile(const QString &path, std::string &out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    out = file.readAll().toStdString();
    // An empty file counts as unreadable, so the server does not start with a blank certificate or
    // key.
    return !out.empty();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName("quorvel-devserver");
    const auto options = parseServerOptions(app.arguments());
    if (!options)
        return 2;

    ServerIdentity identity;
    const QDir pki(options->pkiDir);
    if (!readFile(pki.filePath("server.crt"), identity.certificatePem) ||
        !readFile(pki.filePath("server.key"), identity.privateKeyPem)) {
        std::fprintf(stderr,
                     "Cannot read server.crt and server.key in %s; make them with tools/make-dev-certs.sh.\n",
                     qPrintable(options->pkiDir));
        return 1;
    }

    Directory directory;
    {
        // The directory is guarded by its mutex; the block releases it before the server starts.
        std::scoped_lock lock(directory.mutex());
        seedDirectory(directory, options->seed);
    }
    CallHooks hooks;
    UpdateSignals updates;
    Faults faults;
    // The hooks hold references, so updates and faults are declared before the server and outlive
    // it.
    hooks.add([&updates](CallInfo &call) { return updates.admit(call); });
    hooks.add([&faults](CallInfo &call) { return faults.admit(call); });
    IdentityServer server(directory, hooks, {std::chrono::seconds(options->heartbeatSeconds)});
    const int port = server.start(options->listen.toStdString(), identity);
    if (port == 0) {
        std::fprintf(stderr, "Cannot listen on %s: the address is taken or not this machine's.\n",
                     qPrintable(options->listen));
        return 1;
    }
    // Keeps the host and puts in the port that start() returned: "localhost:0" becomes, say,
    // "localhost:50123".
    const QString address =
        options->listen.left(options->listen.lastIndexOf(':')) + ':' + QString::number(port);

    AdminCommands commands;
    addIdentityCommands(commands, directory, {address, QString::fromStdString(options->seed.text)});
    addSystemCommands(commands, directory);
    addControlCommands(commands, {directory, server.calls(), server.watchHub(), updates, faults});
    AdminChannel admin(commands);
    if (const QString problem = admin.listen(options->adminDir); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    quitOnSignals(app);
    // Grants, requests and sessions end on time, also when no call comes in.
    QTimer sweep;
    // Fires about once a second while app.exec() runs. expireDue() changes shared records, so the
    // lock is taken first.
    QObject::connect(&sweep, &QTimer::timeout, [&directory] {
        std::scoped_lock lock(directory.mutex());
        directory.expireDue();
    });
    sweep.start(1000);

    logLine("development identity server, not for production use; seed " + options->seed.text);
    if (isLoopback(options->listen))
        logLine("listening on loopback only: " + address.toStdString());
    else
        logLine("WARNING: listening on " + address.toStdString() + ", reachable from other machines");
    logLine("admin channel: " + QDir(options->adminDir).absolutePath().toStdString());
    std::printf("listening on %s\n", qPrintable(address));
    // Output to a pipe is buffered; without the flush, a program waiting for this line might not
    // see it.
    std::fflush(stdout);

    const int rc = app.exec();
    logLine("stopping");
    // Reached once the event loop has ended, so the server shuts down while the directory and the
    // hooks still exist.
    server.shutdown();
    return rc;
}
