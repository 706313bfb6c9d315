/*
 * Turns the command line into checked server options and tells whether a listen address stays on
 * this machine. Parsing stops at the first bad value, in the order seed, heartbeat, listen
 * address, with one line on stderr and an empty result, so a caller that gets options can rely on
 * their ranges. The loopback test works on the text of the address alone and looks up no names.
 */
#include "ServerOptions.h"

#include "admin/AdminDir.h"

#include <QCommandLineParser>
#include <QHostAddress>

#include <cstdio>

namespace quorvel::devserver {

std::optional<ServerOptions> parseServerOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Development identity server: a stand-in for qel-identity, for demos and tests.");
    parser.addHelpOption();
    const QCommandLineOption listen("listen", "Address to listen on; port 0 picks a free one.", "ADDR:PORT",
                                    "127.0.0.1:9500");
    const QCommandLineOption pki("pki", "Folder with server.crt and server.key.", "DIR", QUORVEL_DEV_PKI_DIR);
    const QCommandLineOption seed(
        "seed", "Starting data: demo, empty, large:N (people) or large:N:A (and audit entries).", "SEED",
        "demo");
    const QCommandLineOption adminDir("admin-dir", "Private folder of the admin channel.", "DIR",
                                      defaultAdminDir());
    const QCommandLineOption heartbeat("heartbeat-seconds", "Seconds between heartbeats on a watch stream.",
                                       "SECONDS", "15");
    parser.addOptions({listen, pki, seed, adminDir, heartbeat});
    // Handles --help and unknown options itself by ending the process, so neither reaches the
    // checks below.
    parser.process(arguments);

    ServerOptions options;
    options.listen = parser.value(listen);
    options.pkiDir = parser.value(pki);
    options.adminDir = parser.value(adminDir);
    const auto choice = parseSeed(parser.value(seed).toStdString());
    if (!choice) {
        std::fprintf(stderr, "The seed must be demo, empty, large:N or large:N:A.\n");
        return std::nullopt;
    }
    options.seed = *choice;
    bool heartbeatOk = false;
    options.heartbeatSeconds = parser.value(heartbeat).toInt(&heartbeatOk);
    // toInt gives 0 and clears the flag for text such as "15s", so that is refused like a number
    // out of range.
    if (!heartbeatOk || options.heartbeatSeconds < 1 || options.heartbeatSeconds > 3600) {
        std::fprintf(stderr, "Give --heartbeat-seconds as a whole number from 1 to 3600.\n");
        return std::nullopt;
    }
    // The last colon separates the port, so "[::1]:9500" gives 9500. An address is required before
    // it: ":9500" has its colon at 0, leaves the port at -1 and is refused.
    const auto colon = options.listen.lastIndexOf(':');
    bool portOk = false;
    const int port = colon > 0 ? options.listen.mid(colon + 1).toInt(&portOk) : -1;
    if (!portOk || port < 0 || port > 65535) {
        std::fprintf(stderr, "Give --listen as ADDRESS:PORT, for example 127.0.0.1:9500.\n");
        return std::nullopt;
    }
    return options;
}

bool isLoopback(const QString &hostPort)
{
    // "[::1]:9500" becomes "[::1]" and, without its brackets, "::1", the form QHostAddress parses.
    // With no colon at all, left(-1) keeps the whole text.
    QString host = hostPort.left(hostPort.lastIndexOf(':'));
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    if (host == "localhost")
        return true;
    const QHostAddress address(host);
    // Any other host name parses to a null address and so counts as not loopback.
    return !address.isNull() && address.isLoopback();
}

} // namespace quorvel::devserver
