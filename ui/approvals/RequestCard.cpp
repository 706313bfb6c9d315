/*
 * Builds the card of one approval request entirely in the constructor: the lines that tell what is
 * asked, then, by state, either the actions of a pending request or the sentence that says who
 * decided. Nothing of the props is stored; the callbacks are handed to the buttons, so a changed
 * request, a running decision or an unfolded context needs a new card. After construction the
 * class only paints: paintEvent() draws the box and the focus ring, and the focus events ask for a
 * repaint.
 */
#include "ui/approvals/RequestCard.h"

#include "kit/KitAccessible.h"
#include "kit/KitPainting.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinTheme.h"
#include "ui/approvals/ApproveBlocker.h"
#include "ui/common/ApproverInfo.h"
#include "ui/common/Layout.h"
#include "ui/common/Notes.h"
#include "util/Dates.h"
#include "util/Labels.h"

#include <QHBoxLayout>
#include <QPainter>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

namespace {

// A state without a case of its own, one added to the protocol later included, is shown neutral
// instead of borrowing the meaning of another tone.
VeltrinTone stateTone(v1::ApprovalState state)
{
    switch (state) {
    case v1::APPROVAL_STATE_PENDING:
        return VeltrinTone::accent;
    case v1::APPROVAL_STATE_APPROVED:
        return VeltrinTone::success;
    case v1::APPROVAL_STATE_REJECTED:
        return VeltrinTone::danger;
    default:
        return VeltrinTone::neutral;
    }
}

// Returns the widget it was given, so that a button can be made, named and put into the list in
// one expression. Ownership does not change.
QWidget *named(QWidget *widget, const QString &id)
{
    widget->setObjectName(id);
    return widget;
}

} // namespace

// The default keeps the caption readable for a kind not listed here: "Request for u7. Asked by …".
QString RequestCard::kindLabel(v1::ApprovalKind kind)
{
    switch (kind) {
    case v1::APPROVAL_KIND_GRANT_ROLE:
        return QStringLiteral("Grant a role");
    case v1::APPROVAL_KIND_ENABLE_PERSON:
        return QStringLiteral("Enable a person");
    case v1::APPROVAL_KIND_RESET_SECOND_FACTOR:
        return QStringLiteral("Reset a second factor");
    case v1::APPROVAL_KIND_EXTEND_GRANT:
        return QStringLiteral("Extend a grant");
    default:
        return QStringLiteral("Request");
    }
}

