/*
 * Shows the audit entries with a filter bar, a table, a detail pane and export to CSV or JSONL.
 * What is typed or chosen in the bar is a draft until fill() copies it into the store; apply()
 * then reloads the list, while exportAs() starts an export with those filters. render() redraws
 * the whole section from the store and the members, and renderProgress() only the export line. A
 * running export is held in m_export, shared with the coroutine, and a non-null value means one is
 * under way.
 */
#include "ui/audit/AuditScreen.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinDialog.h"
#include "kit/VeltrinEmpty.h"
#include "kit/VeltrinKept.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinScaffold.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinSplit.h"
#include "kit/VeltrinTable.h"
#include "kit/VeltrinTextField.h"
#include "state/AppsStore.h"
#include "state/AuditStore.h"
#include "state/SessionController.h"
#include "state/WorkspaceScope.h"
#include "ui/audit/DayBound.h"
#include "ui/audit/EntryDetail.h"
#include "ui/audit/ExportReceipt.h"
#include "ui/common/Failure.h"
#include "ui/common/FollowStores.h"
#include "ui/common/Layout.h"
#include "ui/common/Navigation.h"
#include "ui/common/ScreenTasks.h"
#include "ui/common/ScrollingList.h"
#include "ui/common/SectionFrame.h"
#include "util/Dates.h"
#include "util/FileService.h"
#include "util/Labels.h"

#include <QLocale>
#include <QVBoxLayout>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

namespace {

std::vector<VeltrinColumn<v1::AuditEntry>> columns()
{
    using E = v1::AuditEntry;
    // Builds a column from a pointer to one of the entry's string getters. The pointer is captured
    // by value because the cell and sort functions are called long after this lambda has returned;
    // both read the same text, so the order matches what is shown.
    auto textColumn = [](const char *id, const char *label, const std::string &(E::*field)() const,
                         int flex) {
        return VeltrinColumn<E>{.id = QString::fromLatin1(id),
                                .label = QString::fromLatin1(label),
                                .cell = [field](const E &e) { return VeltrinCell(text((e.*field)())); },
                                .sortKey = [field](const E &e) { return VeltrinSortKey(text((e.*field)())); },
                                .flex = flex};
    };
    // The number and the time sort by integer keys, not by their text: as text, "10" would come
    // before "9". Time compares whole seconds, so entries within one second count as equal.
    return {
        {.id = QStringLiteral("seq"),
         .label = QStringLiteral("#"),
         .cell = [](const E &e) { return VeltrinCell(QString::number(e.seq())); },
         .sortKey = [](const E &e) { return VeltrinSortKey(qint64(e.seq())); },
         .width = 60,
         .align = VeltrinAlign::end},
        {.id = QStringLiteral("time"),
         .label = QStringLiteral("Time"),
         .cell = [](const E &e) { return VeltrinCell(fmtTs(e.time(), QString())); },
         .sortKey = [](const E &e) { return VeltrinSortKey(qint64(e.time().seconds())); },
         .flex = 3},
        textColumn("actor", "By", &E::actor, 2),
        textColumn("action", "Action", &E::action, 3),
        textColumn("target", "About", &E::target_username, 2),
        textColumn("app", "App", &E::app_id, 2),
    };
}

// The submitted text is ignored: fill() reads all the fields through their controllers, so Enter
// in one field applies the whole bar, as the Apply button does.
VeltrinTextField *filterField(VeltrinTextController *text, const char *id, const QString &placeholder,
                              int width, std::function<void()> submit)
{
    auto *field =
        new VeltrinTextField({.controller = text,
                              .placeholder = placeholder,
                              .onSubmitted = [submit = std::move(submit)](const QString &) { submit(); },
                              .width = width});
    field->setObjectName(QString::fromLatin1(id));
    return field;
}

} // namespace

