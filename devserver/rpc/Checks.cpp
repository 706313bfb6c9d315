/*
 * Guards that run before a change or a read: each answers OK when the call may go on, or a refusal
 * built by failure() that the handler can return as it is. None of them locks anything, so they
 * count on running where Calls::run already holds the directory's lock. checkVersion and
 * bumpVersion form a pair: the first compares the version a client read, the second makes that
 * version stale after a change.
 */
#include "rpc/Checks.h"

#include <QString>

namespace quorvel::devserver {

grpc::Status failure(grpc::StatusCode code, std::string message)
{
    return grpc::Status(code, std::move(message));
}

std::string trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    // Blank text must leave here: substr() with npos as its start would throw.
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

int textLength(std::string_view utf8)
{
    // Neither bytes nor characters: "é" is two bytes but counts 1, and an emoji outside the basic
    // plane counts 2.
    return static_cast<int>(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).size());
}

grpc::Status findPerson(Directory &directory, std::string_view username, PersonRecord *&found)
{
    // Written on failure too, so `found` is null whenever the status is NOT_FOUND.
    found = directory.person(username);
    if (!found)
        return failure(grpc::StatusCode::NOT_FOUND,
                       "There is no person with the user name \"" + std::string(username) + "\".");
    return grpc::Status::OK;
}

grpc::Status requireAdmin(const Caller &caller, std::string_view what)
{
    if (caller.isAdmin)
        return grpc::Status::OK;
    return failure(grpc::StatusCode::PERMISSION_DENIED,
                   "Your role cannot " + std::string(what) + ": that needs the identity-admin role.");
}

grpc::Status requireReader(const Caller &caller, const PersonRecord *about)
{
    // Without `about` the self exception cannot apply, and only canRead lets the call through.
    if (caller.canRead || (about && caller.isSelf(*about)))
        return grpc::Status::OK;
    return failure(grpc::StatusCode::PERMISSION_DENIED,
                   "Your role can read only your own record: reading other people needs identity-admin or "
                   "identity-auditor.");
}

grpc::Status requireReason(std::string_view reason)
{
    if (!trim(reason).empty())
        return grpc::Status::OK;
    return failure(grpc::StatusCode::INVALID_ARGUMENT, "Give a reason: it is kept in the audit trail.");
}

grpc::Status checkVersion(const PersonRecord &person, std::int64_t expectedVersion)
{
    // Any difference refuses, not just an older number.
    if (person.person.version() == expectedVersion)
        return grpc::Status::OK;
    return failure(grpc::StatusCode::ABORTED,
                   person.username() + " was changed by someone else since you read it. Nothing was "
                                       "changed; look again and retry.");
}

grpc::Status requireNotOffboarded(const PersonRecord &person)
{
    if (person.person.state() != v1::PERSON_STATE_OFFBOARDED)
        return grpc::Status::OK;
    return failure(grpc::StatusCode::FAILED_PRECONDITION,
                   person.username() + " has been offboarded: the record can no longer change.");
}

grpc::Status refuseWhileFrozen(const Directory &directory)
{
    if (!directory.freeze.on)
        return grpc::Status::OK;
    return failure(grpc::StatusCode::FAILED_PRECONDITION, frozenMessage);
}

void bumpVersion(PersonRecord &person)
{
    person.person.set_version(person.person.version() + 1);
}

} // namespace quorvel::devserver
