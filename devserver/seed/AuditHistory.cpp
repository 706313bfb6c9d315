/*
 * Works out a past from the final state of the seeded records and writes it to the directory's
 * audit log. For seeded people, grants and requests, entries are gathered in a History in any
 * order, then sorted by time and appended in one go. The bulk variant skips that step, because it
 * produces its entries in time order already. Both read the directory as it stands, so they belong
 * after the seeding of what they describe.
 */
#include "seed/AuditHistory.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace quorvel::devserver {

namespace {

using Days = std::chrono::duration<int, std::ratio<86400>>;

// Where a person works from: the same documentation address every time.
std::string addressOf(const std::string &username)
{
    // The system acts from no machine, so its entries carry an empty address.
    if (username == systemActor().username)
        return {};
    // The last part runs from 10 to 209, so it stays a valid number. Two people can land on the
    // same one.
    return "192.0.2." + std::to_string(10 + std::hash<std::string>{}(username) % 200);
}

// A buffer between the generators and the log: they go person by person and request by request,
// while the log is to be filled oldest first.
class History {
public:
    void add(const google::protobuf::Timestamp &time, const std::string &actor, v1::AuditEntry entry)
    {
        *entry.mutable_time() = time;
        // Time, actor and address are set here for all entries, so callers fill in only the rest.
        entry.set_actor(actor);
        entry.set_remote_address(addressOf(actor));
        entries_.push_back(std::move(entry));
    }

    void appendTo(AuditLog &audit)
    {
        // Stable, because ties occur: a grant made by an approval has the same time as the
        // decision. Grants are added before requests, so "grant.add" stays ahead of
        // "approval.approve".
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const v1::AuditEntry &a, const v1::AuditEntry &b) {
                             return fromTimestamp(a.time()) < fromTimestamp(b.time());
                         });
        // Moves the entries out, so a History can be appended only once.
        for (auto &entry : entries_)
            audit.append(std::move(entry));
    }

private:
    std::vector<v1::AuditEntry> entries_;
};

void addPersonHistory(History &history, const PersonRecord &record)
{
    const v1::Person &p = record.person;
    history.add(p.created_at(), p.created_by(), personAudit("person.create", {}, p));
    if (p.linked_accounts_size() > 0) {
        // One entry covers all linked accounts, dated by the first; the seeder gives a person's
        // accounts one shared time and author.
        const auto &first = p.linked_accounts(0);
        history.add(first.added_at(), first.added_by(), personAudit("person.set-linked-accounts", {}, p));
    }
    if (p.state() != v1::PERSON_STATE_ACTIVE) {
        // Any state other than active and disabled is written as an offboarding.
        const char *action = p.state() == v1::PERSON_STATE_DISABLED ? "person.disable" : "person.offboard";
        history.add(p.state_changed_at(), p.state_changed_by(), personAudit(action, {}, p, p.state_reason()));
    }
    if (!isSet(p.last_sign_in_at()))
        return;
    // A sign-in a week for ten weeks, and now and then a mistyped code first.
    const TimePoint created = fromTimestamp(p.created_at());
    TimePoint at = fromTimestamp(p.last_sign_in_at());
    // Walks back from the last sign-in and stops at the creation. Someone created 15 days ago who
    // last signed in 3 days and 3 hours ago gets two sign-ins, since the third would fall 17 days
    // back.
    for (int week = 0; week < 10 && at > created; ++week, at -= Days(7)) {
        v1::AuditEntry entry;
        entry.set_target_username(p.username());
        entry.set_object_type("person");
        entry.set_object_id(p.id());
        // True for weeks 3 and 7, so at most two failures. The entry is passed as a copy because
        // it is used again below for the sign-in that succeeded.
        if (week % 4 == 3) {
            entry.set_action("auth.sign-in-failed");
            history.add(toTimestamp(at - std::chrono::minutes(2)), p.username(), entry);
        }
        entry.set_action("auth.sign-in");
        history.add(toTimestamp(at), p.username(), std::move(entry));
    }
}

