/*
 * Keeps people, sessions, grants and approval requests in memory and finds them by name, id or
 * token. People, grants and requests get ids from one shared counter, while session ids and tokens
 * are random. expireDue() ends what has run out and passes each change to record(), which writes
 * the audit entry and the events under one time. The functions at the end build such entries and
 * events from the records. Nothing here takes the lock, so the caller must hold the directory's
 * mutex.
 */
#include "model/Directory.h"

#include "model/Rules.h"

#include <algorithm>
#include <cstdio>

namespace quorvel::devserver {

Actor serverAdminActor()
{
    return {"server-admin", "local"};
}

Actor systemActor()
{
    return {"system", ""};
}

Directory::Directory(NowFunction now) : now_(std::move(now))
{
}

// One counter serves all prefixes, so p-00007 may be followed by g-00008. Five digits are a
// minimum width; larger numbers simply get longer.
std::string Directory::nextId(const char *prefix)
{
    char id[32];
    std::snprintf(id, sizeof id, "%s-%05ld", prefix, nextSerial_++);
    return id;
}

PersonRecord *Directory::person(std::string_view username)
{
    auto it = people_.find(username);
    return it == people_.end() ? nullptr : &it->second;
}

PersonRecord *Directory::personById(std::string_view id)
{
    const auto it = peopleById_.find(std::string(id));
    return it == peopleById_.end() ? nullptr : it->second;
}

// Gives the record a new id whatever it came with. A record under an existing user name is
// overwritten in place, so peopleInOrder_ already points to it and gets no second entry.
PersonRecord &Directory::addPerson(PersonRecord record)
{
    record.person.set_id(nextId("p"));
    const std::string username = record.username();
    const auto [placed, isNew] = people_.insert_or_assign(username, std::move(record));
    PersonRecord &added = placed->second;
    peopleById_[added.person.id()] = &added;
    if (isNew) {
        const auto at = std::upper_bound(
            peopleInOrder_.begin(), peopleInOrder_.end(), username,
            [](const std::string &name, const PersonRecord *other) { return name < other->username(); });
        peopleInOrder_.insert(at, &added);
    }
    return added;
}

Directory::OpenedSession Directory::openSession(const PersonRecord &person, std::string remoteAddress,
                                                std::string client)
{
    const TimePoint t = now();
    // A person who still has first steps to do gets a restricted session with its own idle and
    // total limits; makeFull() replaces them later.
    const bool restricted = person.needsFirstSteps();
    SessionRecord record;
    record.personId = person.person.id();
    record.idle =
        restricted ? Clock::duration(rules::restrictedSessionIdle) : Clock::duration(rules::sessionIdle);
    auto &s = record.session;
    // The id comes from separate random bytes, not from the token, so showing it reveals nothing
    // about the token.
    s.set_id("s-" + sha256Hex(randomBytes(16)).substr(0, 12));
    s.set_username(person.username());
    *s.mutable_created_at() = toTimestamp(t);
    *s.mutable_last_seen_at() = toTimestamp(t);
    *s.mutable_idle_expires_at() = toTimestamp(t + record.idle);
    *s.mutable_absolute_expires_at() =
        toTimestamp(t + (restricted ? Clock::duration(rules::restrictedSessionLifetime)
                                    : Clock::duration(rules::sessionLifetime)));
    s.set_remote_address(std::move(remoteAddress));
    s.set_client(std::move(client));

    // The plain token leaves through the returned value; the map keeps its hash, which is also the
    // key sessionByToken() looks up.
    OpenedSession opened{nullptr, newToken()};
    record.tokenHash = sha256Hex(opened.token);
    // A separate copy, since the record that holds the hash is moved in the same call.
    const std::string key = record.tokenHash;
    opened.record = &sessions_.emplace(key, std::move(record)).first->second;
    return opened;
}

// Does not look at the time limits: a session that has run out is still found until
// expireSessions() removes it.
SessionRecord *Directory::sessionByToken(std::string_view token)
{
    auto it = sessions_.find(sha256Hex(token));
    return it == sessions_.end() ? nullptr : &it->second;
}

SessionRecord *Directory::session(std::string_view id)
{
    for (auto &[hash, record] : sessions_)
        if (record.session.id() == id)
            return &record;
    return nullptr;
}

std::vector<SessionRecord *> Directory::sessionsOf(const PersonRecord &person)
{
    std::vector<SessionRecord *> out;
    for (auto &[hash, record] : sessions_)
        if (record.personId == person.person.id())
            out.push_back(&record);
    std::sort(out.begin(), out.end(), [](const SessionRecord *a, const SessionRecord *b) {
        return fromTimestamp(a->session.created_at()) < fromTimestamp(b->session.created_at());
    });
    return out;
}

// The total lifetime counts from the session's creation, not from now, so time spent restricted is
// not added on top. The idle limit must be set first, as the last line uses it.
void Directory::makeFull(SessionRecord &record)
{
    record.idle = rules::sessionIdle;
    *record.session.mutable_absolute_expires_at() =
        toTimestamp(fromTimestamp(record.session.created_at()) + rules::sessionLifetime);
    *record.session.mutable_idle_expires_at() = toTimestamp(now() + record.idle);
}

// Pushes back the idle limit and leaves the absolute one alone, so steady use cannot keep a
// session open for ever. An empty address keeps the previous one.
void Directory::touch(SessionRecord &record, std::string remoteAddress)
{
    const TimePoint t = now();
    *record.session.mutable_last_seen_at() = toTimestamp(t);
    *record.session.mutable_idle_expires_at() = toTimestamp(t + record.idle);
    if (!remoteAddress.empty())
        record.session.set_remote_address(std::move(remoteAddress));
}

// Removes the session but records nothing itself; the returned event is for the caller to record.
// An unknown id gives an event with nothing but its kind set.
v1::IdentityEvent Directory::closeSession(std::string_view id)
{
    v1::IdentityEvent event;
    event.set_kind(v1::IDENTITY_EVENT_KIND_SESSION_ENDED);
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        if (it->second.session.id() != id)
            continue;
        // The fields are copied out before erase() destroys the record. The loop then stops,
        // because the iterator is no longer valid.
        event.set_person_id(it->second.personId);
        event.set_username(it->second.session.username());
        event.set_session_id(it->second.session.id());
        event.set_token_sha256(it->second.tokenHash);
        sessions_.erase(it);
        break;
    }
    return event;
}

