/*
 * Decides whether an audit entry belongs to a list or export, and turns entries into CSV or JSON
 * Lines text. A filter is built from the request, and its onlyFor field is left for the service to
 * fill in before matches() is run on entries. The writer keeps no state between entries: head()
 * gives the opening bytes and append() adds one record to the caller's buffer.
 */
#include "services/AuditQuery.h"

#include "rpc/Checks.h"

#include <nlohmann/json.hpp>

namespace quorvel::devserver {

namespace {

std::optional<TimePoint> boundOf(const google::protobuf::Timestamp &ts)
{
    return isSet(ts) ? std::optional(fromTimestamp(ts)) : std::nullopt;
}

// The order and count must agree with fieldsOf(), because append() pairs names and values by
// index.
constexpr const char *columns[] = {
    "seq",        "time",     "actor",      "remoteAddress", "action", "targetUsername", "appId",
    "objectType", "objectId", "beforeJson", "afterJson",     "reason", "requestId"};

std::vector<std::string> fieldsOf(const v1::AuditEntry &e)
{
    return {std::to_string(e.seq()),
            formatRfc3339(e.time()),
            e.actor(),
            e.remote_address(),
            e.action(),
            e.target_username(),
            e.app_id(),
            e.object_type(),
            e.object_id(),
            e.before_json(),
            e.after_json(),
            e.reason(),
            e.request_id()};
}

// Quotes a value only when it holds a comma, a quote or a line break, and doubles inner quotes:
// a"b,c becomes "a""b,c".
void appendCsvField(const std::string &field, std::string &out)
{
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

template <class Request> AuditFilter AuditFilter::of(const Request &request)
{
    return {trim(request.person()),   request.app_id(),         trim(request.action()),
            boundOf(request.since()), boundOf(request.until()), {}};
}

// The template body lives in this source file, so each request type needs an explicit
// instantiation here or callers in other files fail to link.
template AuditFilter AuditFilter::of(const v1::ListAuditRequest &);
template AuditFilter AuditFilter::of(const v1::ExportAuditRequest &);

bool AuditFilter::matches(const v1::AuditEntry &entry) const
{
    auto byOrAbout = [&](const std::string &name) {
        return entry.actor() == name || entry.target_username() == name;
    };
    if (!onlyFor.empty() && !byOrAbout(onlyFor))
        return false;
    if (!person.empty() && !byOrAbout(person))
        return false;
    if (!appId.empty() && entry.app_id() != appId)
        return false;
    // The next character must be a dot, so "grant" does not match "grants": its character at index
    // 5 is 's'. The size test comes first and keeps that index in range.
    if (!action.empty() && entry.action() != action &&
        !(entry.action().size() > action.size() && entry.action().starts_with(action) &&
          entry.action()[action.size()] == '.'))
        return false;
    const TimePoint time = fromTimestamp(entry.time());
    if (since && time < *since)
        return false;
    if (until && time >= *until)
        return false;
    return true;
}

std::string ExportWriter::head() const
{
    if (format_ != v1::EXPORT_FORMAT_CSV)
        return {};
    std::string out;
    for (const char *column : columns) {
        if (!out.empty())
            out += ',';
        out += column;
    }
    return out + "\r\n";
}

void ExportWriter::append(const v1::AuditEntry &entry, std::string &out) const
{
    const auto fields = fieldsOf(entry);
    if (format_ == v1::EXPORT_FORMAT_CSV) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out += ',';
            appendCsvField(fields[i], out);
        }
        out += "\r\n";
        return;
    }
    nlohmann::ordered_json line;
    // Written apart from the loop so that seq stays a JSON number; the other values are strings,
    // including the time and the before and after JSON.
    line[columns[0]] = entry.seq();
    for (std::size_t i = 1; i < fields.size(); ++i)
        line[columns[i]] = fields[i];
    // Indent -1 keeps the entry on one line, as JSON Lines needs. The replace handler substitutes
    // invalid UTF-8, where the default would throw and break off the export.
    out += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += '\n';
}

} // namespace quorvel::devserver
