/*
 * Builds a status snapshot from the directory and answers the status and freeze calls with it.
 * Both handlers run their work through calls_.unary, and the freeze handler passes its checks
 * before changeFreeze touches the state. changeFreeze takes a snapshot on each side of the switch,
 * so the audit entry holds both states as JSON, and it records the entry and the event together.
 */
#include "services/SystemService.h"

#include "model/Rules.h"
#include "rpc/Checks.h"

namespace quorvel::devserver {

v1::SystemStatus systemStatus(Directory &directory)
{
    v1::SystemStatus status;
    status.set_version(rules::serverVersion);
    const auto &freeze = directory.freeze;
    status.set_frozen(freeze.on);
    // After a lift the directory still holds who lifted it and when, but the status leaves these
    // fields unset unless the service is frozen.
    if (freeze.on) {
        *status.mutable_frozen_at() = toTimestamp(freeze.at);
        status.set_frozen_by(freeze.by);
        status.set_frozen_reason(freeze.reason);
    }
    status.set_active_identity_admins(static_cast<int>(directory.activeAdmins().size()));
    status.set_registry_hash(directory.registry().hash());
    status.set_last_event_seq(directory.events().lastSeq());
    return status;
}

v1::SystemStatus changeFreeze(Directory &directory, const Actor &actor, bool on, const std::string &reason)
{
    // Must be taken before the assignment below, or the audit entry would show the same state
    // twice.
    const v1::SystemStatus before = systemStatus(directory);
    // Lifting clears the stored reason; the audit entry still carries the one given.
    directory.freeze = {on, directory.now(), actor.username, on ? reason : std::string()};
    v1::AuditEntry entry;
    entry.set_action(on ? "system.freeze" : "system.unfreeze");
    entry.set_object_type("system");
    entry.set_before_json(recordJson(before));
    entry.set_after_json(recordJson(systemStatus(directory)));
    entry.set_reason(reason);
    v1::IdentityEvent event;
    event.set_kind(on ? v1::IDENTITY_EVENT_KIND_SERVICE_FROZEN : v1::IDENTITY_EVENT_KIND_SERVICE_UNFROZEN);
    directory.record(actor, std::move(entry), {std::move(event)});
    // Read again after record, so that the answer reflects the directory once the event was handed
    // over.
    return systemStatus(directory);
}

SystemService::SystemService(Calls &calls) : calls_(calls)
{
}

grpc::ServerUnaryReactor *SystemService::GetSystemStatus(grpc::CallbackServerContext *context,
                                                         const v1::GetSystemStatusRequest *,
                                                         v1::SystemStatus *response)
{
    return calls_.unary(context, "/veltrin.identity.v1.SystemService/GetSystemStatus", Access::Full,
                        [=, this](Caller &) {
                            *response = systemStatus(calls_.directory());
                            return grpc::Status::OK;
                        });
}

grpc::ServerUnaryReactor *SystemService::Freeze(grpc::CallbackServerContext *context,
                                                const v1::FreezeRequest *request, v1::SystemStatus *response)
{
    return calls_.unary(
        context, "/veltrin.identity.v1.SystemService/Freeze", Access::Full, [=, this](Caller &caller) {
            auto &directory = calls_.directory();
            // The order decides which error the caller sees: role, then reason, then state. A
            // refused call changes nothing.
            if (auto s = requireAdmin(caller, "freeze the service"); !s.ok())
                return s;
            if (auto s = requireReason(request->reason()); !s.ok())
                return s;
            auto &freeze = directory.freeze;
            // A second freeze is refused, so it can't overwrite who froze the service, when and
            // why.
            if (freeze.on)
                return failure(grpc::StatusCode::FAILED_PRECONDITION,
                               "The service is already frozen, since " + formatUtc(freeze.at) + " by " +
                                   freeze.by + ".");
            *response = changeFreeze(directory, caller.actor(), true, trim(request->reason()));
            return grpc::Status::OK;
        });
}

} // namespace quorvel::devserver