std::vector<v1::IdentityEvent> Directory::closeSessionsOf(const PersonRecord &person, std::string_view keepId)
{
    // Ids are gathered first, since closeSession() erases the records that sessionsOf() points to.
    // An empty keepId closes all of the person's sessions, as session ids start with "s-".
    std::vector<std::string> ids;
    for (const auto *record : sessionsOf(person))
        if (record->session.id() != keepId)
            ids.push_back(record->session.id());
    std::vector<v1::IdentityEvent> events;
    for (const auto &id : ids)
        events.push_back(closeSession(id));
    return events;
}

void Directory::expireSessions()
{
    // Expired sessions are noted first and closed in a second loop, so the map is not changed
    // while it is walked. Whichever limit comes first ends the session, and reaching it exactly is
    // enough.
    const TimePoint t = now();
    std::vector<std::string> expired;
    for (const auto &[hash, record] : sessions_)
        if (fromTimestamp(record.session.idle_expires_at()) <= t ||
            fromTimestamp(record.session.absolute_expires_at()) <= t)
            expired.push_back(record.session.id());
    for (const auto &id : expired) {
        v1::AuditEntry entry;
        entry.set_action("session.expire");
        entry.set_object_type("session");
        entry.set_object_id(id);
        v1::IdentityEvent event = closeSession(id);
        entry.set_target_username(event.username());
        record(systemActor(), std::move(entry), {std::move(event)});
    }
}

void Directory::expireDue()
{
    expireSessions();
    expireGrants();
    expireRequests();
}

void Directory::expireGrants()
{
    const TimePoint t = now();
    for (auto &grant : grants_) {
        if (isSet(grant.ended_at()) || !isSet(grant.expires_at()) || fromTimestamp(grant.expires_at()) > t)
            continue;
        // Copied before the change, for the audit entry. The grant ends at its expiry, not when
        // the sweep notices: due at 12:00:00 and found at 12:00:01, it gets ended_at 12:00:00
        // while the audit entry says 12:00:01.
        const v1::Grant before = grant;
        *grant.mutable_ended_at() = grant.expires_at();
        grant.set_ended_by(systemActor().username);
        grant.set_end_reason("The grant reached its expiry.");
        record(systemActor(), grantAudit("grant.expire", before, grant, grant.end_reason()),
               {grantEvent(v1::IDENTITY_EVENT_KIND_GRANT_EXPIRED, grant)});
    }
}