void addRequestHistory(History &history, const v1::ApprovalRequest &request)
{
    // The request as it looked when asked: the result of the first entry and the "before" side of
    // the decision's entry.
    v1::ApprovalRequest asked = request;
    asked.set_state(v1::APPROVAL_STATE_PENDING);
    asked.clear_decided_by();
    asked.clear_decided_at();
    asked.clear_decision_reason();
    asked.clear_result_grant_id();
    history.add(request.requested_at(), request.requested_by(),
                requestAudit("approval.request", {}, asked, request.reason()));
    switch (request.state()) {
    case v1::APPROVAL_STATE_APPROVED:
        history.add(request.decided_at(), request.decided_by(),
                    requestAudit("approval.approve", asked, request, request.decision_reason()));
        break;
    case v1::APPROVAL_STATE_REJECTED:
        history.add(request.decided_at(), request.decided_by(),
                    requestAudit("approval.reject", asked, request, request.decision_reason()));
        break;
    case v1::APPROVAL_STATE_CANCELLED:
        history.add(request.decided_at(), request.decided_by(),
                    requestAudit("approval.cancel", asked, request, request.decision_reason()));
        break;
    case v1::APPROVAL_STATE_EXPIRED:
        // An expired request has no decider, so the system is named instead of decided_by.
        history.add(request.decided_at(), systemActor().username,
                    requestAudit("approval.expire", asked, request, "Nobody decided within 72 hours."));
        break;
    // A pending request has only the entry for its asking.
    default:
        break;
    }
}

} // namespace

void seedAuditHistory(Directory &directory)
{
    History history;
    for (const PersonRecord *record : directory.people())
        addPersonHistory(history, *record);
    // When a grant went through an approval, its approver counts as the actor, not the person who
    // asked.
    for (const auto &grant : directory.grants())
        history.add(grant.granted_at(),
                    grant.approved_by().empty() ? grant.granted_by() : grant.approved_by(),
                    grantAudit("grant.add", {}, grant, grant.reason()));
    for (const auto &[id, request] : directory.requests())
        addRequestHistory(history, request);
    history.appendTo(directory.audit());
}

void seedBulkAudit(Directory &directory, int count)
{
    // Repeats act as weights: three of the nine slots are sign-ins.
    static constexpr const char *actions[] = {
        "auth.sign-in", "auth.sign-in", "auth.sign-in", "auth.sign-in-failed",  "person.update",
        "grant.add",    "grant.revoke", "session.end",  "person.reset-password"};
    static constexpr const char *apps[] = {"", "", "quorvel", "activation", "billing", "network-ops"};
    // Leaves out the one administrator, so `who` stays within the numbered users. The floor of 1
    // keeps the modulo below from dividing by zero.
    const int people = std::max<int>(1, static_cast<int>(directory.people().size()) - 1);
    const TimePoint end = directory.now() - std::chrono::hours(1);
    const auto span = std::chrono::duration_cast<std::chrono::seconds>(Days(365));
    auto &audit = directory.audit();
    audit.reserve(audit.entries().size() + static_cast<std::size_t>(count));
    char target[32];
    char json[96];
    // Times rise with i from a year before `end`; 100,000 entries lie about 315 seconds apart. A
    // count of 0 never reaches the division.
    for (int i = 0; i < count; ++i) {
        // Multiplying by a prime scatters neighbouring entries: with 1000 people, i = 1 gives user
        // 920 and i = 2 gives user 839. At 100,000 entries the product peaks at 791,892,081, which
        // fits an int.
        const int who = 1 + (i * 7919) % people;
        std::snprintf(target, sizeof target, "user%06d", who);
        const char *action = actions[i % std::size(actions)];
        v1::AuditEntry entry;
        *entry.mutable_time() = toTimestamp(end - span + span * i / count);
        entry.set_actor(i % 3 == 0 ? target : "admin");
        entry.set_remote_address(addressOf(entry.actor()));
        entry.set_action(action);
        entry.set_target_username(target);
        entry.set_app_id(apps[i % std::size(apps)]);
        entry.set_object_type("person");
        // The version is quoted because protobuf's JSON writes 64-bit integers as strings. The
        // names are letters and digits only, so nothing needs escaping.
        std::snprintf(json, sizeof json, "{\"username\":\"%s\",\"version\":\"%d\"}", target, 1 + i % 9);
        entry.set_after_json(json);
        if (i % 5 == 0)
            entry.set_reason("Routine change from the weekly access review.");
        audit.append(std::move(entry));
    }
}

} // namespace quorvel::devserver
