/*
 * Turns identity protocol enums and approval requests into short English text for display. Each
 * function is a stateless switch over its argument, so calls need no order and share nothing. A
 * default branch catches every value without a case, which also means the compiler's usual switch
 * warning won't point out a newly added enum value here.
 */
#include "util/Labels.h"

namespace quorvel {

namespace v1 = veltrin::identity::v1;

QString personStateLabel(v1::PersonState state)
{
    switch (state) {
    case v1::PERSON_STATE_ACTIVE:
        return QStringLiteral("Active");
    case v1::PERSON_STATE_DISABLED:
        return QStringLiteral("Disabled");
    case v1::PERSON_STATE_OFFBOARDED:
        return QStringLiteral("Offboarded");
    default:
        return QStringLiteral("Unknown");
    }
}

QString approvalStateLabel(v1::ApprovalState state)
{
    switch (state) {
    case v1::APPROVAL_STATE_PENDING:
        return QStringLiteral("Pending");
    case v1::APPROVAL_STATE_APPROVED:
        return QStringLiteral("Approved");
    case v1::APPROVAL_STATE_REJECTED:
        return QStringLiteral("Rejected");
    case v1::APPROVAL_STATE_CANCELLED:
        return QStringLiteral("Cancelled");
    case v1::APPROVAL_STATE_EXPIRED:
        return QStringLiteral("Expired");
    default:
        return QStringLiteral("Unknown");
    }
}

QString requestSummary(const v1::ApprovalRequest &request)
{
    // Reading an unset grant is fine: protobuf hands back a default instance, so role and app are
    // just empty for kinds that don't use them.
    const QString target = QString::fromStdString(request.target_username());
    const QString role = QString::fromStdString(request.grant().role());
    const QString app = QString::fromStdString(request.grant().app_id());
    switch (request.kind()) {
    case v1::APPROVAL_KIND_GRANT_ROLE:
        // The three-argument arg() substitutes in one pass, so a "%2" inside a username stays
        // literal. Target "ana", role "admin", app "crm" gives "Give ana admin in crm".
        return QStringLiteral("Give %1 %2 in %3").arg(target, role, app);
    case v1::APPROVAL_KIND_ENABLE_PERSON:
        return QStringLiteral("Enable ") + target;
    case v1::APPROVAL_KIND_RESET_SECOND_FACTOR:
        return QStringLiteral("Reset the second factor of ") + target;
    case v1::APPROVAL_KIND_EXTEND_GRANT:
        return QStringLiteral("Extend %1's %2 in %3").arg(target, role, app);
    default:
        return QStringLiteral("Change for ") + target;
    }
}

QString linkedStoreLabel(v1::LinkedStore store)
{
    switch (store) {
    case v1::LINKED_STORE_CONSOLE:
        return QStringLiteral("Console");
    case v1::LINKED_STORE_ACTIVATION:
        return QStringLiteral("Activation");
    case v1::LINKED_STORE_STATUS_BOARD:
        return QStringLiteral("Board");
    case v1::LINKED_STORE_OTHER:
        return QStringLiteral("Other");
    // Kept apart from LINKED_STORE_OTHER: "Other" is a value the sender chose, "Account" covers
    // one with no case here.
    default:
        return QStringLiteral("Account");
    }
}

} // namespace quorvel
