// Admin commands that steer how the server answers, for tests and demos:
// update-signals, fault, delay, drop-watch, restart-epoch.
#pragma once

#include "admin/AdminCommands.h"
#include "rpc/Calls.h"
#include "rpc/Faults.h"
#include "rpc/UpdateSignals.h"
#include "services/WatchHub.h"

#include <QMultiMap>

namespace quorvel::devserver {

struct ServerControls {
    Directory &directory;
    Calls &calls;
    WatchHub &hub;
    UpdateSignals &updates;
    Faults &faults;
};

void addControlCommands(AdminCommands &commands, ServerControls controls);

// "--name value" options after the leading arguments; a repeated option keeps
// every value. Returns "" or a sentence saying what is wrong.
QString parseOptions(const QStringList &args, const QStringList &known, QMultiMap<QString, QString> &options);

} // namespace quorvel::devserver
