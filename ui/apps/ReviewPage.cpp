/*
 * Runs an access review: the reviewer selects holdings, decides them with a reason, applies the
 * decisions as one batch of changes and saves a report. The decisions live in the AccessReview and
 * the grants in the HolderRecords; signals from both, and storeChanged, lead to a new drawing.
 * renderTable draws the rows and drops hidden rows from the selection, and render then draws the
 * status and buttons from what is left, so the two run in that order. Closing, applying and saving
 * are coroutines, and the page can be destroyed while one of them waits.
 */
#include "ui/apps/ReviewPage.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinKept.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinTable.h"
#include "kit/VeltrinTextField.h"
#include "state/AppsStore.h"
#include "state/HolderRecords.h"
#include "state/SessionController.h"
#include "state/Workspace.h"
#include "state/WorkspaceScope.h"
#include "ui/apps/ExpiryController.h"
#include "ui/apps/ExpiryField.h"
#include "ui/apps/MatrixCells.h"
#include "ui/common/AppCommands.h"
#include "ui/common/ApproverInfo.h"
#include "ui/common/Failure.h"
#include "ui/common/Layout.h"
#include "ui/common/ListExport.h"
#include "ui/common/Navigation.h"
#include "ui/common/Notes.h"
#include "ui/common/SheetHandle.h"
#include "util/Clock.h"
#include "util/Dates.h"
#include "util/FileService.h"
#include "util/Labels.h"

#include <QHBoxLayout>
#include <QPointer>

