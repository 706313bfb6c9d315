// Admin commands about people and the server: status, credentials, totp,
// set-password, end-sessions, code-reuse.
#pragma once

#include "admin/AdminCommands.h"
#include "model/Directory.h"

namespace quorvel::devserver {

struct ServerFacts {
    QString address;
    QString seed;
};

void addIdentityCommands(AdminCommands &commands, Directory &directory, ServerFacts facts);

} // namespace quorvel::devserver
