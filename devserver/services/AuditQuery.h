// Which audit entries a list or an export covers, and how they are written
// to an export file.
#pragma once

#include "model/Time.h"

#include "veltrin/identity/v1/identity.pb.h"

#include <optional>
#include <string>

namespace quorvel::devserver {

namespace v1 = veltrin::identity::v1;

struct AuditFilter {
    // Entries by or about this user name.
    std::string person;
    std::string appId;
    // The action itself, or a family of them: "grant" matches "grant.add".
    std::string action;
    std::optional<TimePoint> since; // inclusive
    std::optional<TimePoint> until; // exclusive
    // For people without a reader role: only entries by or about them.
    std::string onlyFor;

    template <class Request> static AuditFilter of(const Request &request);
    bool matches(const v1::AuditEntry &entry) const;
};

// The bytes of an export file: CSV (RFC 4180, with a header row and CRLF
// line ends) or JSON Lines, one entry at a time.
class ExportWriter {
public:
    explicit ExportWriter(v1::ExportFormat format) : format_(format) {}

    std::string extension() const { return format_ == v1::EXPORT_FORMAT_CSV ? "csv" : "jsonl"; }
    // What the file starts with (the CSV header row).
    std::string head() const;
    void append(const v1::AuditEntry &entry, std::string &out) const;

private:
    v1::ExportFormat format_;
};

} // namespace quorvel::devserver
