#pragma once

#include "veltrin/identity/v1/identity.pb.h"

#include <QDateTime>
#include <QFlags>
#include <QStringList>

#include <string>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

// What makes a holding deserve a second look in a review.
enum class ReviewFlag {
    dormant = 0x1,     // no sign-in for 90 days, or never
    inactive = 0x2,    // disabled or offboarded, still holding the role
    privileged = 0x4,  // the role needs a second person to grant
    noReason = 0x8,    // the grant says nothing of why
    unreviewed = 0x10, // never reviewed, or more than a year ago
    conflict = 0x20,   // held with a role it cannot be held together with
};
Q_DECLARE_FLAGS(ReviewFlags, ReviewFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(ReviewFlags)

inline constexpr ReviewFlag everyReviewFlag[] = {ReviewFlag::dormant,    ReviewFlag::inactive,
                                                 ReviewFlag::privileged, ReviewFlag::noReason,
                                                 ReviewFlag::unreviewed, ReviewFlag::conflict};

// The flags of `row`'s person holding `roleId` in `app`. The grant (from the person's
// record) is null while it is not read: the flags that need it are left unset then.
ReviewFlags reviewFlagsOf(const v1::AccessMatrixRow &row, const v1::App &app, const std::string &roleId,
                          const v1::Grant *grant, const QDateTime &now);

QString reviewFlagLabel(ReviewFlag flag);
QStringList reviewFlagLabels(ReviewFlags flags);

} // namespace quorvel::ui
