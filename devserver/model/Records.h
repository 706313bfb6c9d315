// What the directory keeps about people and sessions beyond their public records.
#pragma once

#include "auth/Secrets.h"
#include "model/Time.h"

#include "veltrin/identity/v1/identity.pb.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::devserver {

namespace v1 = veltrin::identity::v1;

struct EnrolmentOffer {
    std::string secret;
    TimePoint expiresAt;
};

struct PersonRecord {
    v1::Person person;
    PasswordHash password;
    // The password the server or its admin tool gave, while the person has
    // not chosen their own; the admin tool reveals it.
    std::optional<std::string> givenPassword;
    std::string totpSecret; // raw bytes; empty when no factor is enrolled
    std::int64_t lastUsedStep = 0;
    int failedSignIns = 0;
    std::optional<EnrolmentOffer> offer;
    // The display name without letter case, as people are listed and searched,
    // with its first letters as one number that sorts the same way; remade when
    // the version changes, as it does with every new display name.
    struct FoldedName {
        std::int64_t version = -1;
        QString folded;
        std::uint64_t prefix = 0;
    };
    mutable FoldedName foldedName;
    // The record as written on the wire, kept while it stays the same: every
    // change of a person raises its version, except the time of its last
    // sign-in, so those two tell whether the bytes are still current. Shared
    // and never changed in place: an answer written after the directory's lock
    // is released keeps the bytes it took under it.
    struct WireBytes {
        std::int64_t version = -1;
        google::protobuf::Timestamp lastSignIn;
        std::shared_ptr<const std::string> bytes;
    };
    mutable WireBytes wire;
    // Every grant the person was given, ended ones too, in the order given;
    // the directory's grants never move.
    std::vector<v1::Grant *> grants;

    const std::string &username() const { return person.username(); }
    // A first sign-in is not finished: the session is restricted.
    bool needsFirstSteps() const { return person.must_change_password() || !person.second_factor_enrolled(); }
    const FoldedName &foldedDisplayName() const
    {
        if (foldedName.version != person.version()) {
            QString folded = QString::fromStdString(person.display_name()).toCaseFolded();
            std::uint64_t prefix = 0;
            for (qsizetype i = 0; i < 4; ++i)
                prefix = prefix << 16 | (i < folded.size() ? folded[i].unicode() : 0u);
            foldedName = {person.version(), std::move(folded), prefix};
        }
        return foldedName;
    }
    const std::shared_ptr<const std::string> &wireBytes() const
    {
        const auto &signIn = person.last_sign_in_at();
        if (!wire.bytes || wire.version != person.version() ||
            wire.lastSignIn.seconds() != signIn.seconds() || wire.lastSignIn.nanos() != signIn.nanos())
            wire = {person.version(), signIn,
                    std::make_shared<const std::string>(person.SerializeAsString())};
        return wire.bytes;
    }
    bool isLocked(TimePoint now) const
    {
        return isSet(person.locked_until()) && fromTimestamp(person.locked_until()) > now;
    }
};

struct SessionRecord {
    v1::Session session; // `current` and `restricted` are filled per call
    std::string tokenHash;
    std::string personId;
    Clock::duration idle{};
};

} // namespace quorvel::devserver
