#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <veltrin/identity/v1/identity.pb.h>

namespace quorvel::ui {

// The people list's state filter: its keys in the order offered, each with its label.
struct PeopleFilter {
    QString key;
    QString label;
};
const QList<PeopleFilter> &peopleFilters();

// The person states the list asks for under `key`; an unknown key counts as "current".
// Empty for "all": no state filter at all.
QList<veltrin::identity::v1::PersonState> statesFor(const QString &key);
// The key whose states are exactly `states` (in any order); "current" when none is.
QString filterKeyFor(const QList<veltrin::identity::v1::PersonState> &states);

// 2 to 32 characters of a-z, 0-9, dot, underscore and hyphen, starting with a letter or digit.
const QRegularExpression &usernameRule();
// Whether the trimmed `name` may be a user name.
bool fitsUsernameRule(const QString &name);
// Whether the trimmed `name` may be a full name: 1 to 80 UTF-16 code units.
bool fitsFullName(const QString &name);

inline const QString usernameRuleText =
    QStringLiteral("2 to 32 characters: a-z, 0-9, dot, underscore, hyphen; starts with a letter or digit. It "
                   "never changes and is never reused.");
inline const QString fullNameError = QStringLiteral("Give the full name, 1 to 80 characters.");

} // namespace quorvel::ui
