// Linked accounts: checking a new list, and what offboarding leaves to do by hand.
#pragma once

#include "model/Directory.h"

#include <grpcpp/support/status.h>

namespace quorvel::devserver {

using LinkedList = google::protobuf::RepeatedPtrField<v1::LinkedAccount>;

// Checks `incoming` and makes the list to store: entries already recorded keep
// who added them and when; new ones are stamped with `actor` and `now`.
grpc::Status mergeLinkedAccounts(const LinkedList &incoming, const LinkedList &existing,
                                 const std::string &actor, TimePoint now, LinkedList &merged);

// One step per linked account, with what to do in that store.
std::vector<v1::ManualStep> offboardingSteps(const v1::Person &person);

} // namespace quorvel::devserver
