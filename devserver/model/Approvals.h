// Four-eyes approval requests: asking for one, and who may decide it.
#pragma once

#include "model/Directory.h"

namespace quorvel::devserver {

// Stores a pending request by `requester` about `target`; it lapses after 72 hours.
v1::ApprovalRequest &askForApproval(Directory &directory, v1::ApprovalKind kind, const PersonRecord &target,
                                    const std::string &requester, std::string reason);

// Sets eligibleApprovers and excludedApprovers from the directory as it is now:
// every active identity-admin may decide, except the requester, the person the
// request is about, whoever created either of them and whoever either created.
void fillApprovers(Directory &directory, v1::ApprovalRequest &request);

} // namespace quorvel::devserver