AuditScreen::AuditScreen(ScreenContext context, QWidget *parent)
    : QWidget(parent), m_context(context), m_tasks(new ScreenTasks(this))
{
    // The bar starts from the filters the store still lists by, so what it shows is what
    // the list and an export use, on every visit.
    const auto &inForce = store();
    m_person = new VeltrinTextController(inForce.person(), this);
    m_action = new VeltrinTextController(inForce.action(), this);
    // The store keeps instants and the bar shows days. The flag picks the start (false) or the end
    // (true) of the range and must match the one fill() gives to parseDay(), or a day would not
    // survive the round trip.
    m_from =
        new VeltrinTextController(inForce.since() ? dayOfBound(*inForce.since(), false) : QString(), this);
    m_to = new VeltrinTextController(inForce.until() ? dayOfBound(*inForce.until(), true) : QString(), this);
    m_appFilter = inForce.appId();
    const auto applyNow = [this] { apply(); };

    m_refresh = refreshButton(QStringLiteral("audit-refresh"));
    // The export buttons are made bare; render() gives them their labels and handlers, which
    // depend on permissions and on a running export.
    m_exportCsv = new VeltrinButton;
    m_exportCsv->setObjectName(QStringLiteral("export-csv"));
    m_exportJsonl = new VeltrinButton;
    m_exportJsonl->setObjectName(QStringLiteral("export-jsonl"));
    m_bar = new VeltrinNavBar({.title = QStringLiteral("Audit")});

    m_app = new VeltrinSelect(VeltrinSelectProps<QString>{});
    m_app->setObjectName(QStringLiteral("audit-app"));
    auto *applyButton = new VeltrinButton(
        {.label = QStringLiteral("Apply"), .onPressed = applyNow, .kind = VeltrinButtonKind::secondary});
    applyButton->setObjectName(QStringLiteral("audit-apply"));
    auto *filters = new FilterBar({
        filterField(m_person, "audit-person", QStringLiteral("Person"), 150, applyNow),
        m_app,
        filterField(m_action, "audit-action", QStringLiteral("Action"), 150, applyNow),
        filterField(m_from, "audit-since", QStringLiteral("From YYYY-MM-DD"), 120, applyNow),
        filterField(m_to, "audit-until", QStringLiteral("To YYYY-MM-DD"), 120, applyNow),
        applyButton,
    });

    m_dateBanner = new VeltrinBanner({.tone = VeltrinTone::danger});
    m_dateBanner->setObjectName(QStringLiteral("audit-date-error"));
    m_errorBanner = new VeltrinBanner({.tone = VeltrinTone::danger});
    m_errorBanner->setObjectName(QStringLiteral("audit-error"));
    auto *banners = new QWidget;
    auto *bannerColumn = columnLayout(banners, 8);
    bannerColumn->setContentsMargins(12, 8, 12, 0);
    bannerColumn->addWidget(m_dateBanner);
    bannerColumn->addWidget(m_errorBanner);
    m_progress = new VeltrinLabel({.wrap = true});
    m_progress->setObjectName(QStringLiteral("audit-export-progress"));
    m_cancelExport = new VeltrinButton({.label = QStringLiteral("Cancel export"),
                                        .onPressed =
                                            [this] {
                                                // Cancelling only raises a flag, so the row is
                                                // redrawn at once to show that the press was taken
                                                // while the export winds down.
                                                cancelExport();
                                                renderProgress();
                                            },
                                        .kind = VeltrinButtonKind::secondary,
                                        .compact = true});
    m_cancelExport->setObjectName(QStringLiteral("audit-export-cancel"));
    m_progressRow = buttonRow({m_progress, m_cancelExport}, Qt::AlignLeft);
    bannerColumn->addWidget(m_progressRow);

    m_table = new VeltrinTable(VeltrinTableProps<v1::AuditEntry>{});
    m_table->setObjectName(QStringLiteral("audit-table"));
    m_more = new VeltrinButton;
    m_more->setObjectName(QStringLiteral("audit-more"));
    auto *list = new QWidget;
    auto *listColumn = columnLayout(list, 8);
    listColumn->addWidget(m_table, 1);
    listColumn->addWidget(buttonRow({m_more}, Qt::AlignHCenter));
    listColumn->addSpacing(8);

    // Holds the one pane that renderDetail() makes and replaces.
    m_detailHolder = new QWidget;
    columnLayout(m_detailHolder, 0);
    auto *split = new VeltrinSplitPane(
        {.main = list, .detail = m_detailHolder, .detailWidth = 420, .minDetailWidth = 320});

    auto *body = new QWidget;
    auto *column = columnLayout(body, 0);
    column->addWidget(filters);
    column->addWidget(banners);
    column->addWidget(split, 1);
    frameSection(this, m_bar, body);

    followStoresAndRegistry(
        this, m_context, [this] { return &store(); }, [this] { render(); });
    // Reloads without fill(): the bar was filled from the store's own filters, so there is nothing
    // to copy back yet.
    m_tasks->loadAfterFirstFrame([this] {
        loadRegistryOnce(m_context);
        store().reload();
    });
    // The refresh command goes through apply(), so it also takes up filters typed but not yet
    // applied.
    m_tasks->bindWhileShown(m_context.commands, Cmd::refresh, applyNow);
    // The field is found by its object name, which must stay the same as the one given to
    // filterField() above, since the result is used without a null check.
    m_tasks->bindWhileShown(m_context.commands, Cmd::find, [filters] {
        filters->findChild<QWidget *>(QStringLiteral("audit-person"))->setFocus();
    });
    // Comes last, as it uses the widgets made above.
    render();
}

