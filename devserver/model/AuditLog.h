// The audit trail: every change, sign-in and refusal, with increasing
// sequence numbers. Guarded by the directory's mutex.
#pragma once

#include "veltrin/identity/v1/identity.pb.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::devserver {

namespace v1 = veltrin::identity::v1;

class AuditLog {
public:
    // Gives the entry the next sequence number and keeps it.
    std::int64_t append(v1::AuditEntry entry);

    void reserve(std::size_t count) { entries_.reserve(count); }
    std::int64_t lastSeq() const { return entries_.empty() ? 0 : entries_.back().seq(); }
    // Oldest first.
    const std::vector<v1::AuditEntry> &entries() const { return entries_; }

private:
    std::vector<v1::AuditEntry> entries_;
};

// A record as compact JSON with the protocol's field names, for beforeJson
// and afterJson. Only records without secrets are ever passed here.
std::string recordJson(const google::protobuf::Message &record);

} // namespace quorvel::devserver