namespace quorvel::ui {

namespace {

// A row of the table: the review's row, with what makes it look different from the last
// time it was shown (a decision, an outcome, its record read).
struct Line {
    // Points into the review's rows, so a line is good only until those rows are replaced;
    // renderTable builds the lines anew each time.
    const ReviewRow *row = nullptr;
    // Lines are compared by value. One that points to the same row as before still counts as
    // different once its stamp has moved or its record has been read, which the pointer alone
    // would not tell.
    quint64 stamp = 0;
    // Also true when the reading failed, since the failure's message then takes the place of the
    // waiting mark.
    bool read = false;
    bool operator==(const Line &) const = default;
};

// One takes the singular and all else the plural, zero included: "1 row", "0 rows", "3 rows".
QString plural(int n, const QString &one, const QString &many)
{
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

// A question with Cancel and one action, over `over`; yields whether the action was chosen.
QCoro::Task<bool> confirm(QWidget *over, QString title, QString message, QString action, QString id,
                          bool destructive)
{
    // The coroutine has its own copies of the strings, and the sheet's builder copies them again,
    // so the caller's temporaries may be gone by the time the sheet is built or answered.
    auto shown = showSheet<bool>(over, [=](SheetHandle<bool> sheet) -> QWidget * {
        auto *body = new QWidget;
        auto *column = columnLayout(body, 8);
        auto *said = new VeltrinLabel({.text = message, .wrap = true});
        said->setObjectName(id + QStringLiteral("-message"));
        said->setAccessibleName(message);
        column->addWidget(said);
        auto *cancel = new VeltrinButton({.label = QStringLiteral("Cancel"),
                                          .onPressed = [sheet] { sheet.dismiss(); },
                                          .kind = VeltrinButtonKind::secondary});
        cancel->setObjectName(id + QStringLiteral("-cancel"));
        auto *confirm = new VeltrinButton(
            {.label = action,
             .onPressed = [sheet] { sheet.close(true); },
             .kind = destructive ? VeltrinButtonKind::destructive : VeltrinButtonKind::primary});
        confirm->setObjectName(id + QStringLiteral("-confirm"));
        return new VeltrinSheet(
            {.title = title, .content = body, .actions = {cancel, confirm}, .width = 520});
    });
    // Cancel dismisses the sheet without a value, and the missing answer counts as no. Only the
    // action's button closes it with true, so a caller can go ahead on true alone.
    const std::optional<bool> answer = co_await std::move(shown);
    co_return answer.value_or(false);
}

// What one applied decision came to, as the results list it.
struct Applied {
    QString who;
    ReviewOutcome outcome;
    QString text;
    // Present when the change became a request; showApplied needs it to name the request and show
    // its approvers.
    std::optional<v1::ApprovalRequest> request;
};

// The outcome of an apply, over the window: it happened, whatever became of the page.
QCoro::Task<> showApplied(VeltrinKeptSpot spot, QString summary, std::vector<Applied> applied)
{
    // The sheet is opened from the kept spot, and its builder captures copies of the summary and
    // the items. Nothing here reaches for the page, which may have been destroyed while the
    // changes were being answered.
    auto shown = spot.sheet(
        VeltrinKept::record,
        [summary, applied](VeltrinOverlayHandle sheet) -> QWidget * {
            auto *body = new QWidget;
            auto *column = columnLayout(body, 10);
            auto *said = new VeltrinLabel({.text = summary, .wrap = true});
            said->setObjectName(QStringLiteral("review-applied-summary"));
            said->setAccessibleName(summary);
            column->addWidget(said);
            // Not all items get a line. Those sent for approval show their request and its
            // approvers, and those refused, in conflict or skipped show why in the danger colour.
            // Changes that were done or cancelled appear only as numbers in the summary, so a long
            // batch that went well stays a short sheet.
            for (const auto &item : applied) {
                if (item.outcome == ReviewOutcome::sentForApproval && item.request) {
                    const QString line = item.who + QStringLiteral(": sent for approval as request ") +
                                         text(item.request->id()) + QLatin1Char('.');
                    auto *label = new VeltrinLabel({.text = line, .wrap = true});
                    label->setObjectName(QStringLiteral("review-request-") + text(item.request->id()));
                    label->setAccessibleName(line);
                    column->addWidget(label);
                    column->addWidget(new ApproverInfo(*item.request, false));
                } else if (item.outcome == ReviewOutcome::refused ||
                           item.outcome == ReviewOutcome::conflict ||
                           item.outcome == ReviewOutcome::skipped) {
                    const QString line = item.who + QStringLiteral(": ") + outcomeLabel(item.outcome) +
                                         QStringLiteral(". ") + item.text;
                    auto *label = new VeltrinLabel(
                        {.text = line,
                         .style = {.role = VeltrinTextRole::body, .color = VeltrinColor::danger},
                         .wrap = true});
                    label->setObjectName(QStringLiteral("review-failed-") + item.who);
                    label->setAccessibleName(line);
                    column->addWidget(label);
                }
            }
            auto *done = new VeltrinButton({.label = QStringLiteral("OK"),
                                            .onPressed = [sheet] { sheet.close(); },
                                            .kind = VeltrinButtonKind::primary});
            done->setObjectName(QStringLiteral("review-applied-done"));
            return new VeltrinSheet({.title = QStringLiteral("Decisions applied"),
                                     .content = body,
                                     .actions = {done},
                                     .width = 600});
        },
        true);
    co_await std::move(shown);
}

// The choices of expiry a review offers: a shorter or a later end, never none.
VeltrinOptions<QString> reviewExpiryChoices()
{
    VeltrinOptions<QString> choices;
    // Filtered from the shared list rather than written out again, so a choice added to
    // ExpiryController is offered here too unless its key is excluded here.
    for (const auto &choice : ExpiryController::choices())
        if (choice.first != QLatin1String("none") && choice.first != QLatin1String("365"))
            choices.push_back(choice);
    return choices;
}

QString outcomeCellText(const ReviewRow &row)
{
    // The text depends on the decision as well as on the outcome. With no outcome, an undecided
    // row shows nothing and a decided one shows "Not applied", so the reviewer can see what still
    // waits to be applied.
    switch (row.outcome) {
    case ReviewOutcome::none:
        return row.decision == Decision::undecided ? QString() : QStringLiteral("Not applied");
    case ReviewOutcome::sentForApproval:
        // The request's id is added in brackets when there is one, so the row can be matched with
        // the request listed in the results sheet.
        return QStringLiteral("Sent for approval") +
               (row.request ? QStringLiteral(" (") + text(row.request->id()) + QLatin1Char(')') : QString());
    case ReviewOutcome::expirySet:
        return QStringLiteral("Expiry set");
    default: {
        QString label = outcomeLabel(row.outcome);
        // The same label follows a name and a colon in showApplied, but here it opens the cell, so
        // its first letter is raised. A label "refused" with the text "Role is gone" becomes
        // "Refused: Role is gone".
        label[0] = label[0].toUpper();
        return row.outcomeText.isEmpty() ? label : label + QStringLiteral(": ") + row.outcomeText;
    }
    }
}

} // namespace

// The order of construction matters. The review comes before the heading because title() reads the
// scope from it, and all widgets exist before the first renderTable and render, which set
// properties on them without checking for null.
ReviewPage::ReviewPage(ScreenContext context, HoldersScope scope,
                       std::shared_ptr<state::HolderRecords> records, QWidget *parent)
    : QWidget(parent), m_context(context), m_records(std::move(records)),
      m_reason(new VeltrinTextController({}, this)),
      m_expiry(new ExpiryController(QStringLiteral("30"), QTimeZone::systemTimeZone(), this))
{
    setObjectName(QStringLiteral("review"));
    auto &apps = m_context.scope.store<state::AppsStore>();
    // Looked up before the scope is moved into the review below. The page keeps its own copy of
    // the application, so the title, role names and flags stay the same when the store's list is
    // replaced. The pointer stays null when the store does not know the application; names then
    // fall back to ids and no row has a flag.
    if (const auto *app = apps.app(scope.appId))
        m_app = std::make_shared<const v1::App>(*app);
    m_review = new AccessReview(std::move(scope), apps.rows(), m_records, m_context.controller.username(),
                                m_context.clock, this);

    auto *column = columnLayout(this, 8);
    column->setContentsMargins(16, 12, 16, 12);

    // The way back only emits hidden and asks nothing. "Close review" is the one that goes through
    // mayDiscard and emits closed, so the two signals must be kept apart by whoever listens.
    const auto heading = addPageHeading(
        column, QStringLiteral("review"), QStringLiteral("Back to Apps"), [this] { emit hidden(); },
        QStringLiteral("review-status"));
    m_back = heading.back;
    m_title = heading.title;
    m_title->setText(title());
    m_title->setAccessibleName(title());
    m_showSelect = heading.show;
    m_status = heading.status;

    m_table = new VeltrinTable(VeltrinTableProps<Line>{.initialSortColumn = QStringLiteral("name")});
    m_table->setObjectName(QStringLiteral("review-table"));
    m_table->setAccessibleName(title());
    column->addWidget(m_table, 1);

    // The decision for the rows selected: one reason for all of them.
    auto *decide = new QWidget;
    decide->setObjectName(QStringLiteral("review-decide"));
    auto *decideColumn = columnLayout(decide, 6);
    m_selection = new VeltrinLabel({.style = {.role = VeltrinTextRole::secondary}});
    m_selection->setObjectName(QStringLiteral("review-selection"));
    decideColumn->addWidget(m_selection);
    auto *reason =
        new VeltrinTextField({.controller = m_reason,
                              .placeholder = QStringLiteral("Why: kept in the report and the audit trail")});
    reason->setObjectName(QStringLiteral("review-reason"));
    reason->setAccessibleLabel(QStringLiteral("Reason for the selected rows"),
                               QStringLiteral("Applies to every row decided at once"));
    decideColumn->addWidget(
        new VeltrinFormRow({.label = QStringLiteral("Reason"), .field = reason, .labelWidth = 70}));
    auto *actions = new QWidget;
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(8);
    actionRow->addWidget(new ExpiryField(*m_expiry, reviewExpiryChoices()));
    // The four decision buttons are made bare. render gives them their labels and handlers,
    // because whether they can act depends on the selection and on a batch being under way.
    m_keep = new VeltrinButton;
    m_keep->setObjectName(QStringLiteral("review-keep"));
    m_revoke = new VeltrinButton;
    m_revoke->setObjectName(QStringLiteral("review-revoke"));
    m_setExpiry = new VeltrinButton;
    m_setExpiry->setObjectName(QStringLiteral("review-set-expiry"));
    m_undecide = new VeltrinButton;
    m_undecide->setObjectName(QStringLiteral("review-undecide"));
    for (auto *button : {m_setExpiry, m_keep, m_revoke, m_undecide})
        actionRow->addWidget(button);
    decideColumn->addWidget(actions);
    column->addWidget(decide);

    m_error = new VeltrinBanner({.tone = VeltrinTone::danger});
    m_error->setObjectName(QStringLiteral("review-error"));
    m_error->hide();
    column->addWidget(m_error);

    auto *foot = new QWidget;
    auto *footRow = new QHBoxLayout(foot);
    footRow->setContentsMargins(0, 0, 0, 0);
    footRow->setSpacing(8);
    // The batch may not exist yet, so it is checked when the button is pressed. render shows the
    // button only while decisions are being applied.
    m_cancel = new VeltrinButton({.label = QStringLiteral("Cancel"), .onPressed = [this] {
                                      if (const auto &batch = m_review->batch())
                                          batch->cancel();
                                  }});
    m_cancel->setObjectName(QStringLiteral("review-cancel"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel the decisions not sent yet"));
    m_apply = new VeltrinButton;
    m_apply->setObjectName(QStringLiteral("review-apply"));
    m_format = new VeltrinSelect(VeltrinSelectProps<QString>{});
    m_format->setObjectName(QStringLiteral("review-format"));
    m_format->setAccessibleName(QStringLiteral("Report format"));
    m_save =
        new VeltrinButton({.label = QStringLiteral("Save review…"), .onPressed = [this] { saveReport(); }});
    m_save->setObjectName(QStringLiteral("review-save"));
    m_close = new VeltrinButton({.label = QStringLiteral("Close review"), .onPressed = [this] { close(); }});
    m_close->setObjectName(QStringLiteral("review-close"));
    footRow->addWidget(m_cancel);
    footRow->addStretch(1);
    footRow->addWidget(m_apply);
    footRow->addWidget(m_format);
    footRow->addWidget(m_save);
    footRow->addWidget(m_close);
    column->addWidget(foot);

    // While decisions are being answered they come in one by one: the table is drawn once
    // for each burst; a decision the reviewer made is drawn at once.
    m_redraw = new QTimer(this);
    m_redraw->setSingleShot(true);
    m_redraw->setInterval(50);
    connect(m_redraw, &QTimer::timeout, this, [this] {
        renderTable();
        render();
    });
    // The timer is started when idle but never restarted, so a steady stream of answers cannot put
    // the drawing off for ever: thirty answers within one 50 ms interval cost one drawing. Once
    // the review is no longer applying, the waiting drawing is dropped and the page is drawn at
    // once, so the final state shows without delay.
    connect(m_review, &AccessReview::changed, this, [this] {
        if (!m_review->applying()) {
            m_redraw->stop();
            renderTable();
            render();
        } else if (!m_redraw->isActive()) {
            m_redraw->start();
        }
    });
    // The same rule for grant details: one drawing per burst while records are being read, and one
    // at once when the last has come. The records are shared and can outlive the page; having the
    // page as the connection's context ends the calls with it.
    connect(m_records.get(), &state::HolderRecords::arrived, this, [this] {
        if (!m_records->reading()) {
            m_redraw->stop();
            renderTable();
            render();
        } else if (!m_redraw->isActive()) {
            m_redraw->start();
        }
    });

    // Started before the first drawing, so that the status can already say how many grant details
    // are being read.
    readRecords();
    QPointer<ReviewPage> self(this);
    // The guard is held by the navigation, so it keeps a guarded pointer to the page rather than a
    // plain one. If the page is gone there is nothing to lose and leaving may go on; otherwise the
    // reviewer is asked the same question as on closing.
    m_context.navigation.guardLeaving(this, [self]() -> QCoro::Task<bool> {
        if (!self)
            co_return true;
        auto asked = self->mayDiscard();
        co_return co_await std::move(asked);
    });
    m_context.commands.bind(Cmd::review, this, [this] { emit showRequested(); });
    // The table first: renderTable may shrink the selection, and render reads its size for the
    // caption and the buttons. The other way round, the caption could count rows that are no
    // longer selected.
    renderTable();
    render();
}

ReviewPage::~ReviewPage()
{
    // Takes back what the constructor registered under this page as the key; a guard or command
    // left behind would refer to a page that no longer exists.
    m_context.navigation.unguardLeaving(this);
    // The commands can be disposed of before the page, and are left alone then.
    if (!m_context.commands.isDisposed())
        m_context.commands.unbind(Cmd::review, this);
}

// Asks for the records of everybody in the review. Called at the start and again after new rows
// were taken, since those may bring people whose grants were not asked for before.
void ReviewPage::readRecords()
{
    QStringList people;
    for (const auto &row : m_review->rows())
        people << text(row.holder.row->person().username());
    // A review of every role has one row per role held, so a person with three roles would be
    // named three times. One record covers all their grants.
    people.removeDuplicates();
    auto read = m_records->read(people);
    Q_UNUSED(read); // runs on its own; arrivals redraw the table
}

// Brings the store's newer rows into the running review. It goes on only when the store has
// finished loading and retake reports that it took them; otherwise the page stays as drawn.
void ReviewPage::storeChanged()
{
    auto &apps = m_context.scope.store<state::AppsStore>();
    if (apps.loading() || !m_review->retake(apps.rows()))
        return;
    // Rows that left the review also leave the selection. Kept, their ids would be counted in the
    // caption and handed to decide although no row stands behind them.
    QSet<QString> still;
    for (const auto &id : std::as_const(m_selected))
        if (m_review->row(id))
            still.insert(id);
    m_selected = still;
    readRecords();
    // The status says the newer holders' records are being read.
    renderTable();
    render();
}

// The application's display name is used when there is one and its id otherwise, and the same goes
// for the role. A role titled "Auditor" in "Ledger" gives "Review of Auditor in Ledger"; without a
// role it is "Review of every role in Ledger".
QString ReviewPage::title() const
{
    const auto &scope = m_review->scope();
    const QString app = m_app && !m_app->display_name().empty() ? text(m_app->display_name()) : scope.appId;
    return scope.roleId.isEmpty()
               ? QStringLiteral("Review of every role in ") + app
               : QStringLiteral("Review of ") + roleName(m_app.get(), scope.roleId.toStdString()) +
                     QStringLiteral(" in ") + app;
}

// Worked out anew on each call from the matrix row, the grant as far as it is read, and the
// present time. A row can therefore gain the flags about reason and last review when its record
// arrives, and with them start to match a filter. Without the application there are no flags at
// all.
ReviewFlags ReviewPage::flagsOf(const ReviewRow &row) const
{
    return m_app ? reviewFlagsOf(*row.holder.row, *m_app, row.holder.roleId, grantOf(*m_records, row.holder),
                                 m_context.clock.now())
                 : ReviewFlags();
}

void ReviewPage::setShow(Show show, std::optional<ReviewFlag> flag)
{
    m_show = show;
    // The flag is kept for Show::flag only, so no earlier flag lingers behind another filter.
    // Show::flag without a flag is allowed and matches no row.
    m_flag = show == Show::flag ? flag : std::nullopt;
    renderTable();
    render();
}

// Draws everything around the table: the status, the selection caption and what the buttons can
// do. It reads the state the page and the review hold and changes none of it, so it may be called
// as often as needed, but after renderTable when the selection may have changed.
void ReviewPage::render()
{
    const auto counts = m_review->counts();
    const bool applying = m_review->applying();
    // The parts are joined with middle dots, for example "12 holdings · 5 undecided · 3 to apply".
    // Progress of the reading and of the applying is added only while each goes on.
    QStringList status{plural(counts.rows, QStringLiteral("holding"), QStringLiteral("holdings")),
                       QString::number(counts.undecided) + QStringLiteral(" undecided"),
                       QString::number(counts.unapplied) + QStringLiteral(" to apply")};
    if (m_records->reading())
        status << QStringLiteral("reading grant details: ") + QString::number(m_records->answered()) +
                      QStringLiteral(" of ") + QString::number(m_records->asked());
    // The batch's progress needs both a batch and a review that is still applying, so a finished
    // batch adds nothing to the status.
    if (const auto &batch = m_review->batch(); batch && applying)
        status << QStringLiteral("applying: ") + QString::number(batch->answered()) + QStringLiteral(" of ") +
                      QString::number(batch->toSend()) + QStringLiteral(" answered");
    const QString said = status.join(QStringLiteral(" · "));
    m_status->setText(said);
    m_status->setAccessibleName(said);

    const int selected = int(m_selected.size());
    const QString selection = selected == 0
                                  ? QStringLiteral("Select rows to decide (Shift or Command for several).")
                                  : plural(selected, QStringLiteral("row"), QStringLiteral("rows")) +
                                        QStringLiteral(" selected: the decision applies to each.");
    m_selection->setText(selection);
    m_selection->setAccessibleName(selection);

    // Sets up one decision button. It gets an empty function instead of a handler while decisions
    // are being applied or when nothing is selected, so no decision can change under a running
    // batch from here.
    auto action = [&](VeltrinButton *button, const QString &label, const QString &name, Decision decision,
                      VeltrinButtonKind kind) {
        button->setProps({.label = label,
                          .onPressed = applying || selected == 0 ? std::function<void()>()
                                                                 : std::function<void()>([this, decision] {
                                                                       decideSelected(decision);
                                                                   }),
                          .kind = kind});
        button->setAccessibleName(name);
    };
    action(m_keep, QStringLiteral("Keep"), QStringLiteral("Keep the selected rows"), Decision::keep,
           VeltrinButtonKind::secondary);
    action(m_revoke, QStringLiteral("Revoke"), QStringLiteral("Revoke the selected rows"), Decision::revoke,
           VeltrinButtonKind::destructive);
    action(m_setExpiry, QStringLiteral("Set expiry"), QStringLiteral("Set the expiry of the selected rows"),
           Decision::expiry, VeltrinButtonKind::secondary);
    // Clearing is a decision like the others: it goes through decideSelected with
    // Decision::undecided and takes the row out of what is to be applied.
    action(m_undecide, QStringLiteral("Clear decision"),
           QStringLiteral("Clear the decision of the selected rows"), Decision::undecided,
           VeltrinButtonKind::plain);

    // Open only when some decision is still unapplied. While a batch runs the button is busy and
    // has no handler, which keeps a second batch from being started with it.
    m_apply->setProps({.label = QStringLiteral("Apply decisions…"),
                       .onPressed = applying || counts.unapplied == 0
                                        ? std::function<void()>()
                                        : std::function<void()>([this] { applyDecisions(); }),
                       .kind = VeltrinButtonKind::primary,
                       .busy = applying});
    m_cancel->setVisible(applying);
    // The keys are the values saveReport compares with, so a format added here needs its own
    // branch there: anything but "jsonl" is written as CSV.
    m_format->setProps(
        VeltrinSelectProps<QString>{.options = {{QStringLiteral("csv"), QStringLiteral("CSV")},
                                                {QStringLiteral("jsonl"), QStringLiteral("JSON Lines")}},
                                    .value = m_formatValue,
                                    .onChanged =
                                        [this](const QString &format) {
                                            // The select shows the value it is given, so the
                                            // choice is stored and then drawn again.
                                            m_formatValue = format;
                                            render();
                                        },
                                    .width = 120});
    // From the press until the report is dealt with, m_saving takes the handler away and marks the
    // button busy.
    m_save->setProps(
        {.label = QStringLiteral("Save review…"),
         .onPressed = m_saving ? std::function<void()>() : std::function<void()>([this] { saveReport(); }),
         .busy = m_saving});
}

// Builds the table from scratch: picks the rows the filter lets through, drops hidden rows from
// the selection, then sets the filter's choices, the columns and the rows. Besides drawing it can
// change m_selected, so callers follow it with render.
void ReviewPage::renderTable()
{
    const v1::App *app = m_app.get();
    const auto *records = m_records.get();
    // The role column is worth its width only when the scope covers more than one role; for a
    // single role the title already names it.
    const bool every = m_review->scope().roleId.isEmpty();

    std::vector<Line> lines;
    lines.reserve(m_review->rows().size());
    for (const auto &row : m_review->rows()) {
        bool shown = true;
        switch (m_show) {
        case Show::every:
            break;
        case Show::flagged:
            // Flags that need the grant are unset until the record is read, so this list can grow
            // while records come in.
            shown = flagsOf(row).toInt() != 0;
            break;
        case Show::flag:
            shown = m_flag && flagsOf(row).testFlag(*m_flag);
            break;
        case Show::undecided:
            shown = row.decision == Decision::undecided;
            break;
        case Show::unapplied:
            shown = row.unapplied();
            break;
        case Show::failed:
            // The same three outcomes that showApplied lists as failed, so this filter finds again
            // in the table what the results sheet named.
            shown = row.outcome == ReviewOutcome::refused || row.outcome == ReviewOutcome::conflict ||
                    row.outcome == ReviewOutcome::skipped;
            break;
        }
        if (!shown)
            continue;
        const QString username = text(row.holder.row->person().username());
        // A failed reading counts as read too: either way the row has something new to show, and
        // the changed value makes the line differ from the one drawn before.
        lines.push_back({&row, row.stamp, records->record(username) || records->failure(username)});
    }
    // A decision is for rows in view: a filter lets go of the selected rows it hides.
    if (!m_selected.isEmpty() && lines.size() < m_review->rows().size()) {
        // The selection is cut down to the lines shown. With five rows selected and two of them
        // hidden by the filter, three stay selected, and a decision made now touches those three.
        // When the filter hides nothing the selection is left as it is.
        QSet<QString> shownIds;
        for (const auto &line : lines)
            if (m_selected.contains(line.row->id))
                shownIds.insert(line.row->id);
        m_selected = shownIds;
    }

    VeltrinOptions<QString> show{{QStringLiteral("every"), QStringLiteral("Every holding")},
                                 {QStringLiteral("flagged"), QStringLiteral("Flagged")}};
    // Each flag becomes a choice whose key carries its number, so privileged, 0x4, is "flag-4".
    // New entries in everyReviewFlag appear here without further work.
    for (const auto flag : everyReviewFlag)
        show.emplace_back(QStringLiteral("flag-") + QString::number(int(flag)), reviewFlagLabel(flag));
    show.emplace_back(QStringLiteral("undecided"), QStringLiteral("Undecided"));
    show.emplace_back(QStringLiteral("unapplied"), QStringLiteral("Not applied"));
    show.emplace_back(QStringLiteral("failed"), QStringLiteral("Refused or skipped"));
    QString value;
    // Turns the present filter back into the key of its choice. These keys have to agree with
    // those offered above and with the ones the handler below tells apart.
    switch (m_show) {
    case Show::every:
        value = QStringLiteral("every");
        break;
    case Show::flagged:
        value = QStringLiteral("flagged");
        break;
    case Show::flag:
        value = QStringLiteral("flag-") + QString::number(m_flag ? int(*m_flag) : 0);
        break;
    case Show::undecided:
        value = QStringLiteral("undecided");
        break;
    case Show::unapplied:
        value = QStringLiteral("unapplied");
        break;
    case Show::failed:
        value = QStringLiteral("failed");
        break;
    }
    m_showSelect->setProps(VeltrinSelectProps<QString>{.options = std::move(show),
                                                       .value = value,
                                                       .onChanged =
                                                           [this](const QString &chosen) {
                                                               // "flag-" is five characters long, so "flag-16"
                                                               // leaves "16", which becomes ReviewFlag::unreviewed.
                                                               // "flagged" lacks the hyphen and so does not match
                                                               // this prefix; it is handled by the next branch.
                                                               if (chosen.startsWith(QLatin1String("flag-")))
                                                                   setShow(Show::flag,
                                                                           ReviewFlag(chosen.mid(5).toInt()));
                                                               else if (chosen == QLatin1String("flagged"))
                                                                   setShow(Show::flagged);
                                                               else if (chosen == QLatin1String("undecided"))
                                                                   setShow(Show::undecided);
                                                               else if (chosen == QLatin1String("unapplied"))
                                                                   setShow(Show::unapplied);
                                                               else if (chosen == QLatin1String("failed"))
                                                                   setShow(Show::failed);
                                                               else
                                                                   setShow(Show::every);
                                                           },
                                                       .placeholder = QStringLiteral("Every holding"),
                                                       .width = 200});

    // Small accessors shared by the columns below. The cells and sort keys run later than this
    // function, so they hold pointers into the review, the records and the application, all of
    // which the page keeps alive.
    auto person = [](const Line &l) -> const v1::Person & { return l.row->holder.row->person(); };
    auto grantOfLine = [records](const Line &l) { return grantOf(*records, l.row->holder); };
    auto flags = [this](const Line &l) { return flagsOf(*l.row); };

    std::vector<VeltrinColumn<Line>> columns;
    columns.push_back(
        {.id = QStringLiteral("name"),
         .label = QStringLiteral("Name"),
         .cell = [person](const Line &l) { return VeltrinCell(text(person(l).display_name())); },
         .sortKey = [person](const Line &l) { return VeltrinSortKey(text(person(l).display_name())); },
         .flex = 3,
         // Whole names and user names at the window's usual width, among eleven columns.
         .minWidth = 150});
    columns.push_back(
        {.id = QStringLiteral("username"),
         .label = QStringLiteral("User name"),
         .cell = [person](const Line &l) { return VeltrinCell(text(person(l).username())); },
         .sortKey = [person](const Line &l) { return VeltrinSortKey(text(person(l).username())); },
         .flex = 2,
         .minWidth = 116});
    if (every) {
        columns.push_back(
            {.id = QStringLiteral("role"),
             .label = QStringLiteral("Role"),
             .cell =
                 [app](const Line &l) {
                     // The id goes into the description, as two roles may have the same display
                     // name.
                     VeltrinCell cell(roleName(app, l.row->holder.roleId));
                     cell.description = text(l.row->holder.roleId);
                     return cell;
                 },
             .sortKey = [app](const Line &l) { return VeltrinSortKey(roleName(app, l.row->holder.roleId)); },
             .flex = 2,
             .minWidth = 70});
    }
    columns.push_back(
        {.id = QStringLiteral("state"),
         .label = QStringLiteral("State"),
         .cell = [person](const Line &l) { return VeltrinCell(personStateLabel(person(l).state())); },
         .sortKey = [person](const Line &l) { return VeltrinSortKey(qint64(person(l).state())); },
         .width = 84});
    columns.push_back(
        {.id = QStringLiteral("signin"),
         .label = QStringLiteral("Last sign-in"),
         .cell = [person](const Line &l) { return VeltrinCell(fmtTs(person(l).last_sign_in_at())); },
         .sortKey =
             [person](const Line &l) {
                 // Sorted by the seconds and not by the text, whose order need not be that of
                 // time. A person who never signed in has zero here and comes first in ascending
                 // order.
                 return VeltrinSortKey(qint64(person(l).last_sign_in_at().seconds()));
             },
         .width = 140});
    columns.push_back({.id = QStringLiteral("expiry"),
                       .label = QStringLiteral("Expires"),
                       .cell =
                           [grantOfLine](const Line &l) {
                               const auto *grant = grantOfLine(l);
                               return VeltrinCell(grant ? fmtTs(grant->expires_at(), QString()) : QString());
                           },
                       .sortKey =
                           [grantOfLine](const Line &l) {
                               const auto *grant = grantOfLine(l);
                               // A grant that is not read, has ended or has no expiry sorts as
                               // zero, before all real dates in ascending order.
                               return VeltrinSortKey(qint64(grant ? grant->expires_at().seconds() : 0));
                           },
                       .width = 140});
    columns.push_back({.id = QStringLiteral("why"),
                       .label = QStringLiteral("Why granted"),
                       .cell =
                           [grantOfLine, records](const Line &l) {
                               const QString username = text(l.row->holder.row->person().username());
                               // A failed reading is looked at first, because there is no grant to
                               // show then and the message tells the reviewer why the cell has no
                               // reason.
                               if (const auto *failure = records->failure(username))
                                   return VeltrinCell(failure->message());
                               const auto *grant = grantOfLine(l);
                               // Empty once read without a grant: it ended.
                               VeltrinCell cell(grant                       ? text(grant->reason())
                                                : records->record(username) ? QString()
                                                                            : QStringLiteral("…"));
                               // The full text is given as the description as well, for the case
                               // that the column is too narrow for it.
                               cell.description = cell.text;
                               return cell;
                           },
                       .sortKey =
                           [grantOfLine](const Line &l) {
                               const auto *grant = grantOfLine(l);
                               return VeltrinSortKey(grant ? text(grant->reason()) : QString());
                           },
                       .flex = 3,
                       .minWidth = 100});
    // The flags sort by their combined bits, so a higher flag outweighs all lower ones together: a
    // conflict alone is 32, while the other five add up to 1 + 2 + 4 + 8 + 16 = 31.
    columns.push_back({.id = QStringLiteral("flags"),
                       .label = QStringLiteral("Flags"),
                       .cell =
                           [flags](const Line &l) {
                               VeltrinCell cell(reviewFlagLabels(flags(l)).join(QStringLiteral(", ")));
                               cell.description = cell.text;
                               return cell;
                           },
                       .sortKey = [flags](const Line &l) { return VeltrinSortKey(qint64(flags(l).toInt())); },
                       .flex = 3});
    columns.push_back({.id = QStringLiteral("decision"),
                       .label = QStringLiteral("Decision"),
                       .cell =
                           [](const Line &l) {
                               const auto &row = *l.row;
                               // An undecided row stays blank, so the rows with a decision stand
                               // out while the reviewer works down the list.
                               if (row.decision == Decision::undecided)
                                   return VeltrinCell();
                               // For a new expiry the date matters more than the word, so it is
                               // shown when the row has one; other decisions show their label.
                               VeltrinCell cell(row.decision == Decision::expiry && row.expiresAt
                                                    ? QStringLiteral("Expires ") + fmtDateTime(*row.expiresAt)
                                                    : decisionLabel(row.decision));
                               cell.description = row.reason;
                               return cell;
                           },
                       .sortKey = [](const Line &l) { return VeltrinSortKey(qint64(l.row->decision)); },
                       .flex = 2,
                       .minWidth = 80});
    columns.push_back({.id = QStringLiteral("reason"),
                       .label = QStringLiteral("Reason"),
                       .cell =
                           [](const Line &l) {
                               VeltrinCell cell(l.row->reason);
                               cell.description = cell.text;
                               return cell;
                           },
                       .sortKey = [](const Line &l) { return VeltrinSortKey(l.row->reason); },
                       .flex = 3});
    columns.push_back({.id = QStringLiteral("outcome"),
                       .label = QStringLiteral("Outcome"),
                       .cell =
                           [](const Line &l) {
                               // Sorted by the outcome's value and not by this text, so rows that
                               // came to the same thing stay together whatever their messages say.
                               VeltrinCell cell(outcomeCellText(*l.row));
                               cell.description = cell.text;
                               return cell;
                           },
                       .sortKey = [](const Line &l) { return VeltrinSortKey(qint64(l.row->outcome)); },
                       .flex = 3,
                       .minWidth = 80});

    // The table is handed the complete set of properties each time. Rows are known by the review's
    // own ids, not by their place, so the selection holds when filtering or sorting moves them.
    m_table->setProps(VeltrinTableProps<Line>{
        .columns = std::move(columns),
        .rows = std::move(lines),
        .rowId = [](const Line &l) { return l.row->id; },
        .selected = m_selected,
        .onSelect =
            [this](const QSet<QString> &ids) {
                // The table shows the selection it is given back.
                m_selected = ids;
                // Also passes the new selection through the filter's rule above before render
                // counts it.
                renderTable();
                render();
            },
        .onOpen =
            [this](const Line &l) {
                // Opens the person in the People section, which takes the reviewer away from the
                // review.
                m_context.navigation.go(Section::people, text(l.row->holder.row->person().username()));
            },
        .initialSortColumn = QStringLiteral("name"),
        .initialAscending = true,
        .rowHeight = 28,
        .emptyText = m_review->rows().empty() ? (m_context.scope.store<state::AppsStore>().loading()
                                                     ? QStringLiteral("Loading…")
                                                     : QStringLiteral("Nobody holds this"))
                                              : QStringLiteral("No row shows here"),
        .multiSelect = true});
}

// Gives the selected rows one decision with one reason. An expiry that cannot be worked out stops
// it before the review is touched; otherwise decide does the checking and returns an empty text
// when it accepted the decision. Either way the banner is set, so an earlier error goes away on
// success. Drawing the rows is left to the handler of the review's changed signal.
void ReviewPage::decideSelected(Decision decision)
{
    // Stays empty for keep, revoke and clear, whatever the expiry field holds at that moment.
    std::optional<QDateTime> expiresAt;
    QString error;
    if (decision == Decision::expiry) {
        try {
            // Worked out against the page's clock at the time of the decision, not when the field
            // was filled in.
            expiresAt = m_expiry->value(m_context.clock.now());
        } catch (const ExpiryError &failure) {
            error = failure.message();
        }
    }
    if (error.isEmpty())
        error = m_review->decide(m_selected, decision, expiresAt, m_reason->text());
    m_error->setProps({.text = error, .tone = VeltrinTone::danger});
    m_error->setVisible(!error.isEmpty());
    // Recognised by its exact wording, which has to match the message that decide returns. If the
    // two drift apart the error is still shown, but the cursor no longer moves to the reason
    // field.
    if (!error.isEmpty() && error == QLatin1String("A reason is required.")) {
        if (auto *field = findChild<VeltrinTextField *>(QStringLiteral("review-reason")))
            field->editor()->setFocus(Qt::OtherFocusReason);
    }
}

// Answers whether the review may be given up. It says yes at once when no work is open, and
// otherwise asks. Used by both the closing and the navigation guard, so the reviewer reads the
// same words on either way out.
QCoro::Task<bool> ReviewPage::mayDiscard()
{
    if (!m_review->hasOpenWork())
        co_return true;
    const auto counts = m_review->counts();
    // Only the counts above zero are named, for example "3 rows are undecided and 1 decision is
    // not applied", followed by what discarding means.
    QStringList open;
    if (counts.undecided > 0)
        open << plural(counts.undecided, QStringLiteral("row is undecided"),
                       QStringLiteral("rows are undecided"));
    if (counts.unapplied > 0)
        open << plural(counts.unapplied, QStringLiteral("decision is not applied"),
                       QStringLiteral("decisions are not applied"));
    const QString message = open.join(QStringLiteral(" and ")) +
                            QStringLiteral(". Discarding the review keeps none of it; \"Save review…\" "
                                           "records it first.");
    auto asked = confirm(this, QStringLiteral("Discard this review?"), message, QStringLiteral("Discard"),
                         QStringLiteral("discard"), true);
    co_return co_await std::move(asked);
}

// Closes the review after asking about open work. It only emits closed; taking the page away is up
// to the listener.
QCoro::Task<> ReviewPage::close()
{
    // The page remains pressable code-wise while the question waits, so a second call would put up
    // a second question. applyDecisions honours and sets the same mark, which keeps these two from
    // asking over each other.
    if (m_asking)
        co_return;
    QPointer<ReviewPage> self(this);
    m_asking = true;
    auto asked = mayDiscard();
    const bool discard = co_await std::move(asked);
    // The page may have been destroyed while the question was open. No member may be touched
    // before this check, not even to reset m_asking.
    if (!self)
        co_return;
    m_asking = false;
    if (discard)
        emit closed();
}

// Confirms what is about to happen, starts the batch and returns without waiting for the answers.
// The results come through the batch's ended signal, to which two handlers are connected before it
// runs: one shows the outcome even without the page, the other refreshes the page.
QCoro::Task<> ReviewPage::applyDecisions()
{
    auto *workspace = m_context.controller.workspace();
    // Without a workspace there is no API to send the changes to, so no question is asked either.
    if (m_review->applying() || m_asking || !workspace)
        co_return;
    int revoke = 0;
    int expiry = 0;
    int keep = 0;
    for (const auto &row : m_review->rows()) {
        if (!row.unapplied())
            continue;
        // Each comparison adds one or zero, so one pass counts the unapplied decisions by kind.
        // Two revokes and a keep give 2, 0 and 1.
        revoke += row.decision == Decision::revoke;
        expiry += row.decision == Decision::expiry;
        keep += row.decision == Decision::keep;
    }
    const int undecided = m_review->counts().undecided;
    QStringList lines;
    lines << QStringLiteral("Revoke: ") + QString::number(revoke);
    lines << QStringLiteral("Set expiry: ") + QString::number(expiry);
    lines << QStringLiteral("Keep: ") + QString::number(keep) +
                 QStringLiteral(" (nothing is sent; the report records it)");
    lines << QStringLiteral("Undecided: ") + QString::number(undecided) +
                 QStringLiteral(" (left as they are)");
    lines << QStringLiteral(
        "Changes to privileged roles that give more access become requests for a second person.");
    QPointer<ReviewPage> self(this);
    m_asking = true;
    auto asked = confirm(this, QStringLiteral("Apply decisions?"), lines.join(QLatin1Char('\n')),
                         QStringLiteral("Apply"), QStringLiteral("apply"), false);
    const bool yes = co_await std::move(asked);
    if (!self)
        co_return;
    m_asking = false;
    // The workspace is fetched from the controller again and the pointer from before is not used,
    // because the session may have ended while the question was open.
    if (!yes || !m_context.controller.workspace())
        co_return;
    // Taken while the page surely exists; the results sheet uses it later, when the page may not.
    const VeltrinKeptSpot spot(this);
    auto batch = m_review->apply(m_context.controller.workspace()->api());
    if (!batch)
        co_return;
    // The outcome is shown over the window once every change is answered, also when the
    // page went meanwhile: the changes were sent.
    std::vector<QString> who;
    // The names are gathered now, since the first handler below must not ask the review for them:
    // it may run after the page and its review are gone. They are matched with the batch's items
    // by position, so both must keep the same order. An item whose row is not found goes by its
    // key.
    for (const auto &item : batch->items()) {
        const auto *row = m_review->row(item.key);
        who.push_back(row ? text(row->holder.row->person().username()) + QStringLiteral(" (") +
                                text(row->holder.roleId) + QLatin1Char(')')
                          : item.key);
    }
    // The batch is its own context here, so this handler lives as long as the batch and not as
    // long as the page. It captures a plain pointer: a shared one, stored in the batch's own
    // connection, would keep the batch from ever being freed.
    connect(batch.get(), &state::ChangeBatch::ended, batch.get(), [spot, b = batch.get(), who, keep] {
        using Outcome = state::ChangeBatch::Outcome;
        std::vector<Applied> applied;
        for (int i = 0; i < b->size(); ++i) {
            const auto &item = b->items()[i];
            // Translates the batch's outcomes into those of the review. A change that was simply
            // done falls through to none, which showApplied does not list; it is counted in the
            // summary instead.
            const ReviewOutcome outcome = item.outcome == Outcome::sentForApproval
                                              ? ReviewOutcome::sentForApproval
                                          : item.outcome == Outcome::conflict  ? ReviewOutcome::conflict
                                          : item.outcome == Outcome::refused   ? ReviewOutcome::refused
                                          : item.outcome == Outcome::skipped   ? ReviewOutcome::skipped
                                          : item.outcome == Outcome::cancelled ? ReviewOutcome::cancelled
                                                                               : ReviewOutcome::none;
            applied.push_back({who[i], outcome, item.text, item.request});
        }
        // Conflicts are counted as refused here, though the list below the summary words them
        // apart. Kept rows were never sent, so their number comes from the count made before the
        // question. A result may read "4 done, 1 sent for approval, 0 refused, 0 skipped, 2
        // cancelled, 6 kept."
        QStringList said{QString::number(b->count(Outcome::done)) + QStringLiteral(" done"),
                         QString::number(b->count(Outcome::sentForApproval)) +
                             QStringLiteral(" sent for approval"),
                         QString::number(b->count(Outcome::refused) + b->count(Outcome::conflict)) +
                             QStringLiteral(" refused"),
                         QString::number(b->count(Outcome::skipped)) + QStringLiteral(" skipped"),
                         QString::number(b->count(Outcome::cancelled)) + QStringLiteral(" cancelled"),
                         QString::number(keep) + QStringLiteral(" kept")};
        auto shown =
            showApplied(spot, said.join(QStringLiteral(", ")) + QLatin1Char('.'), std::move(applied));
        Q_UNUSED(shown);
    });
    // The page is the context this time, so the refresh is dropped when the page has gone; it uses
    // members throughout.
    connect(batch.get(), &state::ChangeBatch::ended, this, [this, b = batch.get()] {
        // The matrix and the records read before no longer hold for what changed.
        using Outcome = state::ChangeBatch::Outcome;
        QStringList changed;
        // Cancelled and skipped changes altered nothing, so those people's records still hold.
        // Refused and conflicting ones are read again as well, since a refusal can mean that the
        // record shown was out of date.
        for (const auto &item : b->items())
            if (const auto *row = m_review->row(item.key);
                row && item.outcome != Outcome::cancelled && item.outcome != Outcome::skipped)
                changed << text(row->holder.row->person().username());
        // Forgotten before being read, so that the old record is not what the table goes on
        // showing as current.
        m_records->forget(changed);
        auto reread = m_records->read(changed);
        Q_UNUSED(reread);
        auto reload = m_context.scope.store<state::AppsStore>().reload({.quiet = true});
        Q_UNUSED(reload);
        render();
    });
    // Started last, when both handlers are connected, so that no end of the batch can be missed.
    auto run = batch->run();
    Q_UNUSED(run); // the batch holds itself alive; its signals bring the outcomes
    // Brings up the cancel button and the progress in the status, and takes the handlers from the
    // decision buttons.
    render();
}

// Asks where to save, writes the report in the chosen format and shows how it went. Nothing in the
// review changes by saving, so undecided and unapplied rows stay open.
QCoro::Task<> ReviewPage::saveReport()
{
    if (m_saving)
        co_return;
    QPointer<ReviewPage> self(this);
    const VeltrinKeptSpot spot(this);
    const FileService &files = m_context.files;
    // Settled before the path is asked for, so the suggested extension and the content agree even
    // if the format is changed while the dialog is open.
    const bool csv = m_formatValue != QLatin1String("jsonl");
    const QString extension = csv ? QStringLiteral("csv") : QStringLiteral("jsonl");
    const auto &scope = m_review->scope();
    // The name carries the application, the role if there is one, and the day in UTC. Application
    // "ledger" with role "auditor" starts as "access-review-ledger-auditor-"; a review of every
    // role leaves out the role and its hyphen.
    const QString name =
        QStringLiteral("access-review-") + scope.appId +
        (scope.roleId.isEmpty() ? QString() : QLatin1Char('-') + scope.roleId) + QLatin1Char('-') +
        m_context.clock.now().toUTC().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('.') + extension;
    // Set before the dialog opens, so a second press cannot start another saving while this one
    // waits for a path.
    m_saving = true;
    render();
    auto chosen = files.choosePath(name, extension);
    const std::optional<QString> path = co_await std::move(chosen);
    if (!self)
        co_return;
    std::optional<ListReceipt> receipt;
    std::exception_ptr failure;
    if (path) {
        // Built after the path was chosen, so the report has the decisions as they stand then, not
        // as they were when the button was pressed.
        const QByteArray bytes = reviewReport(*m_review, csv ? ReportFormat::csv : ReportFormat::jsonl,
                                              title(), m_context.clock.now());
        try {
            auto writing = files.write(*path, {bytes});
            co_await std::move(writing);
            receipt = receiptOf(*path, qint64(m_review->rows().size()), bytes);
            receipt->one = QStringLiteral("holding");
            receipt->many = QStringLiteral("holdings");
            receipt->title = QStringLiteral("Review saved");
        } catch (...) {
            // Kept for later because a coroutine cannot wait inside a catch block, and showing the
            // failure means waiting for a sheet.
            failure = std::current_exception();
        }
    }
    if (!self)
        co_return;
    m_saving = false;
    render();
    // Called in all three cases: with a receipt after a successful write, with the failure after a
    // failed one, and with neither when no path was chosen.
    auto shown = showSaved(this, spot, failure, receipt);
    co_await std::move(shown);
}

} // namespace quorvel::ui