AuditScreen::~AuditScreen()
{
    // The coroutine in exportAs() can outlive the screen. It holds its own share of the progress
    // object, so the flag raised here remains readable after the screen is gone.
    cancelExport();
}

void AuditScreen::cancelExport()
{
    // m_export is not reset here: it stays until exportAs() resumes, so no second export can start
    // while the first is still stopping.
    if (m_export)
        m_export->cancelled = true;
}

state::AuditStore &AuditScreen::store() const
{
    return m_context.scope.store<state::AuditStore>();
}

// Can be called at any time after construction: it passes complete props to the widgets instead of
// tracking what changed. The detail pane is the exception, and renderDetail() decides whether to
// rebuild it.
void AuditScreen::render()
{
    const auto &audit = store();
    const bool canRead = m_context.controller.permissions().canRead();

    showRefresh(m_refresh, audit.loading(), [this] { apply(); });
    std::vector<QWidget *> actions{m_refresh};
    m_exportCsv->setVisible(canRead);
    m_exportJsonl->setVisible(canRead);
    const bool exporting = m_export != nullptr;
    if (canRead) {
        // While an export runs the buttons get an empty handler; exportAs() checks m_export as
        // well, so a late call is ignored.
        m_exportCsv->setProps(
            {.label = QStringLiteral("Export CSV…"),
             .onPressed = exporting ? std::function<void()>() : [this] { exportAs(v1::EXPORT_FORMAT_CSV); },
             .kind = VeltrinButtonKind::secondary,
             .busy = exporting});
        m_exportJsonl->setProps(
            {.label = QStringLiteral("Export JSONL…"),
             .onPressed = exporting ? std::function<void()>() : [this] { exportAs(v1::EXPORT_FORMAT_JSONL); },
             .kind = VeltrinButtonKind::secondary});
        actions.push_back(m_exportCsv);
        actions.push_back(m_exportJsonl);
    }
    // Counts the entries fetched so far, not all that match; "Load more" shows while further pages
    // remain.
    m_bar->setProps({.title = QStringLiteral("Audit"),
                     .subtitle = QString::number(audit.entries().size()) + QStringLiteral(" entries loaded"),
                     .actions = actions});

    VeltrinOptions<QString> options{{QString(), QStringLiteral("Any app")}};
    for (const auto &app : m_context.scope.store<state::AppsStore>().apps())
        options.emplace_back(text(app.id()), text(app.display_name()));
    m_app->setProps(VeltrinSelectProps<QString>{.options = std::move(options),
                                                .value = m_appFilter,
                                                .onChanged =
                                                    [this](const QString &id) {
                                                        // Changes the draft only. The list keeps its entries
                                                        // until apply() runs; the redraw makes the select
                                                        // show the new choice.
                                                        m_appFilter = id;
                                                        render();
                                                    },
                                                .placeholder = QStringLiteral("Choose"),
                                                .width = 170});

    m_dateBanner->setProps({.text = m_dateError.value_or(QString()), .tone = VeltrinTone::danger});
    m_dateBanner->setVisible(m_dateError.has_value());
    m_errorBanner->setProps(
        {.text = audit.error() ? audit.error()->message() : QString(), .tone = VeltrinTone::danger});
    m_errorBanner->setVisible(audit.error().has_value());
    renderProgress();

    QSet<QString> selected;
    // The table works with a set of string ids, the screen with one number at most. The selection
    // is kept by number, not by row, so it holds across reloads and sorting.
    if (m_selectedSeq)
        selected.insert(QString::number(*m_selectedSeq));
    m_table->setProps(VeltrinTableProps<v1::AuditEntry>{
        .columns = columns(),
        .rows = {audit.entries().begin(), audit.entries().end()},
        .rowId = [](const v1::AuditEntry &e) { return QString::number(e.seq()); },
        .selected = selected,
        .onSelect =
            [this](const QSet<QString> &ids) {
                // The id is the entry's number as text, as rowId makes it, so it converts straight
                // back. An empty set clears the selection.
                m_selectedSeq =
                    ids.isEmpty() ? std::nullopt : std::optional<qint64>(ids.begin()->toLongLong());
                render();
            },
        .initialSortColumn = QStringLiteral("seq"),
        .initialAscending = false,
        .rowHeight = 28,
        .emptyText = audit.loading() ? QStringLiteral("Loading…") : QStringLiteral("No entries"),
    });

    // The page token is the sign that the server has more entries; without one the button is
    // hidden.
    m_more->setVisible(audit.nextPageToken().has_value());
    m_more->setProps({.label = QStringLiteral("Load more"),
                      .onPressed = [this] { store().loadMore(); },
                      .kind = VeltrinButtonKind::secondary,
                      .busy = audit.loading()});
    renderDetail();
}

