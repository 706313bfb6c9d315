/*
 * Builds one gallery page of sample widgets from made-up people, requests and sheets, with no
 * store or server behind them. makeScreenPartsPage stacks the filter bar and five titled sections,
 * each filled by one helper that returns a finished widget for the page's layout to take in.
 * request() supplies the approval data that the approver, sheet and dialog samples share, varying
 * only in kind and eligible names. Buttons made by button() do nothing when pressed; those in
 * dialogs() open the real dialogs over the page.
 */
#include "kit/gallery/ScreenPartsPage.h"

#include "kit/gallery/Gallery.h"

#include "kit/VeltrinButton.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinSegmented.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinTextField.h"
#include "ui/common/ApproverInfo.h"
#include "ui/common/Details.h"
#include "ui/common/Failure.h"
#include "ui/common/Layout.h"
#include "ui/common/Notes.h"
#include "ui/common/Sheets.h"
#include "util/Dates.h"
#include "util/Labels.h"

#include <QHBoxLayout>
#include <QScrollArea>

namespace quorvel {

namespace {

using namespace quorvel::ui;
namespace v1 = veltrin::identity::v1;

// The handler is empty, so a press changes nothing on the page; compact is set for every button
// made here.
VeltrinButton *button(const QString &label, VeltrinButtonKind kind = VeltrinButtonKind::secondary)
{
    return new VeltrinButton({.label = label, .onPressed = [] {}, .kind = kind, .compact = true});
}

// Text and tone are both derived from the state, so the sample follows any change to those two
// label helpers.
VeltrinBadge *stateBadge(v1::PersonState state)
{
    return new VeltrinBadge({.text = personStateLabel(state), .tone = personStateTone(state)});
}

// Makes a pending request about ada.lovelace with two fixed excluded approvers. The id is the same
// on every call, so a caller that shows two requests together gives one of them another id, as
// approvers() does.
v1::ApprovalRequest request(v1::ApprovalKind kind, QStringList eligible)
{
    v1::ApprovalRequest r;
    r.set_id("r1");
    r.set_kind(kind);
    r.set_state(v1::APPROVAL_STATE_PENDING);
    r.set_target_username("ada.lovelace");
    // The grant is filled in whatever the kind, so the sample for enabling a person carries an app
    // and role too.
    r.mutable_grant()->set_app_id("board");
    r.mutable_grant()->set_role("operator");
    // An empty list adds nothing, which gives the case where nobody may approve.
    for (const auto &name : eligible)
        r.add_eligible_approvers(name.toStdString());
    auto *excluded = r.add_excluded_approvers();
    excluded->set_username("grace.hopper");
    excluded->set_why("created ada.lovelace");
    // The pointer moves on to a second entry; the first is already complete inside the request.
    excluded = r.add_excluded_approvers();
    excluded->set_username("alan.turing");
    excluded->set_why("is the requester");
    return r;
}

// Stacks the parts from top to bottom in the order given, with the same spacing between each pair.
QWidget *column(std::initializer_list<QWidget *> parts, int spacing = 10)
{
    auto *w = new QWidget;
    auto *layout = columnLayout(w, spacing);
    for (auto *part : parts)
        layout->addWidget(part);
    return w;
}

QWidget *personDetail()
{
    google::protobuf::Timestamp created;
    // Built in UTC, so the instant is the same on every machine: 3 March 2024 09:12 UTC is
    // 1709457120 seconds.
    created.set_seconds(QDateTime(QDate(2024, 3, 3), QTime(9, 12), Qt::UTC).toSecsSinceEpoch());
    // The default timestamp for the last sign-in and the empty note exercise the two missing-value
    // cases that the section's footnote describes. The closing header has no badges, for
    // comparison with the first.
    return column({
        new DetailHeader("Ada Lovelace", "ada.lovelace",
                         {stateBadge(v1::PERSON_STATE_ACTIVE),
                          new VeltrinBadge({"Locked", VeltrinTone::warning}),
                          new VeltrinBadge({"identity-admin", VeltrinTone::accent})}),
        new ActionRow({button("Reset password…"), button("Reset second factor…"), button("Unlock…"),
                       button("End sessions…"), button("Disable…", VeltrinButtonKind::destructive),
                       button("Offboard…", VeltrinButtonKind::destructive)}),
        new FormHeading("Record"),
        new FactRow("User name", "ada.lovelace", 110),
        new FactRow("Created", fmtTs(created) + " by grace.hopper", 110),
        new FactRow("Last sign-in", fmtTs({}), 110),
        new FactRow("Note", "", 110),
        new DetailHeader("Grace Hopper", "grace.hopper", {}),
    });
}

// The first line fills every optional field, with a line break inside its detail, while the second
// has neither badge nor actions, so both extremes can be compared in one section.
QWidget *lists()
{
    auto *revoke = button("Revoke…", VeltrinButtonKind::destructive);
    return column({
        gallerySection(
            "Roles",
            {new Line({.title = "Board",
                       .detail = "operator\nGranted 3 Mar 2024 09:12 by grace.hopper. Expires never.",
                       .actions = {button("Extend…"), revoke},
                       .badge = new VeltrinBadge({"Expires soon", VeltrinTone::warning}),
                       .id = "grant-g1"}),
             new Line({.title = "Console", .detail = "viewer", .id = "grant-g2"})}),
        gallerySection("Linked accounts",
                       {new Line({.title = linkedStoreLabel(v1::LINKED_STORE_STATUS_BOARD) + ": ada-ops",
                                  .detail = "Operator 4471",
                                  .actions = {button("Remove…")}}),
                        new RecordedNote("Board")}),
        gallerySection("Sessions", {new Hint("No open sessions.")}),
        new ReadOnlyNote,
    });
}

// Covers three cases: pending with two eligible approvers, pending with none, and already
// approved. Each label above an ApproverInfo names the case, so an empty result below the last one
// is expected.
QWidget *approvers()
{
    auto none = request(v1::APPROVAL_KIND_GRANT_ROLE, {});
    auto some = request(v1::APPROVAL_KIND_ENABLE_PERSON, {"ken.thompson", "barbara.liskov"});
    some.set_id("r2");
    // Messages copy by value, so approving the copy leaves the original pending for its own
    // sample.
    auto done = some;
    done.set_state(v1::APPROVAL_STATE_APPROVED);
    return column({
        new VeltrinLabel({.text = requestSummary(some) + " (" + approvalStateLabel(some.state()) + ")"}),
        new ApproverInfo(some, false),
        new VeltrinLabel({.text = requestSummary(none) + " (" + approvalStateLabel(none.state()) + ")"}),
        new ApproverInfo(none, true),
        new VeltrinLabel({.text = requestSummary(done) + " (" + approvalStateLabel(done.state()) +
                                  "): nothing to show below"}),
        new ApproverInfo(done, true),
    });
}

// At its own height, as the overlay would show it. Laid out in a long page, its content
// would otherwise keep a scroll bar taken on at a passing smaller size.
QWidget *fixed(VeltrinSheet *sheet)
{
    // The hint is read once, here, so the sheet must be complete before this call; content that
    // grows later does not raise the height.
    sheet->setFixedHeight(sheet->sizeHint().height());
    sheet->contentArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return sheet;
}

QWidget *sheets()
{
    // The barrier is the background of the whole group, and the 16 margins and gaps leave its
    // colour visible around each sheet.
    auto *barrier = new GalleryBarrier;
    auto *grid = new QHBoxLayout(barrier);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(16);
    auto *left = new QVBoxLayout;
    left->setSpacing(16);
    // The destructive form, with a warning banner and the default reason field; the sheet after it
    // has its own label and help and does not require the text.
    auto *reason = new ReasonSheet(
        {.title = "Disable ada.lovelace",
         .message = "She can no longer sign in until someone enables her again.",
         .action = "Disable",
         .options = {.destructive = true,
                     .extra = VeltrinBannerProps{"Her 3 open sessions end now.", VeltrinTone::warning}}},
        {});
    left->addWidget(fixed(reason));
    auto *optional = new ReasonSheet(
        {.title = "Approve the request",
         .message = "Give ada.lovelace operator in board",
         .action = "Approve",
         .options = {.help = "Optional. It is kept in the audit.", .label = "Note", .required = false}},
        {});
    left->addWidget(fixed(optional));
    // Takes the spare height, so the sheets keep to the top when the other column is taller.
    left->addStretch(1);
    auto *right = new QVBoxLayout;
    right->setSpacing(16);
    // No eligible names here, whereas the button in dialogs() opens the same kind of result with
    // one.
    right->addWidget(fixed(requestResultSheet(request(v1::APPROVAL_KIND_GRANT_ROLE, {}), {})));
    right->addWidget(fixed(secretSheet("Password reset for ada.lovelace", "q7Lm-2Xo9-vB4t", {})));
    right->addStretch(1);
    // The two columns have no parent until now; adding them to the barrier's layout makes the
    // barrier the parent of their sheets.
    grid->addLayout(left);
    grid->addLayout(right);
    grid->addStretch(1);
    return barrier;
}

QWidget *filters()
{
    // The numbers are keys local to this sample; the control below is given 1, the key of Active.
    const VeltrinOptions<int> states = {{0, "All"}, {1, "Active"}, {2, "Disabled"}, {3, "Offboarded"}};
    const VeltrinOptions<QString> apps = {{"", "All apps"}, {"board", "Board"}, {"console", "Console"}};
    return new FilterBar({new VeltrinSearchField({.placeholder = "Search people"}),
                          new VeltrinSegmented(VeltrinSegmentedProps<int>{.options = states, .value = 1}),
                          new VeltrinSelect(VeltrinSelectProps<QString>{
                              .options = apps, .value = QString(), .placeholder = "App", .width = 140})});
}

// The page is still being built when this runs. The handlers only keep its pointer and use it when
// pressed, and the buttons end up inside that page, so it outlives them.
QWidget *dialogs(QWidget *page)
{
    return new ActionRow(
        {new VeltrinButton({.label = "Not done…",
                            .onPressed =
                                [page] {
                                    showError(page,
                                              api::ApiError(9, "ada.lovelace is offboarded, so she cannot "
                                                               "be enabled."));
                                }}),
         new VeltrinButton(
             {.label = "Changed by someone else…", .onPressed = [page] { showConflict(page); }}),
         new VeltrinButton({.label = "Reason…",
                            .onPressed =
                                [page] {
                                    // The outcome is not used: confirming unlocks nobody.
                                    askReason(page, {.title = "Unlock",
                                                     .message = "She can sign in again.",
                                                     .action = "Unlock"});
                                }}),
         new VeltrinButton({.label = "Needs a second person…",
                            .onPressed =
                                [page] {
                                    // The request is built afresh at each press, so nothing
                                    // carries over between openings.
                                    showRequestResult(
                                        page, request(v1::APPROVAL_KIND_RESET_SECOND_FACTOR, {"ken"}));
                                }}),
         new VeltrinButton({.label = "One-time password…", .onPressed = [page] {
                                showSecretSheet(page, "Password reset for ada.lovelace", "q7Lm-2Xo9-vB4t");
                            }})});
}

} // namespace

// Returns the page without a parent, so the caller must place it in a window or layout.
QWidget *makeScreenPartsPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 20);
    layout->setSpacing(0);
    // Added to the outer layout, which has no side margins, so the bar spans the full width while
    // the sections below are indented by 20.
    layout->addWidget(filters());
    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(20, 16, 20, 0);
    inner->setSpacing(0);
    inner->addWidget(
        gallerySection("Filter bar (above), detail header, action row, form heading, facts", {personDetail()},
                       "An empty value shows \"-\"; a timestamp that is absent reads \"never\"."));
    inner->addWidget(gallerySection("Lines, hints and notes", {lists()}));
    inner->addWidget(gallerySection("Approvers", {approvers()}));
    inner->addWidget(gallerySection("Sheets", {sheets()}));
    inner->addWidget(gallerySection("Dialogs and sheets, opened for real", {dialogs(page)}));
    // Joining the outer layout makes the page the parent of every section added to the inner one.
    layout->addLayout(inner);
    return page;
}

} // namespace quorvel
