// The audit trail a seeded directory starts with.
#pragma once

#include "model/Directory.h"

namespace quorvel::devserver {

// What the seeded people, grants and requests imply happened, oldest first:
// creations, grants, requests and decisions, state changes and sign-ins.
void seedAuditHistory(Directory &directory);
// `count` varied entries spread over the past year, for volume.
void seedBulkAudit(Directory &directory, int count);

} // namespace quorvel::devserver
