/*
 * Shows who can decide an approval request. pendingRequestBox stacks the summary, who asked and
 * when, and an ApproverInfo, which lists the eligible approvers through approversText or warns
 * when there are none, and can add those who are excluded. The names and reasons are taken from
 * the request as they stand; no eligibility is worked out here.
 */
#include "ui/common/ApproverInfo.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinLabel.h"
#include "ui/common/Layout.h"
#include "ui/common/Notes.h"
#include "util/Dates.h"
#include "util/Labels.h"

#include <QStringList>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

// The widget is filled once from the request and keeps no reference to it, so a changed request
// needs a new widget.
ApproverInfo::ApproverInfo(const v1::ApprovalRequest &request, bool showExcluded, QWidget *parent)
    : QWidget(parent)
{
    auto *column = columnLayout(this, 6);
    if (request.state() != v1::APPROVAL_STATE_PENDING) {
        // Hidden, not just empty: it takes no room and no gap in the screen's layout.
        setVisible(false);
        return;
    }
    const QString id = QString::fromStdString(request.id());
    if (request.eligible_approvers_size() > 0) {
        column->addWidget(caption(approversText(request), QStringLiteral("who-approves-") + id));
    } else {
        auto *warning = new VeltrinBanner(
            {.text = QStringLiteral(
                 "Nobody can approve this yet. It needs another active identity-admin who is not the "
                 "requester "
                 "or the person it is for, did not create either of them, and was not created by either. Ask "
                 "for one to be added first, then ask them to approve."),
             .tone = VeltrinTone::warning});
        // The request's id ends the object name, so the widgets of several requests on one screen
        // can be told apart: id 42 gives "no-approver-42".
        warning->setObjectName(QStringLiteral("no-approver-") + id);
        warning->setAccessibleName(warning->text());
        column->addWidget(warning);
    }
    // This does not depend on the branch above: the excluded people can stand under the list of
    // approvers or under the warning, where they help explain why nobody is left.
    if (showExcluded && request.excluded_approvers_size() > 0) {
        QStringList excluded;
        // A user "ana" with the reason "requester" reads "Cannot approve: ana (requester)";
        // further people follow after a comma.
        for (const auto &who : request.excluded_approvers())
            excluded << QString::fromStdString(who.username()) + QStringLiteral(" (") +
                            QString::fromStdString(who.why()) + QStringLiteral(")");
        column->addWidget(caption(QStringLiteral("Cannot approve: ") + excluded.join(QStringLiteral(", ")),
                                  QStringLiteral("excluded-") + id));
    }
}

QString approversText(const v1::ApprovalRequest &request)
{
    // ApproverInfo does not reach this case, since it shows its longer warning for an empty list;
    // it gives direct callers a full sentence instead of a bare "Can approve: ".
    if (request.eligible_approvers_size() == 0)
        return QStringLiteral("Nobody can approve this yet.");
    QStringList names;
    for (const auto &name : request.eligible_approvers())
        names << QString::fromStdString(name);
    return QStringLiteral("Can approve: ") + names.join(QStringLiteral(", "));
}

// The state is not checked here: for a request that is no longer pending the summary and the line
// on who asked still appear, and only the ApproverInfo hides itself. The box is returned without a
// parent, so the caller must place it.
QWidget *pendingRequestBox(const v1::ApprovalRequest &request, const QString &objectName, int spacing,
                           bool showExcluded)
{
    auto *box = new QWidget;
    box->setObjectName(objectName);
    auto *column = columnLayout(box, spacing);
    auto *summary =
        new VeltrinLabel({.text = requestSummary(request),
                          .style = {.role = VeltrinTextRole::body, .weight = QFont::DemiBold, .size = 13},
                          .wrap = true});
    summary->setAccessibleName(summary->text());
    column->addWidget(summary);
    auto *asked = new VeltrinLabel({.text = QStringLiteral("Asked by ") +
                                            QString::fromStdString(request.requested_by()) +
                                            QStringLiteral(" on ") + fmtTs(request.requested_at()),
                                    .style = {.role = VeltrinTextRole::secondary, .size = 11},
                                    .wrap = true});
    asked->setAccessibleName(asked->text());
    column->addWidget(asked);
    column->addWidget(new ApproverInfo(request, showExcluded));
    return box;
}

} // namespace quorvel::ui
