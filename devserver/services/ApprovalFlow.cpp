/*
 * Files a change as a request for a second person to approve, and refuses one that repeats a
 * pending request. Callers pass refuseIfAsked their own test of sameness, and the first match ends
 * the search.
 */
#include "services/ApprovalFlow.h"

#include "model/Approvals.h"
#include "rpc/Checks.h"

namespace quorvel::devserver {

const v1::ApprovalRequest &requestApproval(Directory &directory, const Caller &caller, v1::ApprovalKind kind,
                                           const PersonRecord &target, const std::string &reason,
                                           const v1::GrantSpec *grant, const std::string &grantId)
{
    auto &request = askForApproval(directory, kind, target, caller.person->username(), trim(reason));
    if (grant)
        *request.mutable_grant() = *grant;
    request.set_grant_id(grantId);
    // Comes after the grant and its id are set, since the audit entry and the event are built from
    // the request as it stands. The empty value is the state before: there was none.
    directory.record(caller.actor(), requestAudit("approval.request", {}, request, request.reason()),
                     {requestEvent(request)});
    return request;
}

grpc::Status refuseIfAsked(Directory &directory, const PersonRecord &target,
                           const std::function<bool(const v1::ApprovalRequest &)> &same,
                           const std::string &sentence)
{
    for (const auto *request : directory.pendingAbout(target.username()))
        if (same(*request))
            return failure(grpc::StatusCode::ALREADY_EXISTS, sentence);
    return grpc::Status::OK;
}

} // namespace quorvel::devserver