void Directory::expireRequests()
{
    const TimePoint t = now();
    for (auto &[id, request] : requests_) {
        if (request.state() != v1::APPROVAL_STATE_PENDING || fromTimestamp(request.expires_at()) > t)
            continue;
        const v1::ApprovalRequest before = request;
        request.set_state(v1::APPROVAL_STATE_EXPIRED);
        *request.mutable_decided_at() = request.expires_at();
        // An expired request can no longer be decided, so it names no approvers; the copy in
        // before still has them.
        request.clear_eligible_approvers();
        request.clear_excluded_approvers();
        // The 72 hours in the text are fixed and must be kept in step with
        // rules::approvalLifetime.
        record(systemActor(),
               requestAudit("approval.expire", before, request, "Nobody decided within 72 hours."),
               {requestEvent(request)});
    }
}

// The index and the holder keep pointers into grants_, so its elements must stay where they are as
// it grows. A grant for an unknown person is stored and indexed but joins no holder's list.
v1::Grant &Directory::addGrant(v1::Grant grant)
{
    grant.set_id(nextId("g"));
    v1::Grant &added = grants_.emplace_back(std::move(grant));
    grantsById_[added.id()] = &added;
    if (PersonRecord *holder = personById(added.person_id()))
        holder->grants.push_back(&added);
    return added;
}

v1::Grant *Directory::grant(std::string_view id)
{
    const auto it = grantsById_.find(std::string(id));
    return it == grantsById_.end() ? nullptr : it->second;
}

namespace {

// Active up to but not including the expiry: with expires_at 12:00:00 a grant counts at 11:59:59
// and not at 12:00:00. It thus stops counting on time, even before expireGrants() has marked it
// ended.
bool isActiveAt(const v1::Grant &grant, TimePoint t)
{
    return !isSet(grant.ended_at()) && (!isSet(grant.expires_at()) || fromTimestamp(grant.expires_at()) > t);
}

} // namespace

std::vector<v1::Grant *> Directory::activeGrantsOf(const PersonRecord &person)
{
    return activeGrantsOf(person, now());
}

std::vector<v1::Grant *> Directory::activeGrantsOf(const PersonRecord &person, TimePoint t)
{
    std::vector<v1::Grant *> out;
    for (v1::Grant *grant : person.grants)
        if (isActiveAt(*grant, t))
            out.push_back(grant);
    return out;
}

bool Directory::holdsRole(const PersonRecord &person, std::string_view appId, std::string_view role)
{
    const auto grants = activeGrantsOf(person);
    return std::any_of(grants.begin(), grants.end(),
                       [&](const v1::Grant *g) { return g->app_id() == appId && g->role() == role; });
}

bool Directory::holdsPrivilegedRole(const PersonRecord &person)
{
    const auto grants = activeGrantsOf(person);
    return std::any_of(grants.begin(), grants.end(),
                       [&](const v1::Grant *g) { return registry_.isPrivileged(g->app_id(), g->role()); });
}

// Goes from grants to people. Two active admin grants for one person give one entry; a holder
// whose state is not active, or whose record is not found, is left out.
std::vector<PersonRecord *> Directory::activeAdmins()
{
    const TimePoint t = now();
    std::vector<PersonRecord *> out;
    for (const auto &grant : grants_) {
        if (grant.app_id() != rules::consoleApp || grant.role() != rules::adminRole || !isActiveAt(grant, t))
            continue;
        PersonRecord *holder = personById(grant.person_id());
        if (holder && holder->person.state() == v1::PERSON_STATE_ACTIVE &&
            std::find(out.begin(), out.end(), holder) == out.end())
            out.push_back(holder);
    }
    std::sort(out.begin(), out.end(),
              [](const PersonRecord *a, const PersonRecord *b) { return a->username() < b->username(); });
    return out;
}

v1::ApprovalRequest &Directory::addRequest(v1::ApprovalRequest request)
{
    request.set_id(nextId("r"));
    const std::string id = request.id();
    return requests_.emplace(id, std::move(request)).first->second;
}

