/*
 * Fills a directory with made-up people, roles, approval requests, sessions and audit entries, in
 * the variant named by a short text. parseSeed turns that text into a SeedChoice, and
 * seedDirectory runs the routine for it. The routines describe their data as rows of SeedPerson,
 * SeedGrant and SeedRequest, and a Seeder turns each row into records in the Directory it refers
 * to. Ages in the rows count back from one moment, read when the Seeder is made. Order matters:
 * people come first, because grants, requests and sessions look them up by user name and expect to
 * find them; then grants, which extension requests search; the audit trail comes last.
 */
#include "seed/Seed.h"

#include "model/Approvals.h"
#include "model/Rules.h"
#include "seed/AuditHistory.h"

#include <charconv>
#include <cstdio>

namespace quorvel::devserver {

namespace {

using namespace std::chrono_literals;
using Days = std::chrono::duration<int, std::ratio<86400>>;

// An account in another store that belongs to a person. Rows fill it by position, so an empty
// operatorId has to be written out whenever a note follows.
struct Linked {
    v1::LinkedStore store;
    const char *externalId;
    const char *operatorId = "";
    const char *note = "";
};

// One person as a table row. The strings are borrowed pointers, so they must stay valid until
// Seeder::add has returned. Rows name their fields, and C++ requires those names in the order
// declared here, so moving a field means reordering the rows that use it.
struct SeedPerson {
    const char *username;
    const char *displayName;
    const char *createdBy;
    int createdDaysAgo;
    v1::PersonState state = v1::PERSON_STATE_ACTIVE;
    const char *stateReason = "";
    // Used only when the state is not active; for an active person add() records createdBy
    // instead.
    const char *stateChangedBy = "";
    bool enrolled = true;
    bool mustChangePassword = false;
    // Counted back from now, independently of createdDaysAgo; a row that leaves it out gets a
    // sign-in two days ago.
    int lastSignInDaysAgo = 2; // -1: never
    const char *operatorId = "";
    const char *note = "";
    std::vector<Linked> linked = {};
    std::vector<const char *> consoleRoles = {};
    // The lock starts at seeding and runs for rules::lockDuration, so it wears off while the
    // server is running.
    bool locked = false;
};

// A role held outside the console's own ones.
struct SeedGrant {
    // Must be the user name of a person already added.
    const char *username;
    const char *app;
    const char *role;
    const char *grantedBy;
    int grantedDaysAgo;
    const char *operatorId = "";
    // Counted from the moment of seeding, not from grantedDaysAgo: 20 * 24 ends 20 days from now
    // however old the grant is.
    int expiresInHours = 0; // 0: no expiry
    const char *reason = "Needed for the daily work of the team.";
};

// An approval request; a closed one has its decision.
struct SeedRequest {
    // Decides, together with the state, what request() does beyond storing the row: an extension
    // is tied to a held grant, and an approved role request also creates its grant.
    v1::ApprovalKind kind;
    const char *target;
    const char *requestedBy;
    int askedHoursAgo;
    const char *reason;
    v1::ApprovalState state = v1::APPROVAL_STATE_PENDING;
    const char *decidedBy = "";
    // Counted back from now like askedHoursAgo, so it must be the smaller of the two: asked 726
    // and decided 720 means the decision took six hours. Ignored for pending and expired requests.
    int decidedHoursAgo = 0;
    const char *decision = "";
    // For grants: what is asked for; for extensions, the role whose grant is extended.
    const char *app = "";
    // Together with app it must match a grant the target already holds when the kind is an
    // extension; otherwise no grant id is set.
    const char *role = "";
    const char *operatorId = "";
    int expiresInDays = 0; // 0: no expiry
};

// Turns table rows into directory records. It keeps no copy of the rows and adds straight to the
// directory, so each call sees what earlier calls have added.
class Seeder {
public:
    // The clock is read once, so that all times one Seeder works out agree with each other however
    // long the seeding takes.
    explicit Seeder(Directory &directory) : directory_(directory), now_(directory.now()) {}

