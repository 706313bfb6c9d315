// The server's command line.
#pragma once

#include "seed/Seed.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel::devserver {

struct ServerOptions {
    QString listen = "127.0.0.1:9500";
    QString pkiDir;
    SeedChoice seed;
    QString adminDir;
    int heartbeatSeconds = 15;
};

// Returns the options, or nullopt after printing why on stderr.
std::optional<ServerOptions> parseServerOptions(const QStringList &arguments);
bool isLoopback(const QString &hostPort);

} // namespace quorvel::devserver