// Goes by state, so a request past its expiry still appears until expireRequests() has closed it.
std::vector<v1::ApprovalRequest *> Directory::pendingAbout(std::string_view username)
{
    std::vector<v1::ApprovalRequest *> out;
    for (auto &[id, request] : requests_)
        if (request.state() == v1::APPROVAL_STATE_PENDING && request.target_username() == username)
            out.push_back(&request);
    return out;
}

// Overwrites actor and time in the entry and in the events, so callers need not set them. The
// clock is read once, which gives all of them the same time.
void Directory::record(const Actor &actor, v1::AuditEntry entry, std::vector<v1::IdentityEvent> events)
{
    const auto time = toTimestamp(now());
    entry.set_actor(actor.username);
    entry.set_remote_address(actor.remoteAddress);
    *entry.mutable_time() = time;
    audit_.append(std::move(entry));
    for (auto &event : events) {
        event.set_actor(actor.username);
        *event.mutable_time() = time;
        events_.append(std::move(event));
    }
}

v1::IdentityEvent personEvent(v1::IdentityEventKind kind, const v1::Person &person)
{
    v1::IdentityEvent event;
    event.set_kind(kind);
    event.set_person_id(person.id());
    event.set_username(person.username());
    return event;
}

v1::IdentityEvent grantEvent(v1::IdentityEventKind kind, const v1::Grant &grant)
{
    v1::IdentityEvent event;
    event.set_kind(kind);
    event.set_person_id(grant.person_id());
    event.set_username(grant.username());
    event.set_app_id(grant.app_id());
    event.set_role(grant.role());
    event.set_grant_id(grant.id());
    return event;
}

// Carries no person id, as the target is taken from the request by user name. App and role are
// filled in if the request holds a grant.
v1::IdentityEvent requestEvent(const v1::ApprovalRequest &request)
{
    v1::IdentityEvent event;
    event.set_kind(v1::IDENTITY_EVENT_KIND_APPROVAL_CHANGED);
    event.set_username(request.target_username());
    event.set_request_id(request.id());
    if (request.has_grant()) {
        event.set_app_id(request.grant().app_id());
        event.set_role(request.grant().role());
    }
    event.set_grant_id(request.grant_id());
    return event;
}

v1::AuditEntry personAudit(std::string action, const v1::Person &before, const v1::Person &after,
                           std::string reason)
{
    v1::AuditEntry entry;
    entry.set_action(std::move(action));
    entry.set_target_username(after.username());
    entry.set_object_type("person");
    entry.set_object_id(after.id());
    // An empty message stands for no earlier state, so a newly created record gets no before_json.
    if (before.ByteSizeLong() > 0)
        entry.set_before_json(recordJson(before));
    entry.set_after_json(recordJson(after));
    entry.set_reason(std::move(reason));
    return entry;
}

v1::AuditEntry grantAudit(std::string action, const v1::Grant &before, const v1::Grant &after,
                          std::string reason)
{
    v1::AuditEntry entry;
    entry.set_action(std::move(action));
    entry.set_target_username(after.username());
    entry.set_app_id(after.app_id());
    entry.set_object_type("grant");
    entry.set_object_id(after.id());
    if (before.ByteSizeLong() > 0)
        entry.set_before_json(recordJson(before));
    entry.set_after_json(recordJson(after));
    entry.set_reason(std::move(reason));
    entry.set_request_id(after.request_id());
    return entry;
}

v1::AuditEntry requestAudit(std::string action, const v1::ApprovalRequest &before,
                            const v1::ApprovalRequest &after, std::string reason)
{
    v1::AuditEntry entry;
    entry.set_action(std::move(action));
    entry.set_target_username(after.target_username());
    // Without a grant in the request, protobuf returns an empty default message, so the app id is
    // simply empty.
    entry.set_app_id(after.grant().app_id());
    entry.set_object_type("approval_request");
    entry.set_object_id(after.id());
    if (before.ByteSizeLong() > 0)
        entry.set_before_json(recordJson(before));
    entry.set_after_json(recordJson(after));
    entry.set_reason(std::move(reason));
    entry.set_request_id(after.id());
    return entry;
}

} // namespace quorvel::devserver