// `request` refers into the by-value `props` and ends with the constructor, so nothing that runs
// later, such as a button's handler, may capture it. The handlers passed on below are copies of
// the callbacks.
RequestCard::RequestCard(RequestCardProps props, QWidget *parent) : QWidget(parent)
{
    const v1::ApprovalRequest &request = props.request;
    const QString id = text(request.id());
    const QString target = text(request.target_username());
    const QString summary = requestSummary(request);
    setObjectName(QStringLiteral("request-") + id);
    // Before anything that makes its interface, which keeps the role it was made with.
    setVeltrinAccessibleRole(this, QAccessible::Grouping);
    setAccessibleName(summary);
    // Focused when opened from elsewhere ("Open in Approvals"), so it is not a Tab stop.
    setFocusPolicy(Qt::ClickFocus);
    VeltrinTheme::follow(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *heading =
        new VeltrinLabel({.text = summary, .style = {.role = VeltrinTextRole::headline}, .wrap = true});
    heading->setAccessibleName(summary);
    top->addWidget(heading, 1);
    top->addWidget(
        new VeltrinBadge({.text = approvalStateLabel(request.state()), .tone = stateTone(request.state())}),
        0, Qt::AlignTop);
    column->addLayout(top);

    column->addWidget(caption(kindLabel(request.kind()) + QStringLiteral(" for ") + target +
                              QStringLiteral(". Asked by ") + text(request.requested_by()) +
                              QStringLiteral(" on ") + fmtTs(request.requested_at()) + QStringLiteral(".")));
    if (!request.reason().empty())
        column->addWidget(caption(QStringLiteral("Reason: ") + text(request.reason())));
    // Only these two kinds read the grant. For the others an unset grant would read as a default
    // message without an end, and the card would state "No expiry" about something that is no
    // grant.
    if (request.kind() == v1::APPROVAL_KIND_GRANT_ROLE || request.kind() == v1::APPROVAL_KIND_EXTEND_GRANT) {
        const bool hasExpiry = request.grant().has_expires_at();
        column->addWidget(caption(hasExpiry ? QStringLiteral("Expires ") + fmtTs(request.grant().expires_at())
                                            : QStringLiteral("No expiry")));
    }

    // Actions belong to a pending request alone: once the state is another one, no button is made,
    // whoever looks at the card.
    if (request.state() == v1::APPROVAL_STATE_PENDING) {
        column->addWidget(caption(QStringLiteral("Expires unanswered on ") + fmtTs(request.expires_at())));
        column->addWidget(new ApproverInfo(request, true));

        std::vector<QWidget *> buttons;
        // Holds the text of what stands in the way of an approval, or nothing. It is used twice:
        // to withhold the Approve handler, and as the caption under the buttons, so the two cannot
        // disagree.
        const auto blocker = approveBlocker(request, props.me, props.isAdmin);
        if (props.isAdmin) {
            // A blocked Approve stays in the row but gets no handler, so pressing it decides
            // nothing. While a decision is being sent, Approve is told through `busy`, whereas
            // Reject and Cancel lose their handlers.
            buttons.push_back(
                named(new VeltrinButton({.label = QStringLiteral("Approve…"),
                                         .onPressed = blocker ? std::function<void()>() : props.onApprove,
                                         .kind = VeltrinButtonKind::primary,
                                         .busy = props.running}),
                      QStringLiteral("approve-") + id));
            buttons.push_back(named(
                new VeltrinButton({.label = QStringLiteral("Reject…"),
                                   .onPressed = props.running ? std::function<void()>() : props.onReject,
                                   .kind = VeltrinButtonKind::destructive}),
                QStringLiteral("reject-") + id));
        }
        // Cancelling goes by who asked and not by the admin right, so an admin looking at their
        // own request gets Approve, Reject and Cancel together. An empty `me` is ruled out first,
        // because it would equal an empty requester.
        if (!props.me.isEmpty() && text(request.requested_by()) == props.me)
            buttons.push_back(named(
                new VeltrinButton({.label = QStringLiteral("Cancel request…"),
                                   .onPressed = props.running ? std::function<void()>() : props.onCancel,
                                   .kind = VeltrinButtonKind::secondary}),
                QStringLiteral("cancel-") + id));
        buttons.push_back(named(new VeltrinButton({.label = QStringLiteral("Open ") + target,
                                                   .onPressed = props.onOpen,
                                                   .kind = VeltrinButtonKind::plain,
                                                   .compact = true}),
                                QStringLiteral("open-") + id));
        // Without a callback there is nothing to unfold, and the toggle is left out. Its label and
        // `expanded` both come from contextOpen, which the caller flips before it makes the next
        // card.
        if (props.onToggleContext) {
            auto *toggle = new VeltrinButton(
                {.label = props.contextOpen ? QStringLiteral("Hide context") : QStringLiteral("Show context"),
                 .onPressed = props.onToggleContext,
                 .kind = VeltrinButtonKind::plain,
                 .compact = true,
                 .expanded = props.contextOpen});
            toggle->setObjectName(QStringLiteral("context-") + id);
            // Several cards can show the same "Show context" label; the name adds the person, as
            // in "Show context about u7", to tell them apart.
            toggle->setAccessibleName(toggle->props().label + QStringLiteral(" about ") + target);
            buttons.push_back(toggle);
        }
        column->addWidget(new ActionRow(buttons));
        if (props.isAdmin && blocker)
            column->addWidget(caption(*blocker, QStringLiteral("blocker-") + id));
        if (props.context)
            column->addWidget(props.context);
    } else if (!request.decided_by().empty()) {
        // Puts together state, decider and time, with the reason after a colon when one was given.
        // A request that ended with nobody deciding has no such line, and its badge alone tells
        // the state.
        QString decision = approvalStateLabel(request.state()) + QStringLiteral(" by ") +
                           text(request.decided_by()) + QStringLiteral(" on ") + fmtTs(request.decided_at());
        if (!request.decision_reason().empty())
            decision += QStringLiteral(": ") + text(request.decision_reason());
        column->addWidget(caption(decision, QStringLiteral("decision-") + id));
    }
}

// paintEvent() draws the ring from hasFocus(), so a change of focus has to lead to a repaint.
void RequestCard::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void RequestCard::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void RequestCard::paintEvent(QPaintEvent *)
{
    const auto &pal = VeltrinTheme::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintVeltrinBox(p, rect(), 10, pal.card, pal.separator);
    if (hasFocus()) {
        p.setPen(QPen(veltrinFaded(pal.accent, 0.5), 2));
        p.setBrush(Qt::NoBrush);
        // The line is 2 wide and centred on its path: moved in by 1, it covers the outermost 2
        // pixels and is not cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
}

} // namespace quorvel::ui
