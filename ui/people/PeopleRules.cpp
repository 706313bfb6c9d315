/*
 * Holds the people list's filter choices and the checks for names. The filter keys run both ways:
 * statesFor turns a key into the states to ask for, and filterKeyFor finds the key again by
 * comparing state sets, so a new filter needs an entry in both peopleFilters and statesFor.
 */
#include "ui/people/PeopleRules.h"

#include <algorithm>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

const QList<PeopleFilter> &peopleFilters()
{
    static const QList<PeopleFilter> filters{
        {QStringLiteral("current"), QStringLiteral("Active and disabled")},
        {QStringLiteral("active"), QStringLiteral("Active")},
        {QStringLiteral("disabled"), QStringLiteral("Disabled")},
        {QStringLiteral("offboarded"), QStringLiteral("Offboarded")},
        {QStringLiteral("all"), QStringLiteral("Everyone")},
    };
    return filters;
}

QList<v1::PersonState> statesFor(const QString &key)
{
    if (key == QLatin1String("active"))
        return {v1::PERSON_STATE_ACTIVE};
    if (key == QLatin1String("disabled"))
        return {v1::PERSON_STATE_DISABLED};
    if (key == QLatin1String("offboarded"))
        return {v1::PERSON_STATE_OFFBOARDED};
    if (key == QLatin1String("all"))
        return {};
    return {v1::PERSON_STATE_ACTIVE, v1::PERSON_STATE_DISABLED};
}

QString filterKeyFor(const QList<v1::PersonState> &states)
{
    // Order and repeats drop out before comparing: disabled, active, active matches "current",
    // while an empty list matches "all".
    auto sorted = [](QList<v1::PersonState> list) {
        std::ranges::sort(list);
        list.erase(std::unique(list.begin(), list.end()), list.end());
        return list;
    };
    const auto wanted = sorted(states);
    for (const auto &filter : peopleFilters())
        if (sorted(statesFor(filter.key)) == wanted)
            return filter.key;
    return QStringLiteral("current");
}

const QRegularExpression &usernameRule()
{
    static const QRegularExpression rule(QStringLiteral("^[a-z0-9][a-z0-9._-]{1,31}$"));
    return rule;
}

bool fitsUsernameRule(const QString &name)
{
    // $ would also match before a final newline, which trimming has removed already.
    return usernameRule().match(name.trimmed()).hasMatch();
}

bool fitsFullName(const QString &name)
{
    // An emoji stored as a surrogate pair counts as two, so 40 of them reach the limit.
    const qsizetype length = name.trimmed().size();
    return length >= 1 && length <= 80;
}

} // namespace quorvel::ui
