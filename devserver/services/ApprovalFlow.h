// Asking for a second person's approval instead of changing at once.
#pragma once

#include "rpc/Calls.h"

#include <functional>
#include <string>

namespace quorvel::devserver {

// Stores a pending request by the caller about `target` and records it.
// `grant` is the grant asked for (or the new expiry); `grantId` the grant an
// extension is about.
const v1::ApprovalRequest &requestApproval(Directory &directory, const Caller &caller, v1::ApprovalKind kind,
                                           const PersonRecord &target, const std::string &reason,
                                           const v1::GrantSpec *grant = nullptr,
                                           const std::string &grantId = {});

// 6 with `sentence` when a pending request about `target` is `same` as the one to ask for.
grpc::Status refuseIfAsked(Directory &directory, const PersonRecord &target,
                           const std::function<bool(const v1::ApprovalRequest &)> &same,
                           const std::string &sentence);

} // namespace quorvel::devserver
