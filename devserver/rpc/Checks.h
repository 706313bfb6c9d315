// Checks that many procedures share, each answering with a status whose
// message is a sentence for the person at the console.
#pragma once

#include "rpc/Calls.h"

#include <grpcpp/support/status.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::devserver {

grpc::Status failure(grpc::StatusCode code, std::string message);
std::string trim(std::string_view text);
// Counted as the console counts text: in UTF-16 code units.
int textLength(std::string_view utf8);

grpc::Status findPerson(Directory &directory, std::string_view username, PersonRecord *&found);
// `what` completes "Your role cannot ...".
grpc::Status requireAdmin(const Caller &caller, std::string_view what = "change people");
// Reading someone else needs identity-admin or identity-auditor.
grpc::Status requireReader(const Caller &caller, const PersonRecord *about = nullptr);
grpc::Status requireReason(std::string_view reason);
grpc::Status checkVersion(const PersonRecord &person, std::int64_t expectedVersion);
grpc::Status requireNotOffboarded(const PersonRecord &person);

// While the service is frozen, nothing that gives access may change.
inline constexpr char frozenMessage[] = "The service is frozen: nothing that gives access can change.";
grpc::Status refuseWhileFrozen(const Directory &directory);

// Applies a change to a person's public record: a new version; the caller
// records it.
void bumpVersion(PersonRecord &person);

} // namespace quorvel::devserver
