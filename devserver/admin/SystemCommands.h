// Admin commands that change the directory as only the server's operator
// can: unfreeze, expire-approvals, emit-events.
#pragma once

#include "admin/AdminCommands.h"
#include "model/Directory.h"

namespace quorvel::devserver {

void addSystemCommands(AdminCommands &commands, Directory &directory);

} // namespace quorvel::devserver
