/*
 * Handles sign-in and sign-out, the caller's own details, password changes and enrolment of a
 * second factor. Login is open to anyone and creates a session; the other methods ask for
 * FirstSignIn access and work on the caller's person and session. Enrolment takes two calls: the
 * first stores an offered secret on the person, the second confirms it with a code and puts it in
 * use. A password change or a completed enrolment can lift the session's restriction, whichever
 * comes last. Changes to a person follow one order: copy the old state, change it, bump the
 * version, then record both states.
 */
#include "services/AuthService.h"

#include "auth/PasswordPolicy.h"
#include "auth/Totp.h"
#include "model/Rules.h"
#include "rpc/Checks.h"
#include "services/Views.h"

namespace quorvel::devserver {

namespace {

const std::string wrongCredentials = "The user name, password or code is not right.";

// A code of the person's factor, not used before (unless reuse is allowed).
bool acceptCode(Directory &directory, PersonRecord &person, std::string_view code)
{
    // A code belongs to a time step, and a step at or below the last used one is refused. After
    // step 100, codes for 99 and 100 fail and one for 101 passes.
    const auto step = totp::matchingStep(person.totpSecret, trim(code), directory.now());
    if (!step || (*step <= person.lastUsedStep && !directory.codeReuseAllowed))
        return false;
    // With reuse allowed an older step can get this far; taking the maximum keeps the mark from
    // moving back.
    person.lastUsedStep = std::max(person.lastUsedStep, *step);
    return true;
}

std::string lockedMessage(const PersonRecord &person)
{
    return "Sign-in for " + person.username() + " is locked after too many failed attempts, until " +
           formatUtc(fromTimestamp(person.person.locked_until())) +
           ". Try again then, or ask an identity-admin to unlock it.";
}

v1::AuditEntry signInEntry(std::string action, const PersonRecord &person)
{
    v1::AuditEntry entry;
    entry.set_action(std::move(action));
    entry.set_target_username(person.username());
    entry.set_object_type("person");
    entry.set_object_id(person.person.id());
    return entry;
}

// Records and counts a failed password or code, and locks the person when the count reaches the
// limit. Were the limit 3, two failures would get the general message and the third the lock
// message. The failure that locks leaves two audit entries, one for the attempt and one for the
// lock.
grpc::Status refuseSignIn(Directory &directory, PersonRecord &person, const Actor &actor)
{
    directory.record(actor, signInEntry("auth.sign-in-failed", person));
    if (++person.failedSignIns < rules::failuresBeforeLock)
        return failure(grpc::StatusCode::UNAUTHENTICATED, wrongCredentials);

    // A copy, not a reference: the audit entry needs the state from before the lock.
    const v1::Person before = person.person;
    // Counting starts afresh, so after the lock has run out a single failure does not lock the
    // person again.
    person.failedSignIns = 0;
    *person.person.mutable_locked_until() = toTimestamp(directory.now() + rules::lockDuration);
    bumpVersion(person);
    directory.record(actor, personAudit("auth.lock", before, person.person),
                     {personEvent(v1::IDENTITY_EVENT_KIND_PERSON_UPDATED, person.person)});
    return failure(grpc::StatusCode::UNAUTHENTICATED, lockedMessage(person));
}

// Checks run in a fixed order: name, lock, password, account state, second factor. Only a wrong
// password or a wrong code goes through refuseSignIn() and counts towards a lock; the other
// refusals return directly and change nothing.
grpc::Status signIn(Directory &directory, const v1::LoginRequest &request, const Caller &caller,
                    v1::LoginResponse &response)
{
    const std::string username = trim(request.username());
    PersonRecord *person = directory.person(username);
    // There is no record on which to count a failure, so this returns the general message without
    // an audit entry.
    if (!person)
        return failure(grpc::StatusCode::UNAUTHENTICATED, wrongCredentials);
    const Actor actor{username, caller.remoteAddress};
    // Comes before the password check, so during a lock even the right password is refused, and
    // further attempts are not counted.
    if (person->isLocked(directory.now()))
        return failure(grpc::StatusCode::UNAUTHENTICATED, lockedMessage(*person));
    if (!passwordMatches(person->password, request.password()))
        return refuseSignIn(directory, *person, actor);
    // Tested after the password, so the account's state is told only to someone who has entered
    // the right one.
    if (person->person.state() == v1::PERSON_STATE_DISABLED)
        return failure(
            grpc::StatusCode::UNAUTHENTICATED,
            "This account is disabled. An identity-admin has to enable it before you can sign in.");
    if (person->person.state() != v1::PERSON_STATE_ACTIVE)
        return failure(grpc::StatusCode::UNAUTHENTICATED,
                       "This account has been offboarded and cannot sign in.");
    if (person->person.second_factor_enrolled()) {
        // A missing code is not a failed attempt: a client can send the password alone, learn that
        // a code is needed and ask for it.
        if (trim(request.totp()).empty())
            return failure(grpc::StatusCode::UNAUTHENTICATED,
                           "This account needs its second factor: enter the six-digit code from your "
                           "authenticator app.");
        if (!acceptCode(directory, *person, request.totp()))
            return refuseSignIn(directory, *person, actor);
    }

    // Cleared only once every check has passed. The right password with a wrong code leaves the
    // count standing, so wrong codes add up to a lock.
    person->failedSignIns = 0;
    *person->person.mutable_last_sign_in_at() = toTimestamp(directory.now());
    const auto opened = directory.openSession(*person, caller.remoteAddress, caller.client);
    response.set_token(opened.token);
    response.set_idle_timeout_seconds(std::chrono::duration_cast<Seconds>(opened.record->idle).count());
    *response.mutable_absolute_expires_at() = opened.record->session.absolute_expires_at();
    response.set_must_change_password(person->person.must_change_password());
    // Tells the client that enrolment is still to be done; sign-in without a second factor
    // succeeds here and is not refused.
    response.set_needs_enrolment(!person->person.second_factor_enrolled());
    *response.mutable_person() = person->person;

    auto entry = signInEntry("auth.sign-in", *person);
    // The entry starts out describing the person; its object becomes the new session, while the
    // target user name stays.
    entry.set_object_type("session");
    entry.set_object_id(opened.record->session.id());
    directory.record(actor, std::move(entry));
    return grpc::Status::OK;
}

} // namespace

AuthService::AuthService(Calls &calls) : calls_(calls)
{
}

grpc::ServerUnaryReactor *AuthService::Login(grpc::CallbackServerContext *context,
                                             const v1::LoginRequest *request, v1::LoginResponse *response)
{
    return calls_.unary(
        context, "/veltrin.identity.v1.AuthService/Login", Access::Anyone,
        [=, this](Caller &caller) { return signIn(calls_.directory(), *request, caller, *response); });
}

grpc::ServerUnaryReactor *AuthService::Logout(grpc::CallbackServerContext *context, const v1::LogoutRequest *,
                                              v1::LogoutResponse *)
{
    return calls_.unary(context, "/veltrin.identity.v1.AuthService/Logout", Access::FirstSignIn,
                        [=, this](Caller &caller) {
                            auto &directory = calls_.directory();
                            // Filled in before the session is closed, because the session id is
                            // read from it.
                            v1::AuditEntry entry;
                            entry.set_action("auth.sign-out");
                            entry.set_target_username(caller.person->username());
                            entry.set_object_type("session");
                            entry.set_object_id(caller.session->session.id());
                            auto event = directory.closeSession(caller.session->session.id());
                            // The session has just been closed, so the pointer is cleared before
                            // the rest of the call can follow it.
                            caller.session = nullptr;
                            directory.record(caller.actor(), std::move(entry), {std::move(event)});
                            return grpc::Status::OK;
                        });
}

grpc::ServerUnaryReactor *AuthService::WhoAmI(grpc::CallbackServerContext *context, const v1::WhoAmIRequest *,
                                              v1::WhoAmIResponse *response)
{
    return calls_.unary(
        context, "/veltrin.identity.v1.AuthService/WhoAmI", Access::FirstSignIn, [=, this](Caller &caller) {
            auto &directory = calls_.directory();
            *response->mutable_person() = caller.person->person;
            // The grants are copied into the response, as the directory hands out pointers to its
            // own records.
            for (const v1::Grant *grant : directory.activeGrantsOf(*caller.person))
                *response->add_grants() = *grant;
            for (auto &roles : appRolesOf(directory, *caller.person))
                *response->add_apps() = std::move(roles);
            *response->mutable_session() = sessionView(*caller.session, *caller.person, &caller);
            response->set_restricted(caller.restricted);
            response->set_cache_ttl_seconds(rules::whoAmICacheSeconds);
            return grpc::Status::OK;
        });
}

grpc::ServerUnaryReactor *AuthService::ChangePassword(grpc::CallbackServerContext *context,
                                                      const v1::ChangePasswordRequest *request,
                                                      v1::ChangePasswordResponse *response)
{
    return calls_.unary(
        context, "/veltrin.identity.v1.AuthService/ChangePassword", Access::FirstSignIn,
        [=, this](Caller &caller) {
            auto &directory = calls_.directory();
            PersonRecord &person = *caller.person;
            if (!passwordMatches(person.password, request->old_password()))
                return failure(grpc::StatusCode::INVALID_ARGUMENT, "Your current password is not right.");
            // An empty refusal means that the new password is acceptable; otherwise the text goes
            // to the caller as it is. Nothing has been changed up to this point, so a refusal
            // leaves the old password in force.
            if (auto refusal =
                    passwordRefusal(request->new_password(), person.username(), request->old_password());
                !refusal.empty())
                return failure(grpc::StatusCode::INVALID_ARGUMENT, refusal);

            const v1::Person before = person.person;
            person.password = hashPassword(request->new_password());
            // A password handed to the person earlier no longer applies once they have chosen
            // their own.
            person.givenPassword.reset();
            person.person.set_must_change_password(false);
            bumpVersion(person);
            // The caller's own session id is passed along because that session is still needed
            // below, where makeFull() may lift its restriction.
            auto events = directory.closeSessionsOf(person, caller.session->session.id());
            // Built after the version bump, so that the event carries the person's new state.
            events.push_back(personEvent(v1::IDENTITY_EVENT_KIND_PERSON_UPDATED, person.person));
            // Asked after the must-change flag is cleared. Someone who still has a first step to
            // take keeps a restricted session, and the response says so.
            if (!person.needsFirstSteps())
                directory.makeFull(*caller.session);
            directory.record(caller.actor(), personAudit("auth.change-password", before, person.person),
                             std::move(events));
            *response->mutable_person() = person.person;
            response->set_session_unrestricted(!person.needsFirstSteps());
            return grpc::Status::OK;
        });
}

grpc::ServerUnaryReactor *AuthService::BeginEnrolment(grpc::CallbackServerContext *context,
                                                      const v1::BeginEnrolmentRequest *request,
                                                      v1::BeginEnrolmentResponse *response)
{
    return calls_.unary(
        context, "/veltrin.identity.v1.AuthService/BeginEnrolment", Access::FirstSignIn,
        [=, this](Caller &caller) {
            auto &directory = calls_.directory();
            PersonRecord &person = *caller.person;
            if (person.person.second_factor_enrolled()) {
                if (trim(request->current_totp()).empty())
                    return failure(grpc::StatusCode::INVALID_ARGUMENT,
                                   "Enter a code from your current authenticator: replacing it needs one.");
                // Acceptance also uses the code up: its step becomes lastUsedStep, so unless reuse
                // is allowed the same code cannot serve for a sign-in afterwards.
                if (!acceptCode(directory, person, request->current_totp()))
                    return failure(grpc::StatusCode::INVALID_ARGUMENT,
                                   "That code from your current authenticator is not right.");
            }
            // The offer is kept apart from totpSecret, so a current factor goes on working until
            // the new one is confirmed. Calling this again replaces the offer, and codes from the
            // earlier secret then no longer confirm anything.
            person.offer = EnrolmentOffer{randomBytes(20), directory.now() + rules::enrolmentOfferLifetime};
            response->set_otpauth_uri(totp::otpauthUri(person.username(), person.offer->secret));
            *response->mutable_expires_at() = toTimestamp(person.offer->expiresAt);
            return grpc::Status::OK;
        });
}

grpc::ServerUnaryReactor *AuthService::CompleteEnrolment(grpc::CallbackServerContext *context,
                                                         const v1::CompleteEnrolmentRequest *request,
                                                         v1::CompleteEnrolmentResponse *response)
{
    return calls_.unary(
        context, "/veltrin.identity.v1.AuthService/CompleteEnrolment", Access::FirstSignIn,
        [=, this](Caller &caller) {
            auto &directory = calls_.directory();
            PersonRecord &person = *caller.person;
            if (!person.offer)
                return failure(grpc::StatusCode::FAILED_PRECONDITION,
                               "No new second factor is waiting to be confirmed. Start the enrolment again.");
            // An offer is already lapsed at the exact moment of expiresAt. It is dropped here, so
            // a further try gets the message that nothing is waiting.
            if (person.offer->expiresAt <= directory.now()) {
                person.offer.reset();
                return failure(
                    grpc::StatusCode::FAILED_PRECONDITION,
                    "The offered second factor lapsed after 10 minutes. Start the enrolment again.");
            }
            // Checked against the offered secret without acceptCode(), which would use the current
            // secret and its last used step. A wrong code keeps the offer, so the person can try
            // again until it lapses.
            const auto step =
                totp::matchingStep(person.offer->secret, trim(request->totp()), directory.now());
            if (!step)
                return failure(grpc::StatusCode::INVALID_ARGUMENT,
                               "That code does not match the new second factor. Check the time on your phone "
                               "and try again.");

            const v1::Person before = person.person;
            // Read before the flag is set below; afterwards a first enrolment could not be told
            // from a replacement.
            const bool replacing = person.person.second_factor_enrolled();
            // Has to come before the offer is reset, which destroys the secret.
            person.totpSecret = person.offer->secret;
            // Assigned outright, not as a maximum, because the old mark belonged to the previous
            // secret. The confirming code counts as used.
            person.lastUsedStep = *step;
            person.offer.reset();
            person.person.set_second_factor_enrolled(true);
            bumpVersion(person);
            // The enrolled flag is already set, so this judges the updated person; a password
            // change still due keeps the session restricted.
            if (!person.needsFirstSteps())
                directory.makeFull(*caller.session);
            directory.record(
                caller.actor(),
                personAudit(replacing ? "auth.replace-factor" : "auth.enrol-factor", before, person.person),
                {personEvent(v1::IDENTITY_EVENT_KIND_PERSON_UPDATED, person.person)});
            *response->mutable_person() = person.person;
            response->set_session_unrestricted(!person.needsFirstSteps());
            return grpc::Status::OK;
        });
}

} // namespace quorvel::devserver
