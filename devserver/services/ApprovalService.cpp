/*
 * Lists approval requests and closes pending ones as approved, rejected or cancelled. Each handler
 * is a lambda run through calls_.unary that returns at its first failed check. Approve carries out
 * the change before it marks the request, so a change that is refused leaves the request pending.
 * The three closing handlers end in decide, which sets the outcome and records it. Requests are
 * changed in place in the directory and copied into the response last.
 */
#include "services/ApprovalService.h"

#include "model/Approvals.h"
#include "model/Rules.h"
#include "rpc/Checks.h"
#include "services/GrantRules.h"
#include "services/PersonChanges.h"

#include <algorithm>

namespace quorvel::devserver {

namespace {

// Ends in a slash, so that method can append the bare call name.
constexpr char service[] = "/veltrin.identity.v1.ApprovalService/";

std::string method(const char *name)
{
    return std::string(service) + name;
}

std::string stateWord(v1::ApprovalState state)
{
    switch (state) {
    case v1::APPROVAL_STATE_APPROVED:
        return "approved";
    case v1::APPROVAL_STATE_REJECTED:
        return "rejected";
    case v1::APPROVAL_STATE_CANCELLED:
        return "cancelled";
    case v1::APPROVAL_STATE_EXPIRED:
        return "expired";
    // A pending request doesn't get here from findPending; this catches a state without a word of
    // its own.
    default:
        return "closed";
    }
}

// The request, still pending.
grpc::Status findPending(Directory &directory, const std::string &id, v1::ApprovalRequest *&request)
{
    auto it = directory.requests().find(id);
    if (it == directory.requests().end())
        return failure(grpc::StatusCode::NOT_FOUND, "There is no approval request \"" + id + "\".");
    // Points at the stored request, so what the handlers change is changed in the directory. It is
    // set even when the state check below fails; callers use it only after OK.
    request = &it->second;
    if (request->state() != v1::APPROVAL_STATE_PENDING)
        return failure(grpc::StatusCode::FAILED_PRECONDITION, "This request is already " +
                                                                  stateWord(request->state()) +
                                                                  ": nothing more can be decided.");
    return grpc::Status::OK;
}

bool concerns(const v1::ApprovalRequest &request, const std::string &username)
{
    return request.target_username() == username || request.requested_by() == username;
}

// Why the caller may not approve, as a status; OK when they may.
grpc::Status eligibility(Directory &directory, const Caller &caller, v1::ApprovalRequest &request)
{
    // Filled anew at the moment of approval, because the lists may date from an earlier listing.
    // This writes to the stored request.
    fillApprovers(directory, request);
    const std::string &me = caller.person->username();
    const auto &eligible = request.eligible_approvers();
    if (std::find(eligible.begin(), eligible.end(), me) != eligible.end())
        return grpc::Status::OK;
    // The eligible list alone decides. From here on the code only picks the most telling sentence:
    // the caller's own request first, then a stated reason for exclusion, then the general one.
    if (request.requested_by() == me)
        return failure(grpc::StatusCode::PERMISSION_DENIED,
                       "You asked for this change: a different identity-admin has to approve it.");
    for (const auto &excluded : request.excluded_approvers())
        if (excluded.username() == me)
            return failure(grpc::StatusCode::PERMISSION_DENIED, "You cannot approve this: " + excluded.why());
    return failure(grpc::StatusCode::PERMISSION_DENIED, "You are not among the people who can approve this.");
}

// Carries out what the request asked for, acting as the approver.
grpc::Status applyApproved(Directory &directory, v1::ApprovalRequest &request, const Actor &approver)
{
    // Time may have passed since the request was made, so its conditions are tested again here.
    // Each case does its tests before calling the function that makes the change.
    PersonRecord *target = nullptr;
    if (auto s = findPerson(directory, request.target_username(), target); !s.ok())
        return s;
    switch (request.kind()) {
    case v1::APPROVAL_KIND_GRANT_ROLE: {
        if (auto s = requireActiveHolder(*target); !s.ok())
            return s;
        if (auto s = checkGrantSpec(directory, *target, request.grant()); !s.ok())
            return s;
        const v1::Grant &grant =
            makeGrant(directory, *target, request.grant(), approver, request.requested_by(), &request);
        // Kept on the request so that the answer Approve copies out names the new grant.
        request.set_result_grant_id(grant.id());
        return grpc::Status::OK;
    }
    case v1::APPROVAL_KIND_ENABLE_PERSON:
        if (target->person.state() == v1::PERSON_STATE_ACTIVE)
            return failure(grpc::StatusCode::FAILED_PRECONDITION, target->username() + " is already active.");
        enablePerson(directory, *target, approver, request.reason(), request.id());
        return grpc::Status::OK;
    case v1::APPROVAL_KIND_RESET_SECOND_FACTOR:
        // Either the person has left or the factor is already gone, for example through another
        // reset since the request.
        if (target->person.state() == v1::PERSON_STATE_OFFBOARDED || !target->person.second_factor_enrolled())
            return failure(grpc::StatusCode::FAILED_PRECONDITION,
                           target->username() + " has no second factor to reset any more.");
        resetSecondFactor(directory, *target, approver, request.reason(), request.id());
        return grpc::Status::OK;
    case v1::APPROVAL_KIND_EXTEND_GRANT: {
        v1::Grant *grant = directory.grant(request.grant_id());
        // The grant may have ended while the request waited; an ended grant is not revived by a
        // late approval.
        if (!grant || isSet(grant->ended_at()))
            return failure(grpc::StatusCode::FAILED_PRECONDITION,
                           "The grant to extend has ended: nothing can be extended.");
        // For an extension only the expiry of the request's grant spec is read; which grant it
        // applies to comes from grant_id.
        setGrantExpiry(directory, *grant, request.grant().expires_at(), approver, request.reason(),
                       request.id());
        return grpc::Status::OK;
    }
    default:
        return failure(grpc::StatusCode::FAILED_PRECONDITION,
                       "This request asks for nothing that can be done.");
    }
}

// Doesn't check the current state itself: callers must have passed findPending first, or a closed
// request would be decided twice.
void decide(Directory &directory, v1::ApprovalRequest &request, v1::ApprovalState state, const Actor &actor,
            const std::string &note, const char *action)
{
    // Copied before the first change, so that the audit entry has both the old and the new state.
    const v1::ApprovalRequest before = request;
    request.set_state(state);
    request.set_decided_by(actor.username);
    *request.mutable_decided_at() = toTimestamp(directory.now());
    request.set_decision_reason(trim(note));
    // Who could approve matters only while a request is pending. Clearing comes before the
    // recording, so the audit's new state and the event carry no leftover lists.
    request.clear_eligible_approvers();
    request.clear_excluded_approvers();
    directory.record(actor, requestAudit(action, before, request, request.decision_reason()),
                     {requestEvent(request)});
}

// Newest first; ties by id, newest first too.
bool newerFirst(const v1::ApprovalRequest *a, const v1::ApprovalRequest *b)
{
    // The id settles equal times, so requests made at the same moment keep their order from one
    // call to the next, which the page tokens depend on.
    const TimePoint ta = fromTimestamp(a->requested_at());
    const TimePoint tb = fromTimestamp(b->requested_at());
    return ta != tb ? ta > tb : a->id() > b->id();
}

} // namespace

ApprovalService::ApprovalService(Calls &calls) : calls_(calls)
{
}

grpc::ServerUnaryReactor *
ApprovalService::ListApprovalRequests(grpc::CallbackServerContext *context,
                                      const v1::ListApprovalRequestsRequest *request,
                                      v1::ListApprovalRequestsResponse *response)
{
    // Callers who cannot read the directory are let in too; the loop narrows the list for them
    // instead of refusing the call.
    return calls_.unary(context, method("ListApprovalRequests"), Access::Full, [=, this](Caller &caller) {
        auto &directory = calls_.directory();
        const std::string &me = caller.person->username();
        const auto &states = request->states();
        // Pointers into the directory's map: only the requests on the chosen page are copied.
        std::vector<v1::ApprovalRequest *> listed;
        for (auto &[id, r] : directory.requests()) {
            // No states given means no filter by state.
            if (!states.empty() && std::find(states.begin(), states.end(), r.state()) == states.end())
                continue;
            // People without a reader role see what they asked for or what is about them.
            if (!caller.canRead && !concerns(r, me))
                continue;
            // Must come before the awaiting_me test, which reads the eligible list. Closed
            // requests are skipped, as decide has emptied theirs.
            if (r.state() == v1::APPROVAL_STATE_PENDING)
                fillApprovers(directory, r);
            // Keeps a request only if it is pending and the caller is among those who can approve
            // it.
            if (request->awaiting_me() &&
                (r.state() != v1::APPROVAL_STATE_PENDING ||
                 std::find(r.eligible_approvers().begin(), r.eligible_approvers().end(), me) ==
                     r.eligible_approvers().end()))
                continue;
            listed.push_back(&r);
        }
        std::sort(listed.begin(), listed.end(), newerFirst);

        auto first = listed.begin();
        // The token is the id of the last request on the previous page. It is looked up in the
        // filtered list, so it works only with filters that still let that request through.
        if (!request->page_token().empty()) {
            first = std::find_if(listed.begin(), listed.end(), [&](const v1::ApprovalRequest *r) {
                return r->id() == request->page_token();
            });
            if (first == listed.end())
                return failure(grpc::StatusCode::INVALID_ARGUMENT, "The page token is not valid.");
            // Steps past the request already sent, so it doesn't appear on two pages.
            ++first;
        }
        // Zero or a negative size means the largest page, and larger wishes are cut to it.
        const int size = request->page_size() <= 0 ? rules::maxRequestsPage
                                                   : std::min(request->page_size(), rules::maxRequestsPage);
        // Compares what is left with the size first, since first + size could run past the end.
        // With 7 left and a size of 5, five are sent with a token; with exactly 5 left, last is
        // the end and no token follows.
        const auto last = listed.end() - first > size ? first + size : listed.end();
        for (auto it = first; it != last; ++it)
            *response->add_requests() = **it;
        if (last != listed.end())
            response->set_next_page_token((*(last - 1))->id());
        return grpc::Status::OK;
    });
}

grpc::ServerUnaryReactor *ApprovalService::Approve(grpc::CallbackServerContext *context,
                                                   const v1::ApproveRequest *request,
                                                   v1::ApprovalRequest *response)
{
    return calls_.unary(context, method("Approve"), Access::Full, [=, this](Caller &caller) {
        auto &directory = calls_.directory();
        if (auto s = requireAdmin(caller, "approve requests"); !s.ok())
            return s;
        v1::ApprovalRequest *pending = nullptr;
        if (auto s = findPending(directory, request->id(), pending); !s.ok())
            return s;
        // Only Approve asks this: Reject and Cancel close the request without changing the person
        // it is about.
        if (auto s = refuseWhileFrozen(directory); !s.ok())
            return s;
        if (auto s = eligibility(directory, caller, *pending); !s.ok())
            return s;
        const Actor approver = caller.actor();
        // Comes before decide: if the change is refused, the caller gets that status and no
        // approval is recorded.
        if (auto s = applyApproved(directory, *pending, approver); !s.ok())
            return s;
        decide(directory, *pending, v1::APPROVAL_STATE_APPROVED, approver, request->note(),
               "approval.approve");
        *response = *pending;
        return grpc::Status::OK;
    });
}

grpc::ServerUnaryReactor *ApprovalService::Reject(grpc::CallbackServerContext *context,
                                                  const v1::RejectRequest *request,
                                                  v1::ApprovalRequest *response)
{
    return calls_.unary(context, method("Reject"), Access::Full, [=, this](Caller &caller) {
        auto &directory = calls_.directory();
        // Being an admin is enough here. Eligibility is not consulted, so someone who may not
        // approve a request can still reject it.
        if (auto s = requireAdmin(caller, "reject requests"); !s.ok())
            return s;
        v1::ApprovalRequest *pending = nullptr;
        if (auto s = findPending(directory, request->id(), pending); !s.ok())
            return s;
        // A rejection needs a reason, while the notes of Approve and Cancel are not checked.
        if (auto s = requireReason(request->reason()); !s.ok())
            return s;
        decide(directory, *pending, v1::APPROVAL_STATE_REJECTED, caller.actor(), request->reason(),
               "approval.reject");
        *response = *pending;
        return grpc::Status::OK;
    });
}

grpc::ServerUnaryReactor *ApprovalService::Cancel(grpc::CallbackServerContext *context,
                                                  const v1::CancelRequest *request,
                                                  v1::ApprovalRequest *response)
{
    return calls_.unary(context, method("Cancel"), Access::Full, [=, this](Caller &caller) {
        auto &directory = calls_.directory();
        v1::ApprovalRequest *pending = nullptr;
        if (auto s = findPending(directory, request->id(), pending); !s.ok())
            return s;
        // There is no admin check: what counts is having made the request, whatever roles the
        // caller holds now.
        if (pending->requested_by() != caller.person->username())
            return failure(grpc::StatusCode::PERMISSION_DENIED,
                           "Only " + pending->requested_by() +
                               ", who asked for it, can cancel this request.");
        decide(directory, *pending, v1::APPROVAL_STATE_CANCELLED, caller.actor(), request->note(),
               "approval.cancel");
        *response = *pending;
        return grpc::Status::OK;
    });
}

} // namespace quorvel::devserver
