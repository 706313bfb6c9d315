/*
 * Checks whether a person may be given a role, and makes, ends and re-times grants. checkGrantSpec
 * and requireActiveHolder only answer; makeGrant, endGrant and setGrantExpiry change the grant
 * without repeating those checks, so callers run them first. Each of the three changes also writes
 * an audit entry and an event through directory.record, which keeps the trail in step with the
 * grants.
 */
#include "services/GrantRules.h"

#include "rpc/Checks.h"

namespace quorvel::devserver {

namespace {

// Only the requested operator needs trimming, because makeGrant trims before it stores. A request
// for " op-nordic " therefore matches a held "op-nordic".
bool sameGrant(const v1::Grant &held, const v1::GrantSpec &spec)
{
    return held.app_id() == spec.app_id() && held.role() == spec.role() &&
           held.operator_id() == trim(spec.operator_id());
}

} // namespace

std::string grantWords(const std::string &role, const std::string &appId, const std::string &operatorId)
{
    std::string words = role + " in " + appId;
    if (!operatorId.empty())
        words += " for " + operatorId;
    return words;
}

// Kept apart from checkGrantSpec because CreatePerson runs that one on a temporary record that has
// no state set yet.
grpc::Status requireActiveHolder(const PersonRecord &holder)
{
    if (holder.person.state() == v1::PERSON_STATE_ACTIVE)
        return grpc::Status::OK;
    return failure(grpc::StatusCode::FAILED_PRECONDITION,
                   holder.username() + " is not active: only active people receive roles.");
}

grpc::Status checkGrantSpec(Directory &directory, const PersonRecord &holder, const v1::GrantSpec &spec,
                            const std::vector<v1::GrantSpec> &alongside)
{
    const auto &registry = directory.registry();
    const v1::App *app = registry.app(spec.app_id());
    if (!app)
        return failure(grpc::StatusCode::INVALID_ARGUMENT,
                       "There is no application \"" + spec.app_id() + "\".");
    // Looked up after the application, so app is not null in this message or in those further
    // down.
    const v1::AppRole *role = registry.role(spec.app_id(), spec.role());
    if (!role)
        return failure(grpc::StatusCode::INVALID_ARGUMENT,
                       app->display_name() + " has no role \"" + spec.role() + "\".");
    const std::string operatorId = trim(spec.operator_id());
    if (role->operator_scoped() && operatorId.empty())
        return failure(grpc::StatusCode::INVALID_ARGUMENT,
                       role->display_name() + " in " + app->display_name() +
                           " is held for one operator: name the operator.");
    if (!role->operator_scoped() && !operatorId.empty())
        return failure(grpc::StatusCode::INVALID_ARGUMENT,
                       role->display_name() + " in " + app->display_name() +
                           " is not held per operator: leave the operator empty.");
    // An expiry equal to the present moment counts as past: at 12:00:00 an end of 12:00:00 is
    // refused and 12:00:01 passes. An unset expiry skips the test.
    if (isSet(spec.expires_at()) && fromTimestamp(spec.expires_at()) <= directory.now())
        return failure(grpc::StatusCode::INVALID_ARGUMENT,
                       "The expiry lies in the past: choose a later one.");
    if (auto s = requireReason(spec.reason()); !s.ok())
        return s;

    // The same role for another operator is not a duplicate, so one person can hold an
    // operator-scoped role several times.
    const auto held = directory.activeGrantsOf(holder);
    for (const v1::Grant *grant : held)
        if (sameGrant(*grant, spec))
            return failure(grpc::StatusCode::ALREADY_EXISTS,
                           holder.username() + " already holds " +
                               grantWords(spec.role(), spec.app_id(), operatorId) + ".");
    auto clash = [&](const std::string &other) {
        return failure(grpc::StatusCode::FAILED_PRECONDITION,
                       spec.role() + " cannot be held together with " + other + " in " + app->display_name() +
                           ", and " + holder.username() + " would have both.");
    };
    // Operators are not compared here: two incompatible roles in one application clash even when
    // they are held for different operators. Roles in different applications are not tested
    // against each other.
    for (const v1::Grant *grant : held)
        if (grant->app_id() == spec.app_id() &&
            registry.incompatible(spec.app_id(), spec.role(), grant->role()))
            return clash(grant->role());
    // The spec itself is told apart from its neighbours by address, so it must be a reference into
    // alongside, as in CreatePerson. A copy of an element would be reported as asked for twice.
    for (const auto &other : alongside)
        if (&other != &spec && other.app_id() == spec.app_id() && other.role() == spec.role() &&
            trim(other.operator_id()) == operatorId)
            return failure(grpc::StatusCode::INVALID_ARGUMENT,
                           grantWords(spec.role(), spec.app_id(), operatorId) + " is asked for twice.");
    // A separate pass, so a repeated role is answered as a duplicate before clashes are looked
    // for. If A and B are incompatible and both asked for, checking A already finds B.
    for (const auto &other : alongside)
        if (&other != &spec && other.app_id() == spec.app_id() &&
            registry.incompatible(spec.app_id(), spec.role(), other.role()))
            return clash(other.role());
    return grpc::Status::OK;
}

v1::Grant &makeGrant(Directory &directory, const PersonRecord &holder, const v1::GrantSpec &spec,
                     const Actor &actor, const std::string &grantedBy, const v1::ApprovalRequest *approval)
{
    v1::Grant grant;
    grant.set_person_id(holder.person.id());
    grant.set_username(holder.username());
    grant.set_app_id(spec.app_id());
    grant.set_role(spec.role());
    grant.set_operator_id(trim(spec.operator_id()));
    grant.set_granted_by(grantedBy);
    *grant.mutable_granted_at() = toTimestamp(directory.now());
    if (isSet(spec.expires_at()))
        *grant.mutable_expires_at() = spec.expires_at();
    grant.set_reason(trim(spec.reason()));
    // For an approved request the actor is the one who approved, while grantedBy is passed
    // separately. Without an approval both fields stay unset.
    if (approval) {
        grant.set_approved_by(actor.username);
        grant.set_request_id(approval->id());
    }
    // The local grant is moved away here, so the audit entry, the event and the result all use the
    // reference that addGrant returns.
    v1::Grant &made = directory.addGrant(std::move(grant));
    directory.record(actor, grantAudit("grant.add", {}, made, made.reason()),
                     {grantEvent(v1::IDENTITY_EVENT_KIND_GRANT_ADDED, made)});
    return made;
}

// The grant is marked as ended, not removed. Nothing here tests for an earlier end, and a second
// call would overwrite who ended it and when; RevokeGrant rules that out through findGrant.
void endGrant(Directory &directory, v1::Grant &grant, const Actor &actor, const std::string &reason)
{
    // A full copy, taken before the first change, because the audit entry needs both states.
    const v1::Grant before = grant;
    *grant.mutable_ended_at() = toTimestamp(directory.now());
    grant.set_ended_by(actor.username);
    grant.set_end_reason(trim(reason));
    directory.record(actor, grantAudit("grant.revoke", before, grant, grant.end_reason()),
                     {grantEvent(v1::IDENTITY_EVENT_KIND_GRANT_REVOKED, grant)});
}

void setGrantExpiry(Directory &directory, v1::Grant &grant, const google::protobuf::Timestamp &expiresAt,
                    const Actor &actor, const std::string &reason, const std::string &requestId)
{
    const v1::Grant before = grant;
    if (isSet(expiresAt))
        *grant.mutable_expires_at() = expiresAt;
    else
        grant.clear_expires_at();
    auto entry = grantAudit("grant.set-expiry", before, grant, trim(reason));
    // Links the entry to the approval request behind the change; the id is empty when the change
    // was made directly.
    entry.set_request_id(requestId);
    directory.record(actor, std::move(entry), {grantEvent(v1::IDENTITY_EVENT_KIND_GRANT_CHANGED, grant)});
}

} // namespace quorvel::devserver