    // Adds a person with a fresh password, then grants the console roles. createdBy is stored as
    // plain text and not looked up, which is why "system" works without being a person. Returns
    // the record as the directory holds it.
    PersonRecord &add(const SeedPerson &person)
    {
        PersonRecord record;
        auto &p = record.person;
        // Base for the times that follow from creation: linked accounts are added one hour later
        // and console roles two hours later. With createdDaysAgo of at least 1, both stay in the
        // past.
        const TimePoint created = now_ - Days(person.createdDaysAgo);
        const std::string password = newOneTimePassword();
        // The hash and givenPassword come from the same generated text, so the password kept in
        // givenPassword is the one that matches the hash.
        record.password = hashPassword(password);
        record.givenPassword = password;
        // Without enrolment the secret stays unset, in step with second_factor_enrolled below.
        if (person.enrolled)
            record.totpSecret = randomBytes(20);
        p.set_username(person.username);
        p.set_display_name(person.displayName);
        p.set_state(person.state);
        p.set_must_change_password(person.mustChangePassword);
        p.set_second_factor_enrolled(person.enrolled);
        p.set_created_by(person.createdBy);
        *p.mutable_created_at() = toTimestamp(created);
        // A value of -1 leaves the field absent, which is how "never signed in" is told apart from
        // a date. The extra three hours keep a sign-in "0 days ago" in the past.
        if (person.lastSignInDaysAgo >= 0)
            *p.mutable_last_sign_in_at() = toTimestamp(now_ - Days(person.lastSignInDaysAgo) - 3h);
        // A person who is not active changed state after a part of their time here: created 560
        // days ago gives 560 / 4 + 1 = 141 days ago. The division drops the remainder, and the
        // added day keeps the result between one day ago and the creation for any createdDaysAgo
        // from 1 up.
        const bool changed = person.state != v1::PERSON_STATE_ACTIVE;
        *p.mutable_state_changed_at() =
            toTimestamp(changed ? now_ - Days(person.createdDaysAgo / 4 + 1) : created);
        // An active person's state dates from creation, so the creator counts as the one who set
        // it.
        p.set_state_changed_by(changed ? person.stateChangedBy : person.createdBy);
        p.set_state_reason(person.stateReason);
        p.set_version(1);
        if (person.locked)
            *p.mutable_locked_until() = toTimestamp(now_ + rules::lockDuration);
        p.set_operator_id(person.operatorId);
        p.set_note(person.note);
        // Linked accounts have to be in the record before it is moved into the directory below.
        for (const auto &l : person.linked) {
            auto *account = p.add_linked_accounts();
            account->set_store(l.store);
            account->set_external_id(l.externalId);
            account->set_operator_id(l.operatorId);
            account->set_note(l.note);
            account->set_added_by(person.createdBy);
            *account->mutable_added_at() = toTimestamp(created + 1h);
        }
        // `record`, and `p` which refers into it, must not be used after this move. Grants need
        // the stored record because they copy its id, which is not set above.
        PersonRecord &stored = directory_.addPerson(std::move(record));
        for (const char *role : person.consoleRoles)
            grant(stored, rules::consoleApp, role, person.createdBy, created + 2h);
        return stored;
    }

    // The basic grant: no operator, no expiry and a standard reason. The overload below starts
    // from it and fills in the rest.
    void grant(const PersonRecord &person, const char *app, const char *role, const char *by, TimePoint at)
    {
        v1::Grant g;
        g.set_person_id(person.person.id());
        g.set_username(person.username());
        g.set_app_id(app);
        g.set_role(role);
        g.set_granted_by(by);
        *g.mutable_granted_at() = toTimestamp(at);
        // Stands for console roles; grants made from a SeedGrant replace it with their own reason.
        g.set_reason("Part of the initial set-up.");
        directory_.addGrant(std::move(g));
    }

    // Adds a grant held in another application and returns the stored one, so that request() can
    // go on to link it to its approval.
    v1::Grant &grant(const SeedGrant &spec)
    {
        // The person must already be in the directory, as the result is dereferenced at once.
        const PersonRecord &person = *directory_.person(spec.username);
        grant(person, spec.app, spec.role, spec.grantedBy, now_ - Days(spec.grantedDaysAgo));
        // Relies on addGrant putting the new grant at the end of the list; if it were inserted
        // elsewhere, the operator, reason and expiry would land on another person's grant.
        v1::Grant &g = directory_.grants().back();
        g.set_operator_id(spec.operatorId);
        g.set_reason(spec.reason);
        if (spec.expiresInHours > 0)
            *g.mutable_expires_at() = toTimestamp(now_ + std::chrono::hours(spec.expiresInHours));
        return g;
    }

