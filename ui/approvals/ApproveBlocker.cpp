/*
 * Runs a fixed chain of checks and returns the message of the first one that stops approval, so a
 * closed request is reported as closed even to someone who is no admin. RequestCard uses the
 * result to take away the approve button's callback and, for admins, as the caption under the
 * buttons.
 */
#include "ui/approvals/ApproveBlocker.h"

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

std::optional<QString> approveBlocker(const v1::ApprovalRequest &request, const QString &me, bool isAdmin)
{
    if (request.state() != v1::APPROVAL_STATE_PENDING)
        return QStringLiteral("This request is closed.");
    if (!isAdmin)
        return QStringLiteral("Only an identity-admin approves.");
    const std::string mine = me.toStdString();
    if (request.requested_by() == mine)
        return QStringLiteral("You asked for this: a second person must approve it.");
    for (const auto &excluded : request.excluded_approvers()) {
        if (excluded.username() == mine) {
            // The server's reason may already end the sentence.
            const QString why = QString::fromStdString(excluded.why());
            return QStringLiteral("You cannot approve this: ") + why +
                   (why.endsWith(u'.') ? QString() : QStringLiteral("."));
        }
    }
    const auto &eligible = request.eligible_approvers();
    // An empty list skips this check; with eligible ana and bo, "cy" is stopped here.
    if (!eligible.empty() && std::find(eligible.begin(), eligible.end(), mine) == eligible.end())
        return QStringLiteral("You are not among the people who can approve this.");
    return std::nullopt;
}

} // namespace quorvel::ui
