#pragma once

#include <QString>

#include <optional>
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

// The key as the comparison sees it: a text lower-cased, a number as it is. Folded keys
// compare with compareFoldedSortKeys, without lower-casing again.
VeltrinSortKey veltrinFoldedSortKey(VeltrinSortKey key);
int compareFoldedSortKeys(const VeltrinSortKey &a, const VeltrinSortKey &b);

// The order veltrinSortOrder(folded, ascending) gives, from the order before a few rows
// changed: moved[i] is where row i of the rows before is now (-1: gone), `added` lists the
// rows that are new, and `folded` holds the folded keys of the rows now. Costs the added
// rows' sort and one pass; none when numbers and texts are mixed (their order is not one
// that a merge keeps).
std::optional<std::vector<int>> veltrinReorder(const std::vector<int> &order, const std::vector<int> &moved,
                                               std::vector<int> added,
                                               const std::vector<VeltrinSortKey> &folded, bool ascending);

} // namespace quorvel