    // Stores a request in the state the row gives, with the times and decision that go with that
    // state. The target, and for an extension the grant, must have been added before.
    void request(const SeedRequest &spec)
    {
        const PersonRecord &target = *directory_.person(spec.target);
        // The expiry is worked out from this time, not from now. A pending row asked 50 hours ago
        // is therefore still open only while rules::approvalLifetime is longer than 50 hours.
        const TimePoint asked = now_ - std::chrono::hours(spec.askedHoursAgo);
        v1::ApprovalRequest r;
        r.set_kind(spec.kind);
        r.set_state(spec.state);
        r.set_target_username(spec.target);
        r.set_requested_by(spec.requestedBy);
        *r.mutable_requested_at() = toTimestamp(asked);
        r.set_reason(spec.reason);
        *r.mutable_expires_at() = toTimestamp(asked + rules::approvalLifetime);
        // Only rows that name an application carry a grant; resets of a second factor and enabling
        // a person leave the field absent. The expiry asked for counts from now, not from when the
        // request was made.
        if (*spec.app) {
            auto &g = *r.mutable_grant();
            g.set_app_id(spec.app);
            g.set_role(spec.role);
            g.set_operator_id(spec.operatorId);
            g.set_reason(spec.reason);
            if (spec.expiresInDays > 0)
                *g.mutable_expires_at() = toTimestamp(now_ + Days(spec.expiresInDays));
        }
        // Finds the id of the grant to extend among those the target holds now. If several match,
        // the last one wins; if none does, the request is stored without a grant id.
        if (spec.kind == v1::APPROVAL_KIND_EXTEND_GRANT)
            for (const v1::Grant *held : directory_.activeGrantsOf(target))
                if (held->app_id() == spec.app && held->role() == spec.role)
                    r.set_grant_id(held->id());
        // Nobody decides an expired request, so it closes at its own expiry time and has neither a
        // decider nor a reason.
        if (spec.state == v1::APPROVAL_STATE_EXPIRED) {
            *r.mutable_decided_at() = r.expires_at();
        } else if (spec.state != v1::APPROVAL_STATE_PENDING) {
            // Approved, rejected and cancelled requests share these fields; for a cancelled one
            // the decider is whoever withdrew it.
            r.set_decided_by(spec.decidedBy);
            *r.mutable_decided_at() = toTimestamp(now_ - std::chrono::hours(spec.decidedHoursAgo));
            r.set_decision_reason(spec.decision);
        }
        // From here on the stored request is used, as `r` has been moved from.
        v1::ApprovalRequest &stored = directory_.addRequest(std::move(r));
        // Only an open request needs to know who may decide it; closed rows get no approvers here.
        if (spec.state == v1::APPROVAL_STATE_PENDING)
            fillApprovers(directory_, stored);
        // Approving a role request gives the role, so the resulting grant is added too. An
        // approved extension changes nothing here: the payment-approver row in seedAccess already
        // ends in 60 * 24 hours, the same 60 days its request asks for.
        if (spec.state == v1::APPROVAL_STATE_APPROVED && spec.kind == v1::APPROVAL_KIND_GRANT_ROLE) {
            // The requester counts as the one who granted, and the decider as the one who
            // approved. The age of 0 is only a placeholder, replaced by the time of the decision
            // just below.
            v1::Grant &made = grant({.username = spec.target,
                                     .app = spec.app,
                                     .role = spec.role,
                                     .grantedBy = spec.requestedBy,
                                     .grantedDaysAgo = 0,
                                     .operatorId = spec.operatorId,
                                     .reason = spec.reason});
            *made.mutable_granted_at() = stored.decided_at();
            // Grant and request point at each other: the grant keeps the request's id, and the
            // request the id of the grant it led to.
            made.set_approved_by(spec.decidedBy);
            made.set_request_id(stored.id());
            stored.set_result_grant_id(made.id());
        }
    }

