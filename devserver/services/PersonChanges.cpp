/*
 * Edits a person's record in place and, for the two larger changes, hands the directory one audit
 * entry together with the events that the change caused. setPersonState stops at the record, so
 * its caller has to do the recording. The other two copy the person first, then edit, then record.
 */
#include "services/PersonChanges.h"

#include "rpc/Checks.h"

namespace quorvel::devserver {

void setPersonState(PersonRecord &person, v1::PersonState state, const std::string &by,
                    const std::string &reason, TimePoint now)
{
    person.person.set_state(state);
    *person.person.mutable_state_changed_at() = toTimestamp(now);
    person.person.set_state_changed_by(by);
    person.person.set_state_reason(trim(reason));
    person.offer.reset();
    bumpVersion(person);
}

void resetSecondFactor(Directory &directory, PersonRecord &person, const Actor &actor,
                       const std::string &reason, const std::string &requestId)
{
    // A copy, not a reference: a reference would show the new values on both sides of the audit
    // entry.
    const v1::Person before = person.person;
    person.totpSecret.clear();
    person.lastUsedStep = 0;
    person.offer.reset();
    person.person.set_second_factor_enrolled(false);
    bumpVersion(person);
    auto events = directory.closeSessionsOf(person);
    // Put in front, so that the reset comes ahead of the events from the closed sessions.
    events.insert(events.begin(), personEvent(v1::IDENTITY_EVENT_KIND_SECOND_FACTOR_RESET, person.person));
    auto entry = personAudit("person.reset-factor", before, person.person, trim(reason));
    entry.set_request_id(requestId);
    directory.record(actor, std::move(entry), std::move(events));
}

void enablePerson(Directory &directory, PersonRecord &person, const Actor &actor, const std::string &reason,
                  const std::string &requestId)
{
    const v1::Person before = person.person;
    setPersonState(person, v1::PERSON_STATE_ACTIVE, actor.username, reason, directory.now());
    // This count sits beside the v1::Person message, so clearing it does not show in the audit
    // entry's before and after.
    person.failedSignIns = 0;
    auto entry = personAudit("person.enable", before, person.person, trim(reason));
    entry.set_request_id(requestId);
    directory.record(actor, std::move(entry),
                     {personEvent(v1::IDENTITY_EVENT_KIND_PERSON_ENABLED, person.person)});
}

} // namespace quorvel::devserver
