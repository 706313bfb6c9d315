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

double numberOf(const VeltrinSortKey &key)
{
    if (const auto *i = std::get_if<qint64>(&key))
        return double(*i);
    return std::get<double>(key);
}

int compareNumbers(const VeltrinSortKey &a, const VeltrinSortKey &b)
{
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
    if (const auto *d = std::get_if<double>(&key))
        return QString::number(*d, 'g', QLocale::FloatingPointShortest);
    return std::get<QString>(key);
}

int compareVeltrinSortKeys(const VeltrinSortKey &a, const VeltrinSortKey &b)
{
    if (isNumber(a) && isNumber(b))
        return compareNumbers(a, b);
    return compareTexts(veltrinSortText(a).toLower(), veltrinSortText(b).toLower());
}

std::vector<int> veltrinSortOrder(const std::vector<VeltrinSortKey> &keys, bool ascending)
{
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    const bool allNumbers = std::all_of(keys.begin(), keys.end(), isNumber);
    const int sign = ascending ? 1 : -1;
    if (allNumbers) {
        std::stable_sort(order.begin(), order.end(),
                         [&](int x, int y) { return sign * compareNumbers(keys[x], keys[y]) < 0; });
        return order;
    }
    // Mixed or text keys: compare lower-cased text forms, made once per row.
    std::vector<QString> texts;
    texts.reserve(keys.size());
    for (const auto &key : keys)
        texts.push_back(veltrinSortText(key).toLower());
    std::vector<bool> numbers(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        numbers[i] = isNumber(keys[i]);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const int c =
            numbers[x] && numbers[y] ? compareNumbers(keys[x], keys[y]) : compareTexts(texts[x], texts[y]);
        return sign * c < 0;
    });
    return order;
}

} // namespace quorvel
