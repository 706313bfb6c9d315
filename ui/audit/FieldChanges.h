#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace quorvel::ui {

// One field that differs between the record before a change and after it. Nested objects
// are walked, so `path` is dotted ("address.city"); values are compact JSON.
struct FieldChange {
    enum class Kind { added, removed, changed };
    Kind kind;
    QString path;
    QString before; // empty when added
    QString after;  // empty when removed
};

// The fields that differ, by path, when both sides are JSON objects (an empty side is a
// record with no fields); none when both sides are empty, or a side is something else or
// not JSON at all.
std::optional<std::vector<FieldChange>> fieldChanges(const QString &beforeJson, const QString &afterJson);

} // namespace quorvel::ui
