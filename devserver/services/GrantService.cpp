/*
 * Answers calls that read applications and the access matrix, and calls that give, end or re-date
 * grants. Each method hands calls_.unary a lambda that runs its checks in a fixed order and
 * returns the first failure, so a refused call leaves the directory's grants as they were. Changes
 * then take one of two paths: giving a privileged role, or lengthening its grant, stores a request
 * for approval, while the rest takes effect at once through the grant rules. The matrix is the
 * exception in shape: it is gathered in the lambda but written in a later step.
 */
#include "services/GrantService.h"

#include "rpc/Checks.h"
#include "services/AccessMatrix.h"
#include "services/ApprovalFlow.h"
#include "services/GrantRules.h"
#include "services/Views.h"

#include <grpcpp/support/proto_buffer_reader.h>

namespace quorvel::devserver {

namespace {

// Ends in a slash because method() only appends the call's name: "ListApps" gives
// "/veltrin.identity.v1.GrantService/ListApps".
constexpr char service[] = "/veltrin.identity.v1.GrantService/";
constexpr char changeRoles[] = "change roles";

std::string method(const char *name)
{
    return std::string(service) + name;
}

// Use `grant` only when this returns OK: it is null for an unknown id, but points at the ended
// grant when that is the reason for refusing.
grpc::Status findGrant(Directory &directory, const std::string &id, v1::Grant *&grant)
{
    grant = directory.grant(id);
    if (!grant)
        return failure(grpc::StatusCode::NOT_FOUND, "There is no grant \"" + id + "\".");
    if (isSet(grant->ended_at()))
        return failure(grpc::StatusCode::FAILED_PRECONDITION,
                       "This grant already ended on " + formatUtc(fromTimestamp(grant->ended_at())) + ".");
    return grpc::Status::OK;
}

// The checks every change to a grant shares, in the order they answer:
// role (7), the grant (5, or 9 once ended), the reason (3).
grpc::Status grantChange(Directory &directory, const Caller &caller, const std::string &grantId,
                         const std::string &reason, v1::Grant *&grant)
{
    // The role comes first so that a caller who may not change roles does not learn whether a
    // grant id exists or has ended.
    if (auto s = requireAdmin(caller, changeRoles); !s.ok())
        return s;
    if (auto s = findGrant(directory, grantId, grant); !s.ok())
        return s;
    return requireReason(reason);
}

// An absent expiry is no end at all.
TimePoint endOf(const google::protobuf::Timestamp &expiresAt)
{
    // With "no end" as the latest possible time, plain comparison works: removing an expiry counts
    // as lengthening, adding one as shortening, and absent against absent as equal.
    return isSet(expiresAt) ? fromTimestamp(expiresAt) : TimePoint::max();
}

} // namespace

GrantService::GrantService(Calls &calls) : calls_(calls)
{
}

grpc::ServerUnaryReactor *GrantService::ListApps(grpc::CallbackServerContext *context,
                                                 const v1::ListAppsRequest *, v1::ListAppsResponse *response)
{
    // No role is asked for here, unlike in the other calls of this service.
    return calls_.unary(context, method("ListApps"), Access::Full, [=, this](Caller &) {
        const auto &registry = calls_.directory().registry();
        for (const auto &app : registry.apps())
            *response->add_apps() = app;
        response->set_registry_hash(registry.hash());
        return grpc::Status::OK;
    });
}

grpc::ServerUnaryReactor *GrantService::GetAccessMatrix(grpc::CallbackServerContext *context,
                                                        const grpc::ByteBuffer *request,
                                                        grpc::ByteBuffer *response)
{
    // Request and response are raw bytes, so the lambda parses the request itself and the answer
    // can be written without first building a response message.
    return calls_.unary(context, method("GetAccessMatrix"), Access::Full, [=, this](Caller &caller) {
        if (auto s = requireReader(caller); !s.ok())
            return s;
        v1::GetAccessMatrixRequest asked;
        grpc::ByteBuffer bytes(*request); // shares the slices; reading consumes them
        if (!grpc::GenericDeserialize<grpc::ProtoBufferReader, v1::GetAccessMatrixRequest>(&bytes, &asked)
                 .ok())
            return failure(grpc::StatusCode::INVALID_ARGUMENT, "The request could not be read.");
        // Shared because the step in afterUnlock runs after this lambda has returned and needs the
        // snapshot to be alive still.
        auto snapshot = std::make_shared<AccessMatrixSnapshot>();
        if (auto s = takeAccessMatrix(calls_.directory(), asked, *snapshot); !s.ok())
            return s;
        // Written once the lock is released: most of the answer's time.
        caller.afterUnlock = [snapshot, response] {
            // On the heap because the slice below points into this string's bytes; the string must
            // not change once the slice is made.
            auto *owned = new std::string;
            writeAccessMatrix(*snapshot, *owned);
            // Handed over, not copied: the slice frees the answer when gRPC is done with it.
            grpc::Slice slice(
                owned->data(), owned->size(), [](void *text) { delete static_cast<std::string *>(text); },
                owned);
            *response = grpc::ByteBuffer(&slice, 1);
            return grpc::Status::OK;
        };
        // At this point `response` is still empty; afterUnlock fills it and returns a status of
        // its own.
        return grpc::Status::OK;
    });
}

grpc::ServerUnaryReactor *GrantService::GrantRole(grpc::CallbackServerContext *context,
                                                  const v1::GrantRoleRequest *request,
                                                  v1::GrantResponse *response)
{
    return calls_.unary(context, method("GrantRole"), Access::Full, [=, this](Caller &caller) {
        auto &directory = calls_.directory();
        if (auto s = requireAdmin(caller, changeRoles); !s.ok())
            return s;
        // Checked before the privileged case splits off, so a freeze stops requests for approval
        // as well as grants made at once.
        if (auto s = refuseWhileFrozen(directory); !s.ok())
            return s;
        PersonRecord *holder = nullptr;
        if (auto s = findPerson(directory, request->username(), holder); !s.ok())
            return s;
        const v1::GrantSpec &spec = request->grant();
        if (auto s = checkGrantSpec(directory, *holder, spec); !s.ok())
            return s;
        if (auto s = requireActiveHolder(*holder); !s.ok())
            return s;
        // The response carries either the grant or the approval request, and which one is set
        // tells the client whether the role is already held.
        if (!directory.registry().isPrivileged(spec.app_id(), spec.role())) {
            *response->mutable_grant() =
                makeGrant(directory, *holder, spec, caller.actor(), caller.person->username());
            return grpc::Status::OK;
        }
        // Trimmed before comparing because requests are stored with the trimmed operator below:
        // "op-nordic " must match a pending "op-nordic".
        const std::string operatorId = trim(spec.operator_id());
        if (auto s = refuseIfAsked(
                directory, *holder,
                [&](const v1::ApprovalRequest &r) {
                    // Expiry and reason are left out, so asking again with another end date is
                    // still a duplicate; the same role for another operator is not.
                    return r.kind() == v1::APPROVAL_KIND_GRANT_ROLE && r.grant().app_id() == spec.app_id() &&
                           r.grant().role() == spec.role() && r.grant().operator_id() == operatorId;
                },
                "A request to give " + holder->username() + " " +
                    grantWords(spec.role(), spec.app_id(), operatorId) + " is already waiting for approval.");
            !s.ok())
            return s;
        v1::GrantSpec asked = spec;
        asked.set_operator_id(operatorId);
        asked.set_reason(trim(spec.reason()));
        *response->mutable_approval_request() =
            requestApproval(directory, caller, v1::APPROVAL_KIND_GRANT_ROLE, *holder, spec.reason(), &asked);
        return grpc::Status::OK;
    });
}

grpc::ServerUnaryReactor *GrantService::RevokeGrant(grpc::CallbackServerContext *context,
                                                    const v1::RevokeGrantRequest *request,
                                                    v1::Grant *response)
{
    // Neither a freeze nor a privileged role holds this up: taking access away needs no second
    // person.
    return calls_.unary(context, method("RevokeGrant"), Access::Full, [=, this](Caller &caller) {
        auto &directory = calls_.directory();
        v1::Grant *grant = nullptr;
        if (auto s = grantChange(directory, caller, request->grant_id(), request->reason(), grant); !s.ok())
            return s;
        // Ended in place first, then copied, so the response shows the grant as it stands
        // afterwards.
        endGrant(directory, *grant, caller.actor(), request->reason());
        *response = *grant;
        return grpc::Status::OK;
    });
}

grpc::ServerUnaryReactor *GrantService::SetGrantExpiry(grpc::CallbackServerContext *context,
                                                       const v1::SetGrantExpiryRequest *request,
                                                       v1::GrantResponse *response)
{
    return calls_.unary(context, method("SetGrantExpiry"), Access::Full, [=, this](Caller &caller) {
        auto &directory = calls_.directory();
        v1::Grant *grant = nullptr;
        if (auto s = grantChange(directory, caller, request->grant_id(), request->reason(), grant); !s.ok())
            return s;
        const auto &expiresAt = request->expires_at();
        // An expiry equal to the present moment is refused too; an unset one passes, since it asks
        // for no end.
        if (isSet(expiresAt) && fromTimestamp(expiresAt) <= directory.now())
            return failure(grpc::StatusCode::INVALID_ARGUMENT,
                           "The expiry lies in the past: choose a later one.");
        const TimePoint current = endOf(grant->expires_at());
        const TimePoint wanted = endOf(expiresAt);
        // Nothing changes, so nothing is recorded or asked for, and the call succeeds even during
        // a freeze.
        if (wanted == current) {
            *response->mutable_grant() = *grant;
            return grpc::Status::OK;
        }
        // Shortening, or setting an end where there was none, only takes access away.
        const bool lengthens = wanted > current;
        // During a freeze, moving an end from June to March still goes through, while March to
        // June, or March to no end, is refused.
        if (lengthens && directory.freeze.on)
            return refuseWhileFrozen(directory);
        // Shortening is applied at once even for a privileged role; only lengthening one goes on
        // to approval.
        if (!lengthens || !directory.registry().isPrivileged(grant->app_id(), grant->role())) {
            setGrantExpiry(directory, *grant, expiresAt, caller.actor(), request->reason());
            *response->mutable_grant() = *grant;
            return grpc::Status::OK;
        }
        // Only the approval path needs the holder, because a request is stored about a person.
        PersonRecord *holder = directory.personById(grant->person_id());
        if (!holder)
            return failure(grpc::StatusCode::NOT_FOUND, "The holder of this grant is gone.");
        const std::string grantId = grant->id();
        if (auto s = refuseIfAsked(
                directory, *holder,
                [&](const v1::ApprovalRequest &r) {
                    // One pending extension blocks another for the same grant, whatever expiry
                    // each asks for.
                    return r.kind() == v1::APPROVAL_KIND_EXTEND_GRANT && r.grant_id() == grantId;
                },
                "A request to extend this grant is already waiting for approval.");
            !s.ok())
            return s;
        // Application, role and operator are copied from the grant itself; only the expiry and the
        // reason come from the caller.
        v1::GrantSpec extension;
        extension.set_app_id(grant->app_id());
        extension.set_role(grant->role());
        extension.set_operator_id(grant->operator_id());
        // Left unset when the caller wants no end, so the request keeps the difference between
        // removing the expiry and moving it.
        if (isSet(expiresAt))
            *extension.mutable_expires_at() = expiresAt;
        extension.set_reason(trim(request->reason()));
        *response->mutable_approval_request() =
            requestApproval(directory, caller, v1::APPROVAL_KIND_EXTEND_GRANT, *holder, request->reason(),
                            &extension, grantId);
        return grpc::Status::OK;
    });
}

} // namespace quorvel::devserver
