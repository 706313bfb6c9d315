#pragma once

#include <QString>

#include <variant>
#include <vector>

namespace quorvel {

// What orders table rows by one column: a number or a text.
using VeltrinSortKey = std::variant<qint64, double, QString>;

// Numbers compare numerically when both keys are numbers; otherwise both are compared as
// lower-cased text, code unit by code unit (a prefix comes first). Negative, zero or positive.
int compareVeltrinSortKeys(const VeltrinSortKey &a, const VeltrinSortKey &b);

// The text form of a key, as the comparison uses it (before lower-casing).
QString veltrinSortText(const VeltrinSortKey &key);

// The order of `keys` (indices into it), ascending or descending; equal keys keep their order.
std::vector<int> veltrinSortOrder(const std::vector<VeltrinSortKey> &keys, bool ascending);

} // namespace quorvel