// Kept apart from render() because it runs for each part of the export stream, where rebuilding
// the table's rows would be costly.
void AuditScreen::renderProgress()
{
    m_progressRow->setVisible(m_export != nullptr);
    if (!m_export)
        return;
    // A fixed locale, to match the English text around the numbers: 1234567 reads "1,234,567"
    // whatever the system's settings.
    const QLocale english(QLocale::English);
    m_progress->setProps({.text = m_export->cancelled
                                      ? QStringLiteral("Cancelling the export…")
                                      : QStringLiteral("Exporting: ") + english.toString(m_export->entries) +
                                            QStringLiteral(" entries, ") + english.toString(m_export->bytes) +
                                            QStringLiteral(" bytes so far."),
                          .wrap = true});
    m_progress->setAccessibleName(m_progress->text());
    // Once cancelled, a second press would change nothing, so the button goes.
    m_cancelExport->setVisible(!m_export->cancelled);
}

void AuditScreen::renderDetail()
{
    // Points into the store's entries, so it is used only within this call. It stays null when
    // nothing is selected or the selected entry is not among those loaded, and the placeholder is
    // shown.
    const v1::AuditEntry *entry = nullptr;
    if (m_selectedSeq) {
        for (const auto &e : store().entries()) {
            if (e.seq() == *m_selectedSeq) {
                entry = &e;
                break;
            }
        }
    }
    // The serialized entry serves as a fingerprint of what the pane shows. While it is unchanged
    // the pane is left alone, so redraws caused by the store do not rebuild it under the user.
    std::optional<std::string> shows = entry ? std::optional(entry->SerializeAsString()) : std::nullopt;
    // m_detail is tested too: before the first pane exists, with nothing selected, both values are
    // empty and compare equal, and the placeholder would never be made.
    if (m_detail && shows == m_detailShows)
        return;
    m_detailShows = std::move(shows);
    QWidget *next = nullptr;
    if (entry) {
        // Copied for the callback, which may run after the entry has left the store.
        const QString target = text(entry->target_username());
        next = new EntryDetail(*entry, [this, target] { m_context.navigation.go(Section::people, target); });
    } else {
        next = new VeltrinEmpty({.message = QStringLiteral("Select an entry to see what changed")});
        next->setObjectName(QStringLiteral("audit-no-selection"));
    }
    if (m_detail) {
        // Hidden at once so that two panes never show together, but deleted later, from the event
        // loop, in case this call was started by the old pane itself.
        m_detail->hide();
        m_detail->deleteLater();
    }
    m_detail = next;
    // Adding the pane to the layout makes m_detailHolder its parent and so its owner.
    m_detailHolder->layout()->addWidget(next);
    next->show();
}

