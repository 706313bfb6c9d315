// The in-memory identity directory: people, sessions, grants and approval
// requests, and the logs that every change is recorded in.
//
// Not thread-safe by itself: whoever reads or changes it holds mutex() for the
// whole operation (one gRPC call, one admin command).
#pragma once

#include "model/AppRegistry.h"
#include "model/AuditLog.h"
#include "model/EventLog.h"
#include "model/Records.h"
#include "model/Time.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel::devserver {

// Who caused a change, as the audit trail names them.
struct Actor {
    std::string username;
    std::string remoteAddress;
};

// The server's own administration tool.
Actor serverAdminActor();
// Changes that happen by themselves (a session running out).
Actor systemActor();

class Directory {
public:
    explicit Directory(NowFunction now = [] { return Clock::now(); });

    std::mutex &mutex() { return mutex_; }
    TimePoint now() const { return now_(); }
    AppRegistry &registry() { return registry_; }
    const AppRegistry &registry() const { return registry_; }

    // People, keyed by user name.
    PersonRecord *person(std::string_view username);
    PersonRecord *personById(std::string_view id);
    // Everyone, in user-name order. A flat list: listings walk all of it, and
    // stepping through the tree cost a cache miss or two a person.
    const std::vector<const PersonRecord *> &people() const { return peopleInOrder_; }
    // Gives the record a new id; the user name must be free.
    PersonRecord &addPerson(PersonRecord record);

    // Sessions.
    struct OpenedSession {
        SessionRecord *record;
        std::string token;
    };
    OpenedSession openSession(const PersonRecord &person, std::string remoteAddress, std::string client);
    SessionRecord *sessionByToken(std::string_view token);
    SessionRecord *session(std::string_view id);
    std::vector<SessionRecord *> sessionsOf(const PersonRecord &person);
    // A full session's lifetimes, once the first sign-in is finished.
    void makeFull(SessionRecord &session);
    void touch(SessionRecord &session, std::string remoteAddress);
    // Removes the session; the returned event reports its end.
    v1::IdentityEvent closeSession(std::string_view id);
    // Closes every session of the person but `keepId`; one event each.
    std::vector<v1::IdentityEvent> closeSessionsOf(const PersonRecord &person, std::string_view keepId = {});
    // Ends sessions that were idle or lived too long, with their events.
    void expireSessions();
    // Ends sessions, grants and approval requests whose time has come.
    void expireDue();
    std::size_t sessionCount() const { return sessions_.size(); }

    // Grants.
    v1::Grant &addGrant(v1::Grant grant);
    std::deque<v1::Grant> &grants() { return grants_; }
    v1::Grant *grant(std::string_view id);
    // Not ended and not past their expiry, now or at `t`.
    std::vector<v1::Grant *> activeGrantsOf(const PersonRecord &person);
    static std::vector<v1::Grant *> activeGrantsOf(const PersonRecord &person, TimePoint t);
    bool holdsRole(const PersonRecord &person, std::string_view appId, std::string_view role);
    bool holdsPrivilegedRole(const PersonRecord &person);
    // Active people holding the console's admin role.
    std::vector<PersonRecord *> activeAdmins();

    // Approval requests, keyed by id (ids sort by age).
    v1::ApprovalRequest &addRequest(v1::ApprovalRequest request);
    std::map<std::string, v1::ApprovalRequest> &requests() { return requests_; }
    std::vector<v1::ApprovalRequest *> pendingAbout(std::string_view username);

    // The one place every change goes through: its audit entry (stamped with
    // the actor and time) and the identity events it caused.
    void record(const Actor &actor, v1::AuditEntry entry, std::vector<v1::IdentityEvent> events = {});
    EventLog &events() { return events_; }
    AuditLog &audit() { return audit_; }

    // Development switch: accept the same one-time code more than once.
    bool codeReuseAllowed = false;
    // Calls that came with the token of a session that has ended, so tests can
    // tell whether a client kept using one.
    int endedSessionCalls = 0;

    // The emergency freeze: nothing that gives access can change.
    struct Freeze {
        bool on = false;
        TimePoint at;
        std::string by;
        std::string reason;
    };
    Freeze freeze;

private:
    std::string nextId(const char *prefix);
    void expireGrants();
    void expireRequests();

    std::mutex mutex_;
    NowFunction now_;
    AppRegistry registry_;
    std::map<std::string, PersonRecord, std::less<>> people_;
    std::vector<const PersonRecord *> peopleInOrder_;
    std::unordered_map<std::string, PersonRecord *> peopleById_;
    std::map<std::string, SessionRecord, std::less<>> sessions_; // by token hash
    std::deque<v1::Grant> grants_;                               // stable addresses
    std::unordered_map<std::string, v1::Grant *> grantsById_;
    std::map<std::string, v1::ApprovalRequest> requests_;
    EventLog events_;
    AuditLog audit_;
    long nextSerial_ = 1;
};

// Builders for the records of a change.
v1::IdentityEvent personEvent(v1::IdentityEventKind kind, const v1::Person &person);
v1::IdentityEvent grantEvent(v1::IdentityEventKind kind, const v1::Grant &grant);
v1::IdentityEvent requestEvent(const v1::ApprovalRequest &request);
v1::AuditEntry personAudit(std::string action, const v1::Person &before, const v1::Person &after,
                           std::string reason = {});
v1::AuditEntry grantAudit(std::string action, const v1::Grant &before, const v1::Grant &after,
                          std::string reason = {});
v1::AuditEntry requestAudit(std::string action, const v1::ApprovalRequest &before,
                            const v1::ApprovalRequest &after, std::string reason = {});

} // namespace quorvel::devserver