    // Opens a session through the directory, then moves it into the past. The end has to move with
    // the start: opened 40 minutes ago, it has rules::sessionLifetime less 40 minutes left.
    void openSession(const char *username, const char *address, const char *client, std::chrono::minutes ago)
    {
        PersonRecord *person = directory_.person(username);
        auto opened = directory_.openSession(*person, address, client);
        *opened.record->session.mutable_created_at() = toTimestamp(now_ - ago);
        *opened.record->session.mutable_absolute_expires_at() =
            toTimestamp(now_ - ago + rules::sessionLifetime);
    }

private:
    // Not owned; it must outlive the Seeder.
    Directory &directory_;
    TimePoint now_;
};

// Roles in the other applications, and approval requests of every kind and state.
void seedAccess(Seeder &s)
{
    // Filled by position, so a row with a reason but no expiry has to write the 0 between them.
    // Two disabled people hold roles here, while no offboarded person does.
    const SeedGrant grants[] = {
        {"mara.lind", "billing", "billing-viewer", "admin", 650},
        {"tomas.berg", "network-ops", "change-approver", "mara.lind", 160, "", 20 * 24,
         "Approves core network changes for the winter freeze."},
        {"ines.koch", "status-board", "board-editor", "tomas.berg", 280},
        {"anna.schmidt", "activation", "activation-agent", "admin", 600, "op-nordic"},
        {"anna.schmidt", "status-board", "board-viewer", "admin", 590},
        {"lucas.martin", "activation", "activation-supervisor", "mara.lind", 400, "op-alpine", 0,
         "Shift supervisor for Alpine."},
        {"eva.novak", "activation", "activation-agent", "tomas.berg", 570, "op-nordic"},
        {"noah.jensen", "activation", "activation-agent", "ines.koch", 140, "op-alpine", 5 * 24,
         "Trial period: review before it ends."},
        {"mia.horvat", "billing", "invoice-clerk", "admin", 530},
        {"liam.obrien", "billing", "payment-approver", "mara.lind", 500, "", 60 * 24,
         "Covers payment runs until the new finance lead starts."},
        {"zoe.laurent", "status-board", "board-publisher", "tomas.berg", 470, "", 0,
         "Incident communications."},
        {"felix.braun", "network-ops", "change-implementer", "admin", 450},
        {"hana.sato", "network-ops", "noc-observer", "ines.koch", 110},
        {"ivan.petrov", "network-ops", "noc-engineer", "mara.lind", 430, "op-nordic"},
        {"julia.costa", "billing", "billing-viewer", "tomas.berg", 390},
        {"karl.lund", "billing", "credit-officer", "admin", 350, "op-nordic"},
        {"hugo.lindqvist", "network-ops", "noc-observer", "admin", 14, "", 2,
         "Contractor: access for the migration weekend only."},
        {"rafael.silva", "activation", "activation-viewer", "mara.lind", 270},
        {"gina.moretti", "activation", "activation-agent", "tomas.berg", 70, "op-nordic"},
        {"wren.adams", "status-board", "board-viewer", "mara.lind", 29},
        {"dana.fox", "billing", "invoice-clerk", "admin", 550},
        {"yuki.tanaka", "activation", "activation-agent", "tomas.berg", 260, "op-nordic"},
    };
    // Before the requests, because an extension looks for the grant it extends.
    for (const auto &g : grants)
        s.grant(g);

    using enum v1::ApprovalKind;
    using enum v1::ApprovalState;
    // The three pending rows lack a request to enable a person; seedDemo adds that one through
    // askForApproval. In the approved and rejected rows the decider differs from the requester,
    // and the cancelled one was withdrawn by its requester.
    const SeedRequest requests[] = {
        // Pending: one of each kind; nobody may approve the extension.
        {.kind = APPROVAL_KIND_GRANT_ROLE,
         .target = "anna.schmidt",
         .requestedBy = "ines.koch",
         .askedHoursAgo = 26,
         .reason = "Leads the Nordic night shift while Eva is away.",
         .app = "activation",
         .role = "activation-supervisor",
         .operatorId = "op-nordic",
         .expiresInDays = 30},
        {.kind = APPROVAL_KIND_RESET_SECOND_FACTOR,
         .target = "lucas.martin",
         .requestedBy = "tomas.berg",
         .askedHoursAgo = 5,
         .reason = "Lost his phone on the train; identity checked by video call."},
        {.kind = APPROVAL_KIND_EXTEND_GRANT,
         .target = "tomas.berg",
         .requestedBy = "mara.lind",
         .askedHoursAgo = 50,
         .reason = "The winter change freeze runs until the end of March.",
         .app = "network-ops",
         .role = "change-approver",
         .expiresInDays = 180},
        // Closed, one of each state.
        {.kind = APPROVAL_KIND_GRANT_ROLE,
         .target = "eva.novak",
         .requestedBy = "mara.lind",
         .askedHoursAgo = 30 * 24 + 6,
         .reason = "Supervises the Nordic day shift.",
         .state = APPROVAL_STATE_APPROVED,
         .decidedBy = "ines.koch",
         .decidedHoursAgo = 30 * 24,
         .decision = "Checked with the Nordic operations manager.",
         .app = "activation",
         .role = "activation-supervisor",
         .operatorId = "op-nordic"},
        {.kind = APPROVAL_KIND_GRANT_ROLE,
         .target = "felix.braun",
         .requestedBy = "tomas.berg",
         .askedHoursAgo = 12 * 24 + 3,
         .reason = "Helps with the year-end payment runs.",
         .state = APPROVAL_STATE_REJECTED,
         .decidedBy = "admin",
         .decidedHoursAgo = 12 * 24,
         .decision = "Payments stay with the finance team; Felix implements network changes.",
         .app = "billing",
         .role = "payment-approver"},
        {.kind = APPROVAL_KIND_ENABLE_PERSON,
         .target = "yuki.tanaka",
         .requestedBy = "ines.koch",
         .askedHoursAgo = 7 * 24,
         .reason = "The new phone should arrive this week.",
         .state = APPROVAL_STATE_CANCELLED,
         .decidedBy = "ines.koch",
         .decidedHoursAgo = 6 * 24,
         .decision = "Her new phone has not arrived yet."},
        {.kind = APPROVAL_KIND_RESET_SECOND_FACTOR,
         .target = "zoe.laurent",
         .requestedBy = "admin",
         .askedHoursAgo = 20 * 24,
         .reason = "New phone; the old one was wiped.",
         .state = APPROVAL_STATE_EXPIRED},
        {.kind = APPROVAL_KIND_EXTEND_GRANT,
         .target = "liam.obrien",
         .requestedBy = "ines.koch",
         .askedHoursAgo = 9 * 24,
         .reason = "The new finance lead starts two months later than planned.",
         .state = APPROVAL_STATE_APPROVED,
         .decidedBy = "mara.lind",
         .decidedHoursAgo = 8 * 24,
         .decision = "Confirmed with finance.",
         .app = "billing",
         .role = "payment-approver",
         .expiresInDays = 60},
    };
    // Follows the table's order, so the grant made by an approved row is already there for the
    // rows after it.
    for (const auto &r : requests)
        s.request(r);
}

// Builds the demo directory: a small set of people covering each person state used here, and the
// usual first steps, locks, roles and requests around them.
void seedDemo(Directory &directory)
{
    using enum v1::LinkedStore;
    Seeder s(directory);
    const auto disabled = v1::PERSON_STATE_DISABLED;
    const auto offboarded = v1::PERSON_STATE_OFFBOARDED;
    // Held as a list so that everyone is in the directory before anything refers to them. A new
    // row needs a user name of its own, since grants, requests and sessions find people by it.
    const std::vector<SeedPerson> people = {
        // Identity-admins, each created by a different admin.
        {.username = "admin",
         .displayName = "Alex Morgan",
         .createdBy = "system",
         .createdDaysAgo = 900,
         .note = "Demo administrator.",
         .linked = {{LINKED_STORE_CONSOLE, "amorgan"}},
         .consoleRoles = {rules::adminRole}},
        {.username = "mara.lind",
         .displayName = "Mara Lind",
         .createdBy = "admin",
         .createdDaysAgo = 700,
         .consoleRoles = {rules::adminRole}},
        {.username = "tomas.berg",
         .displayName = "Tomas Berg",
         .createdBy = "mara.lind",
         .createdDaysAgo = 500,
         .linked = {{LINKED_STORE_STATUS_BOARD, "tberg"}},
         .consoleRoles = {rules::adminRole}},
        {.username = "ines.koch",
         .displayName = "Ines Koch",
         .createdBy = "tomas.berg",
         .createdDaysAgo = 300,
         .consoleRoles = {rules::adminRole}},
        // Reader, self-service, first sign-in and locked.
        {.username = "auditor",
         .displayName = "Priya Raman",
         .createdBy = "mara.lind",
         .createdDaysAgo = 420,
         .note = "Internal audit.",
         .consoleRoles = {rules::auditorRole}},
        {.username = "member",
         .displayName = "Jonas Weber",
         .createdBy = "admin",
         .createdDaysAgo = 380,
         .linked = {{LINKED_STORE_CONSOLE, "jweber"},
                    {LINKED_STORE_OTHER, "jonas.weber@wiki", "", "Team wiki."}}},
        {.username = "newcomer",
         .displayName = "Nora Quist",
         .createdBy = "ines.koch",
         .createdDaysAgo = 1,
         .enrolled = false,
         .mustChangePassword = true,
         .lastSignInDaysAgo = -1,
         .note = "Starts on Monday."},
        {.username = "leo.park",
         .displayName = "Leo Park",
         .createdBy = "tomas.berg",
         .createdDaysAgo = 210,
         .locked = true},
        // Partly done first steps after a reset.
        {.username = "ben.carter",
         .displayName = "Ben Carter",
         .createdBy = "mara.lind",
         .createdDaysAgo = 260,
         .mustChangePassword = true,
         .note = "Password reset after a phone swap."},
        {.username = "clara.nilsen",
         .displayName = "Clara Nilsen",
         .createdBy = "ines.koch",
         .createdDaysAgo = 190,
         .enrolled = false,
         .lastSignInDaysAgo = 30},
        // Operator staff with linked accounts in every store.
        {.username = "anna.schmidt",
         .displayName = "Anna Schmidt",
         .createdBy = "admin",
         .createdDaysAgo = 640,
         .operatorId = "op-nordic",
         .linked = {{LINKED_STORE_ACTIVATION, "as-4411", "op-nordic", "Shift lead."},
                    {LINKED_STORE_STATUS_BOARD, "aschmidt"}}},
        {.username = "lucas.martin",
         .displayName = "Lucas Martin",
         .createdBy = "mara.lind",
         .createdDaysAgo = 610,
         .operatorId = "op-alpine",
         .linked = {{LINKED_STORE_ACTIVATION, "lm-0192", "op-alpine"}}},
        {.username = "eva.novak",
         .displayName = "Eva Novak",
         .createdBy = "tomas.berg",
         .createdDaysAgo = 580,
         .operatorId = "op-nordic",
         .linked = {{LINKED_STORE_ACTIVATION, "en-7730", "op-nordic"}}},
        {.username = "noah.jensen",
         .displayName = "Noah Jensen",
         .createdBy = "ines.koch",
         .createdDaysAgo = 150,
         .operatorId = "op-alpine"},
        {.username = "mia.horvat",
         .displayName = "Mia Horvat",
         .createdBy = "admin",
         .createdDaysAgo = 540,
         .linked = {{LINKED_STORE_CONSOLE, "mhorvat"}}},
        {.username = "liam.obrien",
         .displayName = "Liam O'Brien",
         .createdBy = "mara.lind",
         .createdDaysAgo = 520},
        {.username = "zoe.laurent",
         .displayName = "Zoé Laurent",
         .createdBy = "tomas.berg",
         .createdDaysAgo = 480,
         .linked = {{LINKED_STORE_OTHER, "zlaurent", "", "Ticket system."}}},
        {.username = "felix.braun",
         .displayName = "Felix Braun",
         .createdBy = "admin",
         .createdDaysAgo = 460},
        {.username = "hana.sato",
         .displayName = "Hana Sato",
         .createdBy = "ines.koch",
         .createdDaysAgo = 120,
         .lastSignInDaysAgo = 0},
        {.username = "ivan.petrov",
         .displayName = "Ivan Petrov",
         .createdBy = "mara.lind",
         .createdDaysAgo = 440,
         .linked = {{LINKED_STORE_STATUS_BOARD, "ipetrov"}}},
        {.username = "julia.costa",
         .displayName = "Julia Costa",
         .createdBy = "tomas.berg",
         .createdDaysAgo = 400},
        {.username = "karl.lund",
         .displayName = "Karl Lund",
         .createdBy = "admin",
         .createdDaysAgo = 360,
         .operatorId = "op-nordic"},
        {.username = "lea.dubois",
         .displayName = "Léa Dubois",
         .createdBy = "ines.koch",
         .createdDaysAgo = 90},
        {.username = "mateo.garcia",
         .displayName = "Mateo García",
         .createdBy = "mara.lind",
         .createdDaysAgo = 340},
        {.username = "nina.berg",
         .displayName = "Nina Berg",
         .createdBy = "tomas.berg",
         .createdDaysAgo = 320,
         .lastSignInDaysAgo = 14},
        {.username = "oskar.wolf", .displayName = "Oskar Wolf", .createdBy = "admin", .createdDaysAgo = 300},
        {.username = "paula.mendes",
         .displayName = "Paula Mendes",
         .createdBy = "ines.koch",
         .createdDaysAgo = 60},
        {.username = "rafael.silva",
         .displayName = "Rafael Silva",
         .createdBy = "mara.lind",
         .createdDaysAgo = 280,
         .operatorId = "op-alpine",
         .linked = {{LINKED_STORE_ACTIVATION, "rs-2208", "op-alpine"}}},
        {.username = "sara.ek", .displayName = "Sara Ek", .createdBy = "tomas.berg", .createdDaysAgo = 240},
        {.username = "theo.vance",
         .displayName = "Theo Vance",
         .createdBy = "admin",
         .createdDaysAgo = 220,
         .lastSignInDaysAgo = 45},
        {.username = "ulla.strand",
         .displayName = "Ulla Strand",
         .createdBy = "ines.koch",
         .createdDaysAgo = 45},
        {.username = "gina.moretti",
         .displayName = "Gina Moretti",
         .createdBy = "tomas.berg",
         .createdDaysAgo = 75,
         .operatorId = "op-nordic"},
        {.username = "hugo.lindqvist",
         .displayName = "Hugo Lindqvist",
         .createdBy = "admin",
         .createdDaysAgo = 15,
         .lastSignInDaysAgo = 3,
         .note = "Contractor until the end of the quarter."},
        {.username = "wren.adams",
         .displayName = "Wren Adams",
         .createdBy = "mara.lind",
         .createdDaysAgo = 30,
         .lastSignInDaysAgo = 1},
        // Disabled: can be enabled again through a request.
        {.username = "dana.fox",
         .displayName = "Dana Fox",
         .createdBy = "admin",
         .createdDaysAgo = 560,
         .state = disabled,
         .stateReason = "On extended leave until March.",
         .stateChangedBy = "mara.lind",
         .lastSignInDaysAgo = 70},
        {.username = "omar.haddad",
         .displayName = "Omar Haddad",
         .createdBy = "mara.lind",
         .createdDaysAgo = 330,
         .state = disabled,
         .stateReason = "Contract paused.",
         .stateChangedBy = "tomas.berg",
         .lastSignInDaysAgo = 40,
         .linked = {{LINKED_STORE_CONSOLE, "ohaddad"}}},
        {.username = "yuki.tanaka",
         .displayName = "Yuki Tanaka",
         .createdBy = "tomas.berg",
         .createdDaysAgo = 270,
         .state = disabled,
         .stateReason = "Phone lost; waiting for a new one.",
         .stateChangedBy = "ines.koch",
         .lastSignInDaysAgo = 20},
        // Offboarded: final; the records and user names stay.
        {.username = "erik.holm",
         .displayName = "Erik Holm",
         .createdBy = "admin",
         .createdDaysAgo = 800,
         .state = offboarded,
         .stateReason = "Left the company 2026-06-30.",
         .stateChangedBy = "admin",
         .lastSignInDaysAgo = 150,
         .linked = {{LINKED_STORE_CONSOLE, "eholm"}, {LINKED_STORE_ACTIVATION, "eh-1001", "op-nordic"}}},
        {.username = "sofia.rossi",
         .displayName = "Sofia Rossi",
         .createdBy = "mara.lind",
         .createdDaysAgo = 620,
         .state = offboarded,
         .stateReason = "Moved to a partner company.",
         .stateChangedBy = "tomas.berg",
         .lastSignInDaysAgo = 100},
        {.username = "max.keller",
         .displayName = "Max Keller",
         .createdBy = "tomas.berg",
         .createdDaysAgo = 450,
         .state = offboarded,
         .stateReason = "Contract ended 2026-09-15.",
         .stateChangedBy = "ines.koch",
         .lastSignInDaysAgo = 60,
         .operatorId = "op-alpine"},
    };
    for (const auto &person : people)
        s.add(person);

    // The addresses come from ranges reserved for documentation. One admin has two sessions, from
    // different addresses, and the 3h converts to the 180 minutes openSession takes.
    s.openSession("mara.lind", "192.0.2.24", "Quorvel 1.0.0 macOS", 40min);
    s.openSession("tomas.berg", "192.0.2.31", "Quorvel 1.0.0 macOS", 3h);
    s.openSession("tomas.berg", "198.51.100.7", "Quorvel 1.0.0 macOS", 20min);
    s.openSession("member", "192.0.2.77", "Quorvel 1.0.0 macOS", 10min);

    // Completes the four kinds of pending request. It goes through the shared approval code
    // instead of Seeder::request, and its target is one of the disabled people above.
    askForApproval(directory, v1::APPROVAL_KIND_ENABLE_PERSON, *directory.person("omar.haddad"), "tomas.berg",
                   "Back from the contract pause on Monday.");
    seedAccess(s);
    // Has to stay last: the trail is drawn from the people, grants and requests present now, so
    // anything seeded later would have no history.
    seedAuditHistory(directory);
}

// Builds a directory for volume: one identity-admin plus `count` generated people, so count + 1 in
// all, without sessions, requests or roles in other applications. The people depend only on their
// number, apart from passwords, secrets and the current time.
void seedLarge(Directory &directory, int count, int auditEntries)
{
    static constexpr const char *given[] = {"Ada",  "Ben",  "Cleo", "Dev",  "Elin", "Finn", "Gita", "Hugo",
                                            "Iris", "Jon",  "Kaia", "Lars", "Maja", "Nils", "Olga", "Per",
                                            "Rosa", "Sven", "Tara", "Ugo",  "Vera", "Wim",  "Xia",  "Yara"};
    static constexpr const char *family[] = {"Aalto",  "Berger", "Castro", "Dahl",  "Eriksen", "Fischer",
                                             "Gomez",  "Hansen", "Ibsen",  "Jovic", "Kovacs",  "Larsen",
                                             "Moreau", "Nagy",   "Olsen",  "Pike",  "Quinn",   "Riva"};
    Seeder s(directory);
    s.add({.username = "admin",
           .displayName = "Alex Morgan",
           .createdBy = "system",
           .createdDaysAgo = 900,
           .consoleRoles = {rules::adminRole}});
    // Starts at 1, so that the first person is user000001 and neither state rule below applies to
    // a number 0.
    for (int i = 1; i <= count; ++i) {
        char username[32];
        char display[64];
        // Six digits is a minimum width: 1'000'000, the most parseSeed allows, gives seven and
        // still fits the buffer.
        std::snprintf(username, sizeof username, "user%06d", i);
        std::snprintf(display, sizeof display, "%s %s %d", given[i % std::size(given)],
                      family[(i / std::size(given)) % std::size(family)], i);
        // The row points into the two buffers above, which lasts long enough because add() copies
        // the text before the next round. Ages cycle through 1 to 700 days: number 699 is 700 days
        // old and number 700 is one day old.
        SeedPerson person{.username = username,
                          .displayName = display,
                          .createdBy = "admin",
                          .createdDaysAgo = 1 + i % 700};
        // Tested first, so that a multiple of both, such as 50, is offboarded and not disabled. Of
        // every 50 people two are offboarded (25 and 50) and four disabled (10, 20, 30 and 40).
        if (i % 25 == 0) {
            person.state = v1::PERSON_STATE_OFFBOARDED;
            person.stateReason = "Left.";
            person.stateChangedBy = "admin";
        } else if (i % 10 == 0) {
            person.state = v1::PERSON_STATE_DISABLED;
            person.stateReason = "Paused.";
            person.stateChangedBy = "admin";
        }
        s.add(person);
    }
    // Uses generated entries instead of a history drawn from the records, so the length of the
    // trail is set apart from the number of people.
    seedBulkAudit(directory, auditEntries);
}

} // namespace

// Accepts "demo", "empty", "large:<people>" or "large:<people>:<audit entries>", matched exactly
// and with case. Anything else gives nullopt, and so does a number out of range.
std::optional<SeedChoice> parseSeed(std::string_view text)
{
    SeedChoice choice;
    choice.text = std::string(text);
    // Leaves the kind untouched, so this relies on a new SeedChoice being a Demo one.
    if (text == "demo")
        return choice;
    if (text == "empty") {
        choice.kind = SeedChoice::Kind::Empty;
        return choice;
    }
    constexpr std::string_view large = "large:";
    // rfind with position 0 can only match at the start, which makes it a prefix test.
    if (text.rfind(large, 0) != 0)
        return std::nullopt;
    auto digits = text.substr(large.size());
    std::string_view audit;
    // Splits at the first colon: "500:20000" becomes 500 people and 20000 entries. Without a
    // colon, auditEntries keeps the default of SeedChoice.
    if (const auto colon = digits.find(':'); colon != std::string_view::npos) {
        audit = digits.substr(colon + 1);
        digits = digits.substr(0, colon);
        const auto [end, error] =
            std::from_chars(audit.data(), audit.data() + audit.size(), choice.auditEntries);
        // The whole part must be a number. "20000x" and "10:3" stop early at a character that is
        // no digit, an empty part after the colon is an error, and a number too big for the type
        // is reported as one. A minus sign is parsed, then refused by the lower limit.
        if (error != std::errc() || end != audit.data() + audit.size() || choice.auditEntries < 1 ||
            choice.auditEntries > 10'000'000)
            return std::nullopt;
    }
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), choice.count);
    // The same checks as for the entries, so "large:" without a number is refused here.
    if (error != std::errc() || end != digits.data() + digits.size() || choice.count < 1 ||
        choice.count > 1'000'000)
        return std::nullopt;
    choice.kind = SeedChoice::Kind::Large;
    return choice;
}

// Only adds to the directory and does not clear it first, so it is meant for one that is still
// empty.
void seedDirectory(Directory &directory, const SeedChoice &choice)
{
    switch (choice.kind) {
    case SeedChoice::Kind::Demo:
        seedDemo(directory);
        break;
    case SeedChoice::Kind::Empty:
        // "Empty" still has one identity-admin, since somebody must be able to add the others.
        // Created one day ago, the account has its role granted 22 hours ago; no audit entries are
        // seeded here.
        Seeder(directory).add({.username = "admin",
                               .displayName = "Alex Morgan",
                               .createdBy = "system",
                               .createdDaysAgo = 1,
                               .consoleRoles = {rules::adminRole}});
        break;
    case SeedChoice::Kind::Large:
        seedLarge(directory, choice.count, choice.auditEntries);
        break;
    }
}

} // namespace quorvel::devserver
