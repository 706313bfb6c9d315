/*
 * Lets people see and end sign-in sessions, their own or, with enough rights, someone else's. Each
 * handler passes a lambda to calls_.unary, which supplies the caller; the lambda finds the owner
 * of the sessions, checks the caller against that owner, and only then reads or changes the
 * directory. Listing asks for reader rights, while ending asks for the owner or an admin. The two
 * ending calls finish by recording an audit entry along with the events that closing returned.
 */
#include "services/SessionService.h"

#include "rpc/Checks.h"
#include "services/Views.h"

namespace quorvel::devserver {

namespace {

// "" names the caller.
grpc::Status whose(Directory &directory, const Caller &caller, const std::string &username,
                   PersonRecord *&person)
{
    // The caller's own username takes the same path as an empty one, so neither needs a lookup. On
    // an OK status, person is set for the handler to dereference.
    if (username.empty() || username == caller.person->username()) {
        person = caller.person;
        return grpc::Status::OK;
    }
    return findPerson(directory, username, person);
}

grpc::Status refuseOthersSessions()
{
    return failure(
        grpc::StatusCode::PERMISSION_DENIED,
        "You can end only your own sessions: ending other people's needs the identity-admin role.");
}

grpc::Status requireOwnOrAdmin(const Caller &caller, const PersonRecord &owner)
{
    // Admins pass for any owner; others pass only for themselves.
    return caller.isSelf(owner) || caller.isAdmin ? grpc::Status::OK : refuseOthersSessions();
}

v1::AuditEntry sessionEntry(std::string action, const PersonRecord &owner, std::string objectId,
                            std::string reason)
{
    // The entry does not name who acted: handlers pass caller.actor() to directory.record
    // separately.
    v1::AuditEntry entry;
    entry.set_action(std::move(action));
    entry.set_target_username(owner.username());
    entry.set_object_type("session");
    entry.set_object_id(std::move(objectId));
    entry.set_reason(trim(reason));
    return entry;
}

} // namespace

SessionService::SessionService(Calls &calls) : calls_(calls)
{
}

grpc::ServerUnaryReactor *SessionService::ListSessions(grpc::CallbackServerContext *context,
                                                       const v1::ListSessionsRequest *request,
                                                       v1::ListSessionsResponse *response)
{
    return calls_.unary(context, "/veltrin.identity.v1.SessionService/ListSessions", Access::Full,
                        [=, this](Caller &caller) {
                            auto &directory = calls_.directory();
                            PersonRecord *owner = nullptr;
                            // A failed lookup is reported as such only to callers who can read.
                            // Others get the answer of requireReader, so the lookup error does not
                            // tell them that the username is unknown.
                            if (auto s = whose(directory, caller, request->username(), owner); !s.ok())
                                return caller.canRead ? s : requireReader(caller);
                            if (auto s = requireReader(caller, owner); !s.ok())
                                return s;
                            for (const SessionRecord *session : directory.sessionsOf(*owner))
                                *response->add_sessions() = sessionView(*session, *owner, &caller);
                            return grpc::Status::OK;
                        });
}

grpc::ServerUnaryReactor *SessionService::EndSession(grpc::CallbackServerContext *context,
                                                     const v1::EndSessionRequest *request,
                                                     v1::EndSessionResponse *)
{
    return calls_.unary(
        context, "/veltrin.identity.v1.SessionService/EndSession", Access::Full, [=, this](Caller &caller) {
            auto &directory = calls_.directory();
            SessionRecord *session = directory.session(request->session_id());
            // An unknown session and a session whose person cannot be found both leave owner null,
            // and so get the same NOT_FOUND reply.
            PersonRecord *owner = session ? directory.personById(session->personId) : nullptr;
            if (!owner)
                return failure(grpc::StatusCode::NOT_FOUND, "That session has already ended.");
            if (auto s = requireOwnOrAdmin(caller, *owner); !s.ok())
                return s;
            // The entry is built from the owner and the request before the session is closed, and
            // the session pointer is not used after closing.
            auto entry = sessionEntry("session.end", *owner, request->session_id(), request->reason());
            auto event = directory.closeSession(request->session_id());
            directory.record(caller.actor(), std::move(entry), {std::move(event)});
            return grpc::Status::OK;
        });
}

grpc::ServerUnaryReactor *SessionService::EndAllSessions(grpc::CallbackServerContext *context,
                                                         const v1::EndAllSessionsRequest *request,
                                                         v1::EndAllSessionsResponse *response)
{
    return calls_.unary(
        context, "/veltrin.identity.v1.SessionService/EndAllSessions", Access::Full,
        [=, this](Caller &caller) {
            auto &directory = calls_.directory();
            PersonRecord *owner = nullptr;
            // Someone who is not an admin gets the same refusal for an unknown username as for
            // another person's, so the reply does not reveal which usernames exist.
            if (auto s = whose(directory, caller, request->username(), owner); !s.ok())
                return caller.isAdmin ? s : refuseOthersSessions();
            if (auto s = requireOwnOrAdmin(caller, *owner); !s.ok())
                return s;
            // The id comes from the caller's session, even when an admin names another person.
            const std::string keep = request->keep_current() ? caller.session->session.id() : "";
            auto events = directory.closeSessionsOf(*owner, keep);
            // Must be read before the events are moved into record. The reply counts events: if
            // closing returns two, sessions_ended is 2. With none, the reply says 0 and an audit
            // entry is still recorded.
            response->set_sessions_ended(static_cast<int>(events.size()));
            directory.record(caller.actor(), sessionEntry("session.end-all", *owner, "", request->reason()),
                             std::move(events));
            return grpc::Status::OK;
        });
}

} // namespace quorvel::devserver
