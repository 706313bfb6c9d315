// What a grant must satisfy, and making and ending grants.
#pragma once

#include "rpc/Calls.h"

#include <string>
#include <vector>

namespace quorvel::devserver {

// The checks a grant passes before it is made or asked for; the first that
// fails answers: an unknown application or role, a missing or needless
// operator, an expiry in the past, a missing reason (3); a role already held
// (6); a role that cannot be held together with one held or asked for
// alongside (9).
grpc::Status checkGrantSpec(Directory &directory, const PersonRecord &holder, const v1::GrantSpec &spec,
                            const std::vector<v1::GrantSpec> &alongside = {});
// Only active people receive roles (9).
grpc::Status requireActiveHolder(const PersonRecord &holder);
// "identity-admin in quorvel" or "activation-agent in activation for op-nordic".
std::string grantWords(const std::string &role, const std::string &appId, const std::string &operatorId);

// Makes the grant and records it with `actor`; `approval` is the request it
// comes from, if any.
v1::Grant &makeGrant(Directory &directory, const PersonRecord &holder, const v1::GrantSpec &spec,
                     const Actor &actor, const std::string &grantedBy,
                     const v1::ApprovalRequest *approval = nullptr);
// Ends an active grant and records it.
void endGrant(Directory &directory, v1::Grant &grant, const Actor &actor, const std::string &reason);
// Sets or removes (`expiresAt` unset) the expiry and records it.
void setGrantExpiry(Directory &directory, v1::Grant &grant, const google::protobuf::Timestamp &expiresAt,
                    const Actor &actor, const std::string &reason, const std::string &requestId = {});

} // namespace quorvel::devserver
