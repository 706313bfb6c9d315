/*
 * Creates approval requests and works out which active admins may decide them. askForApproval()
 * stores the request first and then calls fillApprovers(), which uses exclusion() to sort the
 * admins into eligible and excluded. fillApprovers() can be called again later to bring both lists
 * up to date.
 */
#include "model/Approvals.h"

#include "model/Rules.h"

namespace quorvel::devserver {

namespace {

// Why `admin` may not decide a request by `requester` about `target`, or "".
std::string exclusion(const PersonRecord &admin, const std::string &requester, const PersonRecord &target,
                      const PersonRecord *requesterRecord)
{
    // The first reason that applies is the one reported: for an admin who asked for the change and
    // also created the target, the text mentions just the asking.
    const std::string &name = admin.username();
    if (name == requester)
        return name + " asked for this change.";
    if (name == target.username())
        return "The change is about " + name + ".";
    if (target.person.created_by() == name)
        return name + " created " + target.username() + ".";
    if (admin.person.created_by() == target.username())
        return name + " was created by " + target.username() + ".";
    // Skipped when the requester has no record in the directory; the check after it needs just the
    // name.
    if (requesterRecord && requesterRecord->person.created_by() == name)
        return name + " created " + requester + ", who asked for this change.";
    if (admin.person.created_by() == requester)
        return name + " was created by " + requester + ", who asked for this change.";
    return {};
}

} // namespace

v1::ApprovalRequest &askForApproval(Directory &directory, v1::ApprovalKind kind, const PersonRecord &target,
                                    const std::string &requester, std::string reason)
{
    const TimePoint t = directory.now();
    v1::ApprovalRequest request;
    request.set_kind(kind);
    request.set_state(v1::APPROVAL_STATE_PENDING);
    request.set_target_username(target.username());
    request.set_requested_by(requester);
    *request.mutable_requested_at() = toTimestamp(t);
    request.set_reason(std::move(reason));
    *request.mutable_expires_at() = toTimestamp(t + rules::approvalLifetime);
    // The request gets its id on being stored. The lists are then filled in the stored copy, which
    // is also what the caller receives.
    auto &stored = directory.addRequest(std::move(request));
    fillApprovers(directory, stored);
    return stored;
}

void fillApprovers(Directory &directory, v1::ApprovalRequest &request)
{
    // Cleared first, so a repeated call does not add names twice. If the target is not found, both
    // lists stay empty and nobody is eligible.
    request.clear_eligible_approvers();
    request.clear_excluded_approvers();
    const PersonRecord *target = directory.person(request.target_username());
    if (!target)
        return;
    const PersonRecord *requesterRecord = directory.person(request.requested_by());
    for (const PersonRecord *admin : directory.activeAdmins()) {
        std::string why = exclusion(*admin, request.requested_by(), *target, requesterRecord);
        if (why.empty()) {
            request.add_eligible_approvers(admin->username());
        } else {
            auto *excluded = request.add_excluded_approvers();
            excluded->set_username(admin->username());
            excluded->set_why(std::move(why));
        }
    }
}

} // namespace quorvel::devserver
