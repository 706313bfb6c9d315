/*
 * Turns a submitted list of linked accounts into the list to store, and a stored list into steps
 * for offboarding. Both functions work only on the data passed in and write nothing to the
 * directory, so the caller stores and records the result.
 */
#include "services/LinkedAccounts.h"

#include "rpc/Checks.h"

namespace quorvel::devserver {

namespace {

// The note is not part of an account's identity, so editing it keeps the original adder and date.
// A changed operator makes it a new account.
bool sameAccount(const v1::LinkedAccount &a, const v1::LinkedAccount &b)
{
    return a.store() == b.store() && a.external_id() == b.external_id() && a.operator_id() == b.operator_id();
}

std::string instructionFor(v1::LinkedStore store)
{
    switch (store) {
    case v1::LINKED_STORE_CONSOLE:
        return "Remove this account from the console's user list.";
    case v1::LINKED_STORE_ACTIVATION:
        return "Withdraw this account's activation rights with the operator.";
    case v1::LINKED_STORE_STATUS_BOARD:
        return "Remove this account from the status board's editors.";
    // Also covers a store that gets added to the enum without an instruction of its own.
    default:
        return "Close or disable this account in its system by hand.";
    }
}

} // namespace

grpc::Status mergeLinkedAccounts(const LinkedList &incoming, const LinkedList &existing,
                                 const std::string &actor, TimePoint now, LinkedList &merged)
{
    // The output is emptied first, so it must not be the same list as either input. After a
    // failure it can hold the entries accepted so far and should be dropped.
    merged.Clear();
    for (const auto &given : incoming) {
        // Protobuf can pass on enum numbers that it does not know, so being different from
        // UNSPECIFIED is not enough.
        if (!v1::LinkedStore_IsValid(given.store()) || given.store() == v1::LINKED_STORE_UNSPECIFIED)
            return failure(grpc::StatusCode::INVALID_ARGUMENT, "Say which store each linked account is in.");
        v1::LinkedAccount account;
        account.set_store(given.store());
        account.set_external_id(trim(given.external_id()));
        account.set_operator_id(trim(given.operator_id()));
        account.set_note(trim(given.note()));
        if (account.external_id().empty())
            return failure(grpc::StatusCode::INVALID_ARGUMENT,
                           "Give each linked account its id in that store.");
        // Compared after trimming, so "42" and " 42 " count as one account.
        for (const auto &earlier : merged)
            if (sameAccount(earlier, account))
                return failure(grpc::StatusCode::INVALID_ARGUMENT,
                               "The account " + account.external_id() + " is listed twice.");
        account.set_added_by(actor);
        *account.mutable_added_at() = toTimestamp(now);
        // A match puts back the original adder and time over the fresh stamp. Existing accounts
        // missing from the incoming list are not carried over: the new list replaces the old one.
        for (const auto &old : existing)
            if (sameAccount(old, account)) {
                account.set_added_by(old.added_by());
                *account.mutable_added_at() = old.added_at();
            }
        *merged.Add() = std::move(account);
    }
    return grpc::Status::OK;
}

std::vector<v1::ManualStep> offboardingSteps(const v1::Person &person)
{
    std::vector<v1::ManualStep> steps;
    for (const auto &account : person.linked_accounts()) {
        auto &step = steps.emplace_back();
        step.set_store(account.store());
        step.set_external_id(account.external_id());
        step.set_operator_id(account.operator_id());
        step.set_instruction(instructionFor(account.store()));
    }
    return steps;
}

} // namespace quorvel::devserver
