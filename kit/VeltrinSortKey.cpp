/*
 * Orders rows by a key that is an integer, a floating-point number or a text, with texts compared
 * regardless of case. The results are lists of row numbers: veltrinSortOrder sorts from scratch,
 * while veltrinReorder updates an earlier order by merging in added rows. For lists of texts, both
 * first compare packed leading characters and turn to the strings on a tie. Equal keys keep their
 * row order in either direction, and the merge relies on that.
 */
#include "kit/VeltrinSortKey.h"

#include <QLocale>

#include <algorithm>
#include <numeric>

namespace quorvel {

namespace {

bool isNumber(const VeltrinSortKey &key)
{
    return !std::holds_alternative<QString>(key);
}

// Accepts numbers alone: std::get throws on a text.
double numberOf(const VeltrinSortKey &key)
{
    if (const auto *i = std::get_if<qint64>(&key))
        return double(*i);
    return std::get<double>(key);
}

int compareNumbers(const VeltrinSortKey &a, const VeltrinSortKey &b)
{
    // Two integers are compared as integers, because a double cannot hold every large one:
    // 9007199254740992 and 9007199254740993 would become equal.
    if (std::holds_alternative<qint64>(a) && std::holds_alternative<qint64>(b)) {
        const auto x = std::get<qint64>(a);
        const auto y = std::get<qint64>(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const double x = numberOf(a);
    const double y = numberOf(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

int compareTexts(const QString &a, const QString &b)
{
    // QString orders by UTF-16 code units, and a prefix before the longer text.
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

QString veltrinSortText(const VeltrinSortKey &key)
{
    if (const auto *i = std::get_if<qint64>(&key))
        return QString::number(*i);
    // The shortest form that reads back as the same double, so 0.5 gives "0.5" and 2.0 gives "2".
    if (const auto *d = std::get_if<double>(&key))
        return QString::number(*d, 'g', QLocale::FloatingPointShortest);
    return std::get<QString>(key);
}

int compareVeltrinSortKeys(const VeltrinSortKey &a, const VeltrinSortKey &b)
{
    // Both keys are copied and folded on every call; for repeated comparisons, fold once and use
    // compareFoldedSortKeys.
    return compareFoldedSortKeys(veltrinFoldedSortKey(a), veltrinFoldedSortKey(b));
}

VeltrinSortKey veltrinFoldedSortKey(VeltrinSortKey key)
{
    if (auto *text = std::get_if<QString>(&key))
        *text = std::move(*text).toLower();
    return key;
}

int compareFoldedSortKeys(const VeltrinSortKey &a, const VeltrinSortKey &b)
{
    if (isNumber(a) && isNumber(b))
        return compareNumbers(a, b);
    // Two texts, the usual case, compare without copies. A number's text has no capitals:
    // only a text needed folding.
    const auto *x = std::get_if<QString>(&a);
    const auto *y = std::get_if<QString>(&b);
    if (x && y)
        return compareTexts(*x, *y);
    // A number beside a text is compared by its written form: the number 10 comes before the text
    // "9", as "1" sorts before "9".
    return compareTexts(veltrinSortText(a), veltrinSortText(b));
}

namespace {

// A row's lower-cased text with its first eight code units packed big-endian into two
// integers, so most comparisons settle on the integers without touching the strings.
struct TextRank {
    quint64 head;
    quint64 tail;
    int row;
};

TextRank rankOf(const QString &lower, int row)
{
    TextRank rank{0, 0, row};
    for (int i = 0; i < 8; ++i) {
        // Missing units count as 0, so a text sorts before a longer one that begins with it. "ab"
        // gives head 0x0061006200000000 and tail 0.
        const quint64 unit = i < lower.size() ? lower.at(i).unicode() : 0;
        (i < 4 ? rank.head : rank.tail) |= unit << (16 * (3 - i % 4));
    }
    return rank;
}

std::vector<int> textOrder(const std::vector<VeltrinSortKey> &keys, int sign)
{
    std::vector<QString> texts;
    texts.reserve(keys.size());
    std::vector<TextRank> ranks;
    ranks.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        texts.push_back(std::get<QString>(keys[i]).toLower());
        ranks.push_back(rankOf(texts.back(), int(i)));
    }
    std::stable_sort(ranks.begin(), ranks.end(), [&](const TextRank &x, const TextRank &y) {
        int c;
        if (x.head != y.head)
            c = x.head < y.head ? -1 : 1;
        else if (x.tail != y.tail)
            c = x.tail < y.tail ? -1 : 1;
        else
            c = compareTexts(texts[x.row], texts[y.row]);
        // The sign flips the comparison, not the finished list, so ties stay in row order when
        // descending: "b", "a", "B" give 0, 2, 1.
        return sign * c < 0;
    });
    std::vector<int> order;
    order.reserve(ranks.size());
    for (const auto &rank : ranks)
        order.push_back(rank.row);
    return order;
}

} // namespace

std::vector<int> veltrinSortOrder(const std::vector<VeltrinSortKey> &keys, bool ascending)
{
    const int sign = ascending ? 1 : -1;
    // An empty list counts as all texts and returns an empty order.
    const bool allTexts =
        std::all_of(keys.begin(), keys.end(), [](const VeltrinSortKey &k) { return !isNumber(k); });
    if (allTexts)
        return textOrder(keys, sign);

    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    const bool allNumbers = std::all_of(keys.begin(), keys.end(), isNumber);
    if (allNumbers) {
        std::stable_sort(order.begin(), order.end(),
                         [&](int x, int y) { return sign * compareNumbers(keys[x], keys[y]) < 0; });
        return order;
    }
    // Numbers beside texts: a pair of numbers still compares numerically, any other pair as texts.
    std::vector<QString> texts;
    texts.reserve(keys.size());
    for (const auto &key : keys)
        texts.push_back(veltrinSortText(key).toLower());
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const bool numbers = isNumber(keys[x]) && isNumber(keys[y]);
        const int c = numbers ? compareNumbers(keys[x], keys[y]) : compareTexts(texts[x], texts[y]);
        return sign * c < 0;
    });
    return order;
}

// `order` is the earlier order, `moved` maps an old row to its new number, or to a negative one
// when it is gone, and `folded` holds the lower-cased keys by new row. Kept rows must still be
// sorted under their new numbers, since they are merged without being sorted again.
std::optional<std::vector<int>> veltrinReorder(const std::vector<int> &order, const std::vector<int> &moved,
                                               std::vector<int> added,
                                               const std::vector<VeltrinSortKey> &folded, bool ascending)
{
    const bool allNumbers = std::all_of(folded.begin(), folded.end(), isNumber);
    // Numbers mixed with texts are refused, and the caller gets no order.
    if (!allNumbers && std::any_of(folded.begin(), folded.end(), isNumber))
        return std::nullopt;
    // Texts compare on their first code units packed into integers first, as a full sort does.
    std::vector<TextRank> ranks;
    if (!allNumbers) {
        ranks.reserve(folded.size());
        for (size_t i = 0; i < folded.size(); ++i)
            ranks.push_back(rankOf(std::get<QString>(folded[i]), int(i)));
    }
    // A stable sort orders by key, then by row: merging two lists sorted that way gives it.
    const int sign = ascending ? 1 : -1;
    const auto before = [&](int x, int y) {
        int c;
        if (allNumbers)
            c = compareNumbers(folded[x], folded[y]);
        else if (ranks[x].head != ranks[y].head)
            c = ranks[x].head < ranks[y].head ? -1 : 1;
        else if (ranks[x].tail != ranks[y].tail)
            c = ranks[x].tail < ranks[y].tail ? -1 : 1;
        else
            c = compareTexts(std::get<QString>(folded[x]), std::get<QString>(folded[y]));
        c *= sign;
        // Equal keys fall back to the row number, so std::sort, which is not stable, still gives
        // the order of a stable sort.
        return c < 0 || (c == 0 && x < y);
    };
    std::sort(added.begin(), added.end(), before);
    std::vector<int> kept;
    kept.reserve(folded.size());
    // With order {2, 0, 1} and moved {0, -1, 1}, kept becomes {1, 0}; if the added row 2 sorts
    // between them, the merge gives {1, 2, 0}.
    for (const int row : order) {
        if (moved[row] >= 0)
            kept.push_back(moved[row]);
    }
    std::vector<int> merged(kept.size() + added.size());
    std::merge(kept.begin(), kept.end(), added.begin(), added.end(), merged.begin(), before);
    return merged;
}

} // namespace quorvel
