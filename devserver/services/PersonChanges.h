// Changes to a person that more than one procedure makes: directly, or when
// an approval request is approved.
#pragma once

#include "model/Directory.h"

#include <string>

namespace quorvel::devserver {

// A new state with who changed it and why; the offered factor lapses.
void setPersonState(PersonRecord &person, v1::PersonState state, const std::string &by,
                    const std::string &reason, TimePoint now);

// Removes the person's second factor and ends their sessions, and records it.
void resetSecondFactor(Directory &directory, PersonRecord &person, const Actor &actor,
                       const std::string &reason, const std::string &requestId = {});

// Makes a disabled or offboarded person active again, and records it.
void enablePerson(Directory &directory, PersonRecord &person, const Actor &actor, const std::string &reason,
                  const std::string &requestId);

} // namespace quorvel::devserver
