// Records as a caller sees them.
#pragma once

#include "rpc/Calls.h"

#include <vector>

namespace quorvel::devserver {

// The person's active roles, one entry per application, in the order of the grants.
std::vector<v1::AppRoles> appRolesOf(Directory &directory, const PersonRecord &person);
// The same from the person's active grants.
std::vector<v1::AppRoles> appRolesOf(const AppRegistry &registry, const std::vector<v1::Grant *> &grants);
// With `current` set when it is the caller's own session.
v1::Session sessionView(const SessionRecord &session, const PersonRecord &owner, const Caller *caller);

} // namespace quorvel::devserver
