/*
 * Numbers audit entries as they are appended and turns records into JSON.
 */
#include "model/AuditLog.h"

#include <google/protobuf/util/json_util.h>

namespace quorvel::devserver {

std::int64_t AuditLog::append(v1::AuditEntry entry)
{
    // An empty log has lastSeq() 0, so the first entry gets 1.
    entry.set_seq(lastSeq() + 1);
    entries_.push_back(std::move(entry));
    return entries_.back().seq();
}

std::string recordJson(const google::protobuf::Message &record)
{
    std::string json;
    google::protobuf::util::JsonPrintOptions options;
    // Leaves out fields at their default, such as a false flag.
    options.always_print_primitive_fields = false;
    (void)google::protobuf::util::MessageToJsonString(record, &json, options);
    return json;
}

} // namespace quorvel::devserver
