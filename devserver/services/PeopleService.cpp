/*
 * Answers the calls that list, show, create and change people. A change first passes its checks,
 * then alters the person in place, and then records an audit entry with the states before and
 * after together with its events. The calls on an existing person share changeTarget for their
 * first checks and add their own afterwards. Enabling someone, giving a privileged role, and
 * resetting the second factor of someone who holds one only open an approval request.
 */
#include "services/PeopleService.h"

#include "model/Approvals.h"
#include "model/Rules.h"
#include "rpc/Checks.h"
#include "services/ApprovalFlow.h"
#include "services/GrantRules.h"
#include "services/LinkedAccounts.h"
#include "services/PeopleListing.h"
#include "services/PersonChanges.h"
#include "services/Views.h"

#include <optional>
#include <regex>

namespace quorvel::devserver {

namespace {

constexpr char service[] = "/veltrin.identity.v1.PeopleService/";

std::string method(const char *name)
{
    return std::string(service) + name;
}

// The checks every change to someone shares, in the order they answer:
// role (7), the person (5), the reason (3), the version (10).
struct Change {
    // Refers to the request's text, as reason does, so a Change must not outlive the request it
    // was built from.
    std::string_view username;
    // Left empty when the call carries no version, as in UnlockSignIn; the version check is then
    // skipped.
    std::optional<std::int64_t> expectedVersion;
    // Null means that the call asks for no reason, as in UpdatePerson. A reason that is present
    // but empty is still passed to requireReason.
    const std::string *reason = nullptr;
};

// The target may be used only after OK. It points at the directory's own record, so what a handler
// changes through it is changed for good, and every refusal has to come before the first change.
grpc::Status changeTarget(Directory &directory, const Caller &caller, const Change &change,
                          PersonRecord *&target)
{
    if (auto s = requireAdmin(caller); !s.ok())
        return s;
    if (auto s = findPerson(directory, change.username, target); !s.ok())
        return s;
    if (change.reason)
        if (auto s = requireReason(*change.reason); !s.ok())
            return s;
    // Tests whether a version was supplied, not its value: an expected version of 0 is still
    // compared.
    if (change.expectedVersion)
        return checkVersion(*target, *change.expectedVersion);
    return grpc::Status::OK;
}

// Expects text that is already trimmed: a name made only of spaces then has length 0 and is
// refused. The messages spell out the limits, so they have to change together with the constants
// in rules.
grpc::Status checkNameAndNote(const std::string &displayName, const std::string &note)
{
    const int length = textLength(displayName);
    if (length < 1 || length > rules::maxDisplayName)
        return failure(grpc::StatusCode::INVALID_ARGUMENT, "Give the full name, 1 to 80 characters.");
    if (textLength(note) > rules::maxNote)
        return failure(grpc::StatusCode::INVALID_ARGUMENT, "Keep the note to 1000 characters.");
    return grpc::Status::OK;
}

// The last argument completes the message: "password" gives "Change your own password on the Me
// screen, not here."
grpc::Status refuseSelf(const Caller &caller, const PersonRecord &target, const char *what)
{
    if (!caller.isSelf(target))
        return grpc::Status::OK;
    return failure(grpc::StatusCode::FAILED_PRECONDITION,
                   std::string("Change your own ") + what + " on the Me screen, not here.");
}

} // namespace

PeopleService::PeopleService(Calls &calls) : calls_(calls)
{
}

grpc::ServerUnaryReactor *PeopleService::ListPeople(grpc::CallbackServerContext *context,
                                                    const v1::ListPeopleRequest *request,
                                                    v1::ListPeopleResponse *response)
{
    return calls_.unary(context, method("ListPeople"), Access::Full, [=, this](Caller &caller) {
        if (auto s = requireReader(caller); !s.ok())
            return s;
        return listPeople(calls_.directory(), *request, *response);
    });
}

grpc::ServerUnaryReactor *PeopleService::GetPerson(grpc::CallbackServerContext *context,
                                                   const v1::GetPersonRequest *request,
                                                   v1::GetPersonResponse *response)
{
    return calls_.unary(context, method("GetPerson"), Access::Full, [=, this](Caller &caller) {
        auto &directory = calls_.directory();
        PersonRecord *person = nullptr;
        // A caller who cannot read gets the answer of the reader check in place of "not found", so
        // the reply does not give away that the name is unknown.
        if (auto s = findPerson(directory, request->username(), person); !s.ok())
            return caller.canRead ? s : requireReader(caller);
        // Comes after the lookup because the check also takes into account which person is being
        // read.
        if (auto s = requireReader(caller, person); !s.ok())
            return s;
        *response->mutable_person() = person->person;
        for (const v1::Grant *grant : directory.activeGrantsOf(*person))
            *response->add_grants() = *grant;
        for (const SessionRecord *session : directory.sessionsOf(*person))
            *response->add_sessions() = sessionView(*session, *person, &caller);
        // The approvers are filled in on the directory's own request before it is copied, so the
        // copy in the response includes them.
        for (v1::ApprovalRequest *pending : directory.pendingAbout(person->username())) {
            fillApprovers(directory, *pending);
            *response->add_pending_requests() = *pending;
        }
        return grpc::Status::OK;
    });
}

// Everything that can refuse runs before addPerson. Once the person is stored there is no failing
// return, so a refused call leaves neither a person nor a part of the grants behind.
grpc::ServerUnaryReactor *PeopleService::CreatePerson(grpc::CallbackServerContext *context,
                                                      const v1::CreatePersonRequest *request,
                                                      v1::CreatePersonResponse *response)
{
    return calls_.unary(context, method("CreatePerson"), Access::Full, [=, this](Caller &caller) {
        auto &directory = calls_.directory();
        if (auto s = requireAdmin(caller); !s.ok())
            return s;
        if (auto s = refuseWhileFrozen(directory); !s.ok())
            return s;
        // One leading character plus 1 to 31 more gives the 2 to 32 of the message: "a" is refused
        // and "ab" passes. The name is not trimmed, so a stray space is refused too. Being static,
        // the pattern is compiled only once.
        static const std::regex usernameRule("^[a-z0-9][a-z0-9._-]{1,31}$");
        const std::string &username = request->username();
        if (!std::regex_match(username, usernameRule))
            return failure(
                grpc::StatusCode::INVALID_ARGUMENT,
                "A user name has 2 to 32 characters: lower-case letters, digits, dot, underscore and "
                "hyphen, starting with a letter or digit.");
        const std::string displayName = trim(request->display_name());
        const std::string note = trim(request->note());
        if (auto s = checkNameAndNote(displayName, note); !s.ok())
            return s;
        if (directory.person(username))
            return failure(grpc::StatusCode::ALREADY_EXISTS,
                           "The user name " + username + " is taken. User names are never reused.");
        // Checked against a stand-in of the new person, so that nothing is
        // created when one of the grants is refused.
        const std::vector<v1::GrantSpec> grants(request->grants().begin(), request->grants().end());
        PersonRecord newcomer;
        newcomer.person.set_username(username);
        // Each spec is a reference into grants, which checkGrantSpec needs in order to leave the
        // spec itself out when it compares it with the others.
        for (const auto &spec : grants)
            if (auto s = checkGrantSpec(directory, newcomer, spec, grants); !s.ok())
                return s;

        // Read once, so the creation, the first state change and the linked accounts all carry the
        // same time.
        const TimePoint now = directory.now();
        PersonRecord record;
        auto &p = record.person;
        // Writes straight into the new record, which is still local: on failure it is simply
        // dropped. With no existing list, every account is stamped as added by the caller.
        if (auto s = mergeLinkedAccounts(request->linked_accounts(), {}, caller.person->username(), now,
                                         *p.mutable_linked_accounts());
            !s.ok())
            return s;
        const std::string password = newOneTimePassword();
        record.password = hashPassword(password);
        record.givenPassword = password;
        p.set_username(username);
        p.set_display_name(displayName);
        p.set_note(note);
        p.set_state(v1::PERSON_STATE_ACTIVE);
        // Whoever creates the person sees the first password in the response, so the newcomer has
        // to replace it.
        p.set_must_change_password(true);
        p.set_created_by(caller.person->username());
        *p.mutable_created_at() = toTimestamp(now);
        *p.mutable_state_changed_at() = toTimestamp(now);
        p.set_state_changed_by(caller.person->username());
        // The starting point for the expected_version that later changes are checked against.
        p.set_version(1);
        // The record is moved into the directory, so p no longer describes the person and only
        // created is used from here on.
        const PersonRecord &created = directory.addPerson(std::move(record));
        // Recorded before the grants, so the trail shows the person first and then what was given
        // to them.
        directory.record(caller.actor(), personAudit("person.create", {}, created.person),
                         {personEvent(v1::IDENTITY_EVENT_KIND_PERSON_CREATED, created.person)});
        // An ordinary role is granted now and a privileged one waits for approval: asking for one
        // of each returns one grant and one request. The holder's state needs no check, since it
        // was set to active above.
        for (const auto &spec : grants) {
            if (directory.registry().isPrivileged(spec.app_id(), spec.role()))
                *response->add_approval_requests() = requestApproval(
                    directory, caller, v1::APPROVAL_KIND_GRANT_ROLE, created, spec.reason(), &spec);
            else
                *response->add_grants() =
                    makeGrant(directory, created, spec, caller.actor(), caller.person->username());
        }
        *response->mutable_person() = created.person;
        response->set_initial_password(password);
        return grpc::Status::OK;
    });
}

grpc::ServerUnaryReactor *PeopleService::UpdatePerson(grpc::CallbackServerContext *context,
                                                      const v1::UpdatePersonRequest *request,
                                                      v1::Person *response)
{
    return calls_.unary(context, method("UpdatePerson"), Access::Full, [=, this](Caller &caller) {
        auto &directory = calls_.directory();
        PersonRecord *target = nullptr;
        const std::string displayName = trim(request->display_name());
        const std::string note = trim(request->note());
        // No reason is passed, because this call asks for none.
        if (auto s = changeTarget(directory, caller,
                                  {request->username(), request->expected_version(), nullptr}, target);
            !s.ok())
            return s;
        // Runs after the shared checks, so a wrong version is answered before a bad name.
        if (auto s = checkNameAndNote(displayName, note); !s.ok())
            return s;
        if (auto s = requireNotOffboarded(*target); !s.ok())
            return s;
        // Copied before the first change; otherwise the audit entry would show the new values on
        // both sides.
        const v1::Person before = target->person;
        target->person.set_display_name(displayName);
        target->person.set_note(note);
        // Raised before recording and answering, so the event and the response carry the new
        // version, which the client needs for its next change.
        bumpVersion(*target);
        directory.record(caller.actor(), personAudit("person.update", before, target->person),
                         {personEvent(v1::IDENTITY_EVENT_KIND_PERSON_UPDATED, target->person)});
        *response = target->person;
        return grpc::Status::OK;
    });
}

grpc::ServerUnaryReactor *PeopleService::DisablePerson(grpc::CallbackServerContext *context,
                                                       const v1::DisablePersonRequest *request,
                                                       v1::Person *response)
{
    // Takes effect at once and is not stopped by a freeze, unlike enabling the person again.
    return calls_.unary(context, method("DisablePerson"), Access::Full, [=, this](Caller &caller) {
        auto &directory = calls_.directory();
        PersonRecord *target = nullptr;
        if (auto s =
                changeTarget(directory, caller,
                             {request->username(), request->expected_version(), &request->reason()}, target);
            !s.ok())
            return s;
        if (auto s = requireNotOffboarded(*target); !s.ok())
            return s;
        if (target->person.state() == v1::PERSON_STATE_DISABLED)
            return failure(grpc::StatusCode::FAILED_PRECONDITION,
                           target->username() + " is already disabled.");
        const v1::Person before = target->person;
        setPersonState(*target, v1::PERSON_STATE_DISABLED, caller.person->username(), request->reason(),
                       directory.now());
        // Ends the sessions along with the state change, so that a disabled person does not stay
        // signed in.
        auto events = directory.closeSessionsOf(*target);
        // The person's own event goes to the front, so readers learn of the disabling before the
        // session events that follow from it.
        events.insert(events.begin(), personEvent(v1::IDENTITY_EVENT_KIND_PERSON_DISABLED, target->person));
        directory.record(caller.actor(),
                         personAudit("person.disable", before, target->person, trim(request->reason())),
                         std::move(events));
        *response = target->person;
        return grpc::Status::OK;
    });
}

// Never enables anyone by itself: the response is the approval request, and the person's state and
// version are left alone here.
grpc::ServerUnaryReactor *PeopleService::EnablePerson(grpc::CallbackServerContext *context,
                                                      const v1::EnablePersonRequest *request,
                                                      v1::ApprovalRequest *response)
{
    return calls_.unary(context, method("EnablePerson"), Access::Full, [=, this](Caller &caller) {
        auto &directory = calls_.directory();
        PersonRecord *target = nullptr;
        if (auto s =
                changeTarget(directory, caller,
                             {request->username(), request->expected_version(), &request->reason()}, target);
            !s.ok())
            return s;
        // Only an active person is turned away; someone disabled or offboarded goes on to the
        // request. This comes before the freeze test, so it is answered the same way during a
        // freeze.
        if (target->person.state() == v1::PERSON_STATE_ACTIVE)
            return failure(grpc::StatusCode::FAILED_PRECONDITION, target->username() + " is already active.");
        if (auto s = refuseWhileFrozen(directory); !s.ok())
            return s;
        if (auto s = refuseIfAsked(
                directory, *target,
                [](const v1::ApprovalRequest &r) { return r.kind() == v1::APPROVAL_KIND_ENABLE_PERSON; },
                "A request to enable " + target->username() + " is already waiting for approval.");
            !s.ok())
            return s;
        *response =
            requestApproval(directory, caller, v1::APPROVAL_KIND_ENABLE_PERSON, *target, request->reason());
        return grpc::Status::OK;
    });
}

// Works in a fixed order: state and sessions, then grants, then waiting requests, each with its
// own audit entry. The refusals all come before the first change, so the sequence is not broken
// off halfway by a failed check. There is no freeze test, because the call only takes access away.
grpc::ServerUnaryReactor *PeopleService::OffboardPerson(grpc::CallbackServerContext *context,
                                                        const v1::OffboardPersonRequest *request,
                                                        v1::OffboardPersonResponse *response)
{
    return calls_.unary(context, method("OffboardPerson"), Access::Full, [=, this](Caller &caller) {
        auto &directory = calls_.directory();
        PersonRecord *target = nullptr;
        if (auto s =
                changeTarget(directory, caller,
                             {request->username(), request->expected_version(), &request->reason()}, target);
            !s.ok())
            return s;
        // A disabled person is accepted, so offboarding can follow an earlier disabling.
        if (target->person.state() == v1::PERSON_STATE_OFFBOARDED)
            return failure(grpc::StatusCode::FAILED_PRECONDITION,
                           target->username() + " is already offboarded.");
        const std::string reason = trim(request->reason());
        const TimePoint now = directory.now();
        const Actor actor = caller.actor();
        const v1::Person before = target->person;
        setPersonState(*target, v1::PERSON_STATE_OFFBOARDED, actor.username, reason, now);
        auto events = directory.closeSessionsOf(*target);
        // Counted before the person's own event is added. With two session events the response
        // says 2, while three events are recorded.
        response->set_sessions_ended(static_cast<int>(events.size()));
        events.insert(events.begin(), personEvent(v1::IDENTITY_EVENT_KIND_PERSON_OFFBOARDED, target->person));
        directory.record(actor, personAudit("person.offboard", before, target->person, reason),
                         std::move(events));

        // endGrant changes the directory's grant, so the copy in the response already carries the
        // end and the reason.
        for (v1::Grant *grant : directory.activeGrantsOf(*target)) {
            endGrant(directory, *grant, actor, reason);
            *response->add_grants_ended() = *grant;
        }
        // Requests about this person would otherwise keep waiting for a decision after the
        // offboarding. Each one is cancelled with the caller as the decider and recorded
        // separately.
        for (v1::ApprovalRequest *pending : directory.pendingAbout(target->username())) {
            // Keeps the waiting state for the audit entry, since the request is changed in place
            // right after this.
            const v1::ApprovalRequest requestBefore = *pending;
            pending->set_state(v1::APPROVAL_STATE_CANCELLED);
            pending->set_decided_by(actor.username);
            *pending->mutable_decided_at() = toTimestamp(now);
            pending->set_decision_reason(target->username() + " was offboarded.");
            directory.record(
                actor, requestAudit("approval.cancel", requestBefore, *pending, pending->decision_reason()),
                {requestEvent(*pending)});
            response->add_requests_cancelled(pending->id());
        }
        // The accounts in other stores are not closed by this call; the steps tell the caller what
        // remains to be done by hand. A person without linked accounts gets none.
        for (auto &step : offboardingSteps(target->person))
            *response->add_remaining_steps() = std::move(step);
        *response->mutable_person() = target->person;
        return grpc::Status::OK;
    });
}

// Replaces the password at once, without an approval, even for someone who holds a privileged
// role. The freeze does stop it, as the caller receives a password that works for another person.
grpc::ServerUnaryReactor *PeopleService::ResetPassword(grpc::CallbackServerContext *context,
                                                       const v1::ResetPasswordRequest *request,
                                                       v1::ResetPasswordResponse *response)
{
    return calls_.unary(context, method("ResetPassword"), Access::Full, [=, this](Caller &caller) {
        auto &directory = calls_.directory();
        PersonRecord *target = nullptr;
        if (auto s =
                changeTarget(directory, caller,
                             {request->username(), request->expected_version(), &request->reason()}, target);
            !s.ok())
            return s;
        // Has to follow changeTarget, which finds the target that is compared with the caller.
        if (auto s = refuseSelf(caller, *target, "password"); !s.ok())
            return s;
        if (auto s = refuseWhileFrozen(directory); !s.ok())
            return s;
        if (auto s = requireNotOffboarded(*target); !s.ok())
            return s;
        const v1::Person before = target->person;
        const std::string password = newOneTimePassword();
        target->password = hashPassword(password);
        target->givenPassword = password;
        // The caller knows the new password, so the person must choose another one.
        target->person.set_must_change_password(true);
        bumpVersion(*target);
        // Sessions that were opened with the old password must not survive the reset.
        auto events = directory.closeSessionsOf(*target);
        events.insert(events.begin(), personEvent(v1::IDENTITY_EVENT_KIND_PASSWORD_RESET, target->person));
        directory.record(
            caller.actor(),
            personAudit("person.reset-password", before, target->person, trim(request->reason())),
            std::move(events));
        *response->mutable_person() = target->person;
        response->set_initial_password(password);
        return grpc::Status::OK;
    });
}

// Takes one of two paths. For someone with a privileged role it only opens an approval request and
// returns the person unchanged; for others it resets the factor at once. Both paths share the
// checks above the split.
grpc::ServerUnaryReactor *PeopleService::ResetSecondFactor(grpc::CallbackServerContext *context,
                                                           const v1::ResetSecondFactorRequest *request,
                                                           v1::ResetSecondFactorResponse *response)
{
    return calls_.unary(context, method("ResetSecondFactor"), Access::Full, [=, this](Caller &caller) {
        auto &directory = calls_.directory();
        PersonRecord *target = nullptr;
        if (auto s =
                changeTarget(directory, caller,
                             {request->username(), request->expected_version(), &request->reason()}, target);
            !s.ok())
            return s;
        if (auto s = refuseSelf(caller, *target, "second factor"); !s.ok())
            return s;
        if (auto s = refuseWhileFrozen(directory); !s.ok())
            return s;
        if (auto s = requireNotOffboarded(*target); !s.ok())
            return s;
        // Tested before the split, so no approval is requested for a reset that would have nothing
        // to do.
        if (!target->person.second_factor_enrolled())
            return failure(grpc::StatusCode::FAILED_PRECONDITION,
                           target->username() + " has no second factor to reset.");
        // Depends on the roles of the target, not of the caller. Without this step, one admin
        // alone could strip the second factor from a privileged account.
        if (directory.holdsPrivilegedRole(*target)) {
            if (auto s = refuseIfAsked(
                    directory, *target,
                    [](const v1::ApprovalRequest &r) {
                        return r.kind() == v1::APPROVAL_KIND_RESET_SECOND_FACTOR;
                    },
                    "A request to reset the second factor of " + target->username() +
                        " is already waiting for approval.");
                !s.ok())
                return s;
            *response->mutable_approval_request() = requestApproval(
                directory, caller, v1::APPROVAL_KIND_RESET_SECOND_FACTOR, *target, request->reason());
            *response->mutable_person() = target->person;
            // Leaves before the direct reset below; the response is told apart by its approval
            // request.
            return grpc::Status::OK;
        }
        resetSecondFactor(directory, *target, caller.actor(), request->reason());
        *response->mutable_person() = target->person;
        return grpc::Status::OK;
    });
}

grpc::ServerUnaryReactor *PeopleService::UnlockSignIn(grpc::CallbackServerContext *context,
                                                      const v1::UnlockSignInRequest *request,
                                                      v1::Person *response)
{
    return calls_.unary(context, method("UnlockSignIn"), Access::Full, [=, this](Caller &caller) {
        auto &directory = calls_.directory();
        PersonRecord *target = nullptr;
        // The request carries no version, so an unlock is not refused because the person was
        // changed in the meantime.
        if (auto s = changeTarget(directory, caller, {request->username(), std::nullopt, &request->reason()},
                                  target);
            !s.ok())
            return s;
        // A lock that has run out by now needs no unlocking and is refused, even when locked_until
        // is still set.
        if (!target->isLocked(directory.now()))
            return failure(grpc::StatusCode::FAILED_PRECONDITION,
                           "Sign-in for " + target->username() + " is not locked.");
        if (auto s = refuseWhileFrozen(directory); !s.ok())
            return s;
        const v1::Person before = target->person;
        target->person.clear_locked_until();
        // Cleared together with the lock; otherwise the earlier failures would still be counted
        // after the unlock.
        target->failedSignIns = 0;
        bumpVersion(*target);
        directory.record(caller.actor(),
                         personAudit("person.unlock", before, target->person, trim(request->reason())),
                         {personEvent(v1::IDENTITY_EVENT_KIND_PERSON_UPDATED, target->person)});
        *response = target->person;
        return grpc::Status::OK;
    });
}

grpc::ServerUnaryReactor *PeopleService::SetLinkedAccounts(grpc::CallbackServerContext *context,
                                                           const v1::SetLinkedAccountsRequest *request,
                                                           v1::Person *response)
{
    return calls_.unary(context, method("SetLinkedAccounts"), Access::Full, [=, this](Caller &caller) {
        auto &directory = calls_.directory();
        PersonRecord *target = nullptr;
        if (auto s = changeTarget(directory, caller,
                                  {request->username(), request->expected_version(), nullptr}, target);
            !s.ok())
            return s;
        // A separate list, because mergeLinkedAccounts empties its output before reading the
        // stored accounts. It also leaves the person untouched when an entry is refused.
        LinkedList merged;
        if (auto s = mergeLinkedAccounts(request->linked_accounts(), target->person.linked_accounts(),
                                         caller.person->username(), directory.now(), merged);
            !s.ok())
            return s;
        // Comes after the merge, so a faulty list is reported first even for someone offboarded;
        // the merged list is then discarded.
        if (auto s = requireNotOffboarded(*target); !s.ok())
            return s;
        const v1::Person before = target->person;
        *target->person.mutable_linked_accounts() = std::move(merged);
        // Happens even when the submitted list equals the stored one, so each successful call
        // makes older expected versions stale.
        bumpVersion(*target);
        directory.record(caller.actor(), personAudit("person.set-linked-accounts", before, target->person),
                         {personEvent(v1::IDENTITY_EVENT_KIND_PERSON_UPDATED, target->person)});
        *response = target->person;
        return grpc::Status::OK;
    });
}

} // namespace quorvel::devserver
