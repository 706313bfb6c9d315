/*
 * Takes a gRPC call from its arrival to its final status. Calls::unary either answers at once or
 * parks the call in waits_ first; both ways lead to run, which asks the interceptors, then takes
 * the directory's mutex for expiry, authentication, the handler and the audit of a refusal. A
 * Caller filled along the way carries the session, person and roles to the handler, and brings
 * back any work to do once the lock is released. Helpers at the top read client metadata and sort
 * procedures by name.
 */
#include "rpc/Calls.h"

#include "Log.h"
#include "model/Rules.h"
#include "rpc/Checks.h"

namespace quorvel::devserver {

namespace {

std::string metadataValue(const grpc::ServerContextBase &context, std::string_view key)
{
    const auto &metadata = context.client_metadata();
    auto it = metadata.find(grpc::string_ref(key.data(), key.size()));
    // string_ref is not null-terminated, so the value is copied by its length; a missing key gives
    // "".
    return it == metadata.end() ? std::string() : std::string(it->second.data(), it->second.size());
}

// Procedures that read rather than change.
bool isRead(std::string_view method)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is tested.
    const std::string_view name = method.substr(method.rfind('/') + 1);
    for (std::string_view prefix : {"List", "Get", "Watch", "Export", "WhoAmI", "Login"})
        if (name.starts_with(prefix))
            return true;
    return false;
}

// A unary call held back by the admin tool's delay.
class DelayedCall : public grpc::ServerUnaryReactor {
public:
    Waits::Wait wait;

    // gRPC calls this last, once it has finished with the reactor, so the object, with the wait
    // inside it, must be created with new.
    void OnDone() override { delete this; }
};

} // namespace

Actor Caller::actor() const
{
    return {person ? person->username() : std::string(), remoteAddress};
}

std::string peerAddress(const std::string &peer)
{
    // "ipv6:[::1]:5000" becomes "[::1]:5000", then "[::1]" once the port is cut at the last colon,
    // then "::1".
    std::string address = peer.substr(peer.find(':') + 1);
    const auto colon = address.rfind(':');
    if (colon != std::string::npos)
        address.resize(colon);
    if (address.size() > 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    return address;
}

std::string shortMethod(std::string_view method)
{
    constexpr std::string_view prefix = "/veltrin.identity.v1.";
    return std::string(method.substr(method.rfind(prefix, 0) == 0 ? prefix.size() : 0));
}

Calls::Calls(Directory &directory, CallHooks &hooks) : directory_(directory), hooks_(hooks)
{
}

grpc::ServerUnaryReactor *Calls::unary(grpc::CallbackServerContext *context, std::string_view method,
                                       Access access, Handler handler)
{
    const auto wait = delay();
    if (wait.count() <= 0) {
        // The default reactor belongs to the context, so nothing is deleted here.
        auto *reactor = context->DefaultReactor();
        reactor->Finish(run(*context, method, access, handler));
        return reactor;
    }
    auto *call = new DelayedCall;
    // The method is copied into a string because the view's text need not outlive this function.
    waits_.start(call->wait, wait,
                 [this, call, context, method = std::string(method), access, handler = std::move(handler)] {
                     // A caller that gave up meanwhile changes nothing.
                     if (context->IsCancelled())
                         call->Finish(grpc::Status::CANCELLED);
                     else
                         call->Finish(run(*context, method, access, handler));
                 });
    return call;
}

grpc::Status Calls::run(grpc::CallbackServerContext &context, std::string_view method, Access access,
                        const Handler &handler)
{
    CallInfo info{method, context};
    grpc::Status status = hooks_.admit(info);
    Caller caller;
    caller.remoteAddress = peerAddress(context.peer());
    caller.client = metadataValue(context, "user-agent").substr(0, 200);
    if (status.ok()) {
        std::scoped_lock lock(directory_.mutex());
        // Expiry comes before authentication, so a session whose time has just run out no longer
        // admits this call.
        directory_.expireDue();
        status = authenticate(context, access, caller);
        if (status.ok()) {
            status = handler(caller);
            recordRefusal(method, caller, status);
        }
    }
    // Skipped after any failure; otherwise its status replaces the handler's as the call's answer.
    if (status.ok() && caller.afterUnlock)
        status = caller.afterUnlock();
    logLine(shortMethod(method) + " by " + (caller.person ? caller.person->username() : std::string("-")) +
            ": " + std::to_string(static_cast<int>(status.error_code())));
    return status;
}

void Calls::recordRefusal(std::string_view method, const Caller &caller, const grpc::Status &status)
{
    // A refusal with frozenMessage counts whatever its status code.
    const bool refused =
        status.error_code() == grpc::StatusCode::PERMISSION_DENIED || status.error_message() == frozenMessage;
    if (!refused || isRead(method) || !caller.person)
        return;
    v1::AuditEntry entry;
    entry.set_action("access.refused");
    entry.set_object_type("procedure");
    entry.set_object_id(shortMethod(method));
    entry.set_reason(status.error_message());
    directory_.record(caller.actor(), std::move(entry));
}

grpc::Status Calls::authenticate(grpc::CallbackServerContext &context, Access access, Caller &caller)
{
    if (access == Access::Anyone)
        return grpc::Status::OK;
    const std::string header = metadataValue(context, "authorization");
    constexpr std::string_view bearer = "Bearer ";
    // The scheme must match exactly, and "Bearer " with no token after it is refused here, without
    // adding to endedSessionCalls.
    if (header.rfind(bearer, 0) != 0 || header.size() == bearer.size())
        return failure(grpc::StatusCode::UNAUTHENTICATED, "Sign in first: this call carries no session.");
    SessionRecord *session = directory_.sessionByToken(std::string_view(header).substr(bearer.size()));
    PersonRecord *person = session ? directory_.personById(session->personId) : nullptr;
    if (!session || !person || person->person.state() != v1::PERSON_STATE_ACTIVE) {
        ++directory_.endedSessionCalls;
        return failure(grpc::StatusCode::UNAUTHENTICATED, "Your session has ended. Sign in again.");
    }

    // This precedes the Access::Full check, so a restricted session is touched even when the call
    // is then refused.
    directory_.touch(*session, caller.remoteAddress);
    caller.session = session;
    caller.person = person;
    caller.restricted = person->needsFirstSteps();
    // Roles are looked up on each call, not kept in the session, so a grant given or ended counts
    // from the next call.
    caller.isAdmin = directory_.holdsRole(*person, rules::consoleApp, rules::adminRole);
    caller.canRead = caller.isAdmin || directory_.holdsRole(*person, rules::consoleApp, rules::auditorRole);
    if (access == Access::Full && caller.restricted)
        return failure(
            grpc::StatusCode::PERMISSION_DENIED,
            "Finish your first sign-in first: set your own password and enrol your second factor.");
    return grpc::Status::OK;
}

} // namespace quorvel::devserver
