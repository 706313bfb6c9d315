/*
 * Works out what a reviewer should look at in one holding, and words it for the screen.
 * reviewFlagsOf combines the person's state and last sign-in, the role's definition in the
 * application and, once read, the grant; the label functions turn the resulting bits into text.
 */
#include "ui/apps/ReviewFlags.h"

#include "api/Time.h"

namespace quorvel::ui {

namespace {

constexpr qint64 dormantDays = 90;
constexpr qint64 reviewDays = 365;

// Whether the person holds `roleId` in `appId`, plain or for one operator.
bool holds(const v1::AccessMatrixRow &row, const std::string &appId, const std::string &roleId)
{
    for (const auto &entry : row.apps()) {
        if (entry.app_id() != appId)
            continue;
        // Pointers keep the two role lists from being copied.
        for (const auto &roles : {&entry.roles(), &entry.scoped_roles()})
            for (const auto &role : *roles)
                if (role == roleId)
                    return true;
    }
    return false;
}

// Whether `at` is absent or more than `days` before `now`.
bool neverOrBefore(const google::protobuf::Timestamp &at, const QDateTime &now, qint64 days)
{
    const auto instant = api::instant(at);
    // Exactly the limit still passes: with a limit of 90, a sign-in 90 days ago is not dormant and
    // one 91 days ago is.
    return !instant || instant->daysTo(now) > days;
}

} // namespace

ReviewFlags reviewFlagsOf(const v1::AccessMatrixRow &row, const v1::App &app, const std::string &roleId,
                          const v1::Grant *grant, const QDateTime &now)
{
    ReviewFlags flags;
    const auto &person = row.person();
    if (neverOrBefore(person.last_sign_in_at(), now, dormantDays))
        flags |= ReviewFlag::dormant;
    if (person.state() == v1::PERSON_STATE_DISABLED || person.state() == v1::PERSON_STATE_OFFBOARDED)
        flags |= ReviewFlag::inactive;
    for (const auto &role : app.roles()) {
        if (role.id() != roleId)
            continue;
        if (role.privileged())
            flags |= ReviewFlag::privileged;
        for (const auto &other : role.incompatible_with())
            if (holds(row, app.id(), other))
                flags |= ReviewFlag::conflict;
    }
    // Without a grant both flags stay unset, so a record still being read is not taken for a grant
    // that lacks a reason or a review.
    if (grant) {
        if (QString::fromStdString(grant->reason()).trimmed().isEmpty())
            flags |= ReviewFlag::noReason;
        if (neverOrBefore(grant->reviewed_at(), now, reviewDays))
            flags |= ReviewFlag::unreviewed;
    }
    return flags;
}

QString reviewFlagLabel(ReviewFlag flag)
{
    switch (flag) {
    case ReviewFlag::dormant:
        return QStringLiteral("Dormant");
    case ReviewFlag::inactive:
        return QStringLiteral("Not active");
    case ReviewFlag::privileged:
        return QStringLiteral("Privileged");
    case ReviewFlag::noReason:
        return QStringLiteral("No reason");
    case ReviewFlag::unreviewed:
        return QStringLiteral("Not reviewed this year");
    case ReviewFlag::conflict:
        return QStringLiteral("Conflicting roles");
    }
    // Reached only by a value that is no single flag, such as two flags combined.
    return {};
}

QStringList reviewFlagLabels(ReviewFlags flags)
{
    QStringList labels;
    // The labels follow the order of everyReviewFlag, so a flag missing from that array would
    // never be listed.
    for (const auto flag : everyReviewFlag)
        if (flags.testFlag(flag))
            labels << reviewFlagLabel(flag);
    return labels;
}

} // namespace quorvel::ui