// Copies the bar into the store and returns whether the dates could be read. On false the callers
// stop, so neither a reload nor an export starts from a date that was not understood.
bool AuditScreen::fill()
{
    auto &audit = store();
    audit.setFilters({.person = m_person->text(),
                      .appId = m_appFilter,
                      .action = m_action->text(),
                      .since = std::nullopt,
                      .until = std::nullopt,
                      .clearTimes = true});
    std::optional<QDateTime> since;
    std::optional<QDateTime> until;
    // A blank field means no limit on that side and is not an error; without this test it could
    // not be told from text that parseDay() rejects.
    const bool fromGiven = !m_from->text().trimmed().isEmpty();
    const bool toGiven = !m_to->text().trimmed().isEmpty();
    if (fromGiven)
        since = parseDay(m_from->text(), false);
    if (toGiven)
        until = parseDay(m_to->text(), true);
    // Text was given but no day came of it. One bad field is enough to stop, even when the other
    // is valid.
    if ((fromGiven && !since) || (toGiven && !until)) {
        m_dateError = dayFormatMessage;
        render();
        return false;
    }
    // Sets the day bounds alone; person, app and action went in with the first call.
    audit.setFilters({.person = std::nullopt,
                      .appId = std::nullopt,
                      .action = std::nullopt,
                      .since = since,
                      .until = until,
                      .clearTimes = false});
    // Cleared before the redraw, so the message from an earlier attempt disappears with it.
    m_dateError.reset();
    render();
    return true;
}

void AuditScreen::apply()
{
    if (fill())
        store().reload();
}

QCoro::Task<> AuditScreen::exportAs(v1::ExportFormat format)
{
    // The running export is checked first, so a second request returns without touching the
    // store's filters. fill() then makes the export use what the bar shows, even if Apply was not
    // pressed.
    if (m_export || !fill())
        co_return;
    // The screen can be deleted while the export is awaited. This pointer then turns null, and
    // from there on members are used only after testing it.
    QPointer<AuditScreen> self(this);
    // The receipt is the record of an export already written: shown over the window.
    const VeltrinKeptSpot spot(this);
    // Shared by this coroutine, the store's export and m_export, so it lives until the last of
    // them lets go.
    auto progress = std::make_shared<state::ExportProgress>();
    // Only the progress line is drawn again for each part of the stream.
    progress->changed = [self] {
        if (self)
            self->renderProgress();
    };
    // Set before the redraw, which reads it to show the progress row and take the handlers off the
    // export buttons.
    m_export = progress;
    render();
    std::optional<state::ExportReceipt> saved;
    // Kept for later because C++ does not allow co_await inside a catch block, and showing the
    // error has to be awaited.
    std::exception_ptr failure;
    try {
        auto exported = store().exportAudit(format, m_context.files, progress);
        saved = co_await std::move(exported);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        // Done after success and failure alike, and before a dialog is awaited, so a new export
        // can be started while the receipt or the error is still open.
        m_export.reset();
        render();
    }
    // Cancelled at the panel, by Cancel or by leaving: nothing was written, nothing to tell.
    if (saved && saved->path) {
        // Uses the spot taken at the start, not the screen, so a finished export is reported even
        // if the user has left the section.
        auto shown = showExportReceipt(spot, std::move(*saved));
        co_await std::move(shown);
    } else if (failure && self) {
        // The error is shown on the screen itself, so it is dropped when the screen is gone.
        auto shown = showError(this, failure);
        co_await std::move(shown);
    }
}

} // namespace quorvel::ui
