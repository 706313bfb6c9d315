/*
 * Turns a batch into one row per person, then shows, copies and exports those rows. bulkReport
 * reads the batch's items once and copies what it needs, so the sheet, the clipboard text and the
 * CSV work from a BulkReport and not from the batch. They take their outcome words from
 * outcomeLabel, and so agree. showBulkResults opens a ResultsSheet over the window; the sheet
 * holds its own report and runs an export as a coroutine that may outlast it.
 */
#include "ui/people/BulkResults.h"

#include "kit/VeltrinButton.h"
#include "kit/VeltrinDialog.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinTable.h"
#include "ui/common/ApproverInfo.h"
#include "ui/common/Failure.h"
#include "ui/common/Layout.h"
#include "ui/people/BulkRules.h"
#include "ui/people/PeopleExport.h"
#include "util/Csv.h"
#include "util/FileService.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace quorvel::ui {

namespace {

using Outcome = state::ChangeBatch::Outcome;
using Row = BulkReport::Row;

// Sets the order of the counts in reportSummary, whatever the order of the rows. Waiting and
// sending are not in it and add nothing to the summary; a new outcome has to be added here to be
// counted.
constexpr Outcome shownOrder[] = {Outcome::done,    Outcome::sentForApproval, Outcome::conflict,
                                  Outcome::refused, Outcome::skipped,         Outcome::cancelled};

// Picks the words of the Detail column by outcome. `notes` is looked up by the item's key, and
// `done` stands in where a person has no note.
QString outcomeDetail(const state::ChangeBatch::Item &item, const QString &done,
                      const state::BatchNotes &notes)
{
    // Lists its outcomes without a default, so a compiler that checks enum switches can point out
    // a new one. The return after it serves a value that matches no case.
    switch (item.outcome) {
    case Outcome::done:
        return notes.value(item.key, done);
    case Outcome::sentForApproval:
        return item.request ? approversText(*item.request) : QString();
    case Outcome::conflict:
        return QStringLiteral("Changed since the list was read, so nothing was changed: ") + item.text;
    case Outcome::cancelled:
        return QStringLiteral("Not sent: the batch was cancelled first.");
    case Outcome::refused:
    case Outcome::skipped:
    case Outcome::waiting:
    case Outcome::sending:
        return item.text;
    }
    return item.text;
}

// The sheet of the report; it owns the export it starts.
class ResultsSheet : public QWidget {
public:
    ResultsSheet(BulkReport report, const FileService &files, VeltrinOverlayHandle sheet)
        : m_report(std::move(report)), m_files(files)
    {
        auto *body = new QWidget;
        auto *column = columnLayout(body, 10);
        // Reads m_report, because the parameter `report` was moved from in the initialiser list.
        auto *summary = new VeltrinLabel({.text = reportSummary(m_report) + QLatin1Char('.'), .wrap = true});
        summary->setObjectName(QStringLiteral("bulk-summary"));
        summary->setAccessibleName(summary->text());
        column->addWidget(summary);

        auto *table = new VeltrinTable(VeltrinTableProps<Row>{
            .columns = {{.id = QStringLiteral("name"),
                         .label = QStringLiteral("Name"),
                         .cell = [](const Row &row) { return VeltrinCell(row.name); },
                         .flex = 2},
                        {.id = QStringLiteral("user"),
                         .label = QStringLiteral("User name"),
                         .cell = [](const Row &row) { return VeltrinCell(row.username); },
                         .flex = 2},
                        {.id = QStringLiteral("outcome"),
                         .label = QStringLiteral("Outcome"),
                         .cell =
                             [](const Row &row) {
                                 return VeltrinCell::badgeOf(outcomeLabel(row.outcome),
                                                             outcomeTone(row.outcome));
                             },
                         .width = 190},
                        {.id = QStringLiteral("detail"),
                         .label = QStringLiteral("Detail"),
                         .cell =
                             [](const Row &row) {
                                 VeltrinCell cell(row.detail);
                                 cell.description = row.detail;
                                 return cell;
                             },
                         .flex = 4}},
            .rows = m_report.rows,
            .rowId = [](const Row &row) { return row.username; },
            .rowHeight = 28,
            .emptyText = QStringLiteral("Nobody")});
        table->setObjectName(QStringLiteral("bulk-results"));
        table->setAccessibleName(QStringLiteral("Results"));
        // The 28 here must match rowHeight above. Three rows ask for 84 plus the header and 4;
        // thirteen rows make 364 by themselves, so from there on 360 is the minimum. The stretch
        // of 1 below lets the table grow past it.
        table->setMinimumHeight(
            std::min<int>(360, 28 * int(m_report.rows.size()) + VeltrinTable::headerHeight + 4));
        column->addWidget(table, 1);

        auto *copy = new VeltrinButton(
            {.label = QStringLiteral("Copy"),
             .icon = VeltrinGlyph::copy,
             .onPressed = [this] { QGuiApplication::clipboard()->setText(reportText(m_report)); },
             .kind = VeltrinButtonKind::secondary});
        copy->setObjectName(QStringLiteral("bulk-copy"));
        m_export = new VeltrinButton;
        m_export->setObjectName(QStringLiteral("bulk-export"));
        auto *done = new VeltrinButton({.label = QStringLiteral("Done"),
                                        .onPressed = [sheet] { sheet.close(); },
                                        .kind = VeltrinButtonKind::primary});
        done->setObjectName(QStringLiteral("bulk-done"));
        renderExport();
        auto *panel = new VeltrinSheet({.title = m_report.title,
                                        .subtitle = QStringLiteral("What each change came to"),
                                        .content = body,
                                        .actions = {copy, m_export, done},
                                        .width = 760});
        columnLayout(this, 0)->addWidget(panel);
    }

private:
    // Has to run after m_exporting changes, as the button does not follow the flag by itself.
    // While an export runs the handler is empty, so a press does nothing.
    void renderExport()
    {
        m_export->setProps({.label = QStringLiteral("Export…"),
                            .icon = VeltrinGlyph::exportFile,
                            .onPressed = m_exporting ? std::function<void()>() : [this] { exportReport(); },
                            .kind = VeltrinButtonKind::secondary,
                            .busy = m_exporting});
    }

    // Started by the button, whose handler drops the task; a QCoro task keeps running without its
    // handle. The service, the CSV and the row count are put in locals before the first wait, as
    // the sheet can be deleted while the file dialog or the write is pending.
    QCoro::Task<> exportReport()
    {
        if (m_exporting)
            co_return;
        QPointer<ResultsSheet> self(this);
        // The receipt is a record of a file written; it stays over the window on its own.
        const VeltrinKeptSpot spot(this);
        const FileService &files = m_files;
        const QByteArray csv = reportCsv(m_report);
        const qint64 rows = qint64(m_report.rows.size());
        m_exporting = true;
        renderExport();
        std::optional<ListReceipt> receipt;
        std::exception_ptr failure;
        try {
            auto chosen = files.choosePath(QStringLiteral("changes.csv"), QStringLiteral("csv"));
            const std::optional<QString> path = co_await std::move(chosen);
            // Without a path nothing is written, and both `receipt` and `failure` stay empty.
            if (path) {
                auto writing = files.write(*path, {csv});
                co_await std::move(writing);
                receipt = receiptOf(*path, rows, csv);
            }
        } catch (...) {
            // Kept for later, since co_await is not allowed inside a catch block and the button
            // has to be freed before the failure is shown.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        m_exporting = false;
        renderExport();
        auto shown = showSaved(this, spot, failure, receipt);
        co_await std::move(shown);
    }

    BulkReport m_report;
    const FileService &m_files;
    VeltrinButton *m_export;
    bool m_exporting = false;
};

} // namespace

// Copies the items in batch order. `names` maps user names to full names, and someone missing from
// it is shown by user name: key "ann" without an entry gives "ann" in both columns.
BulkReport bulkReport(QString title, QString done, const state::ChangeBatch &batch,
                      const state::BatchNotes &notes, const QHash<QString, QString> &names)
{
    BulkReport report{.title = std::move(title), .rows = {}};
    report.rows.reserve(batch.items().size());
    for (const auto &item : batch.items())
        report.rows.push_back({.username = item.key,
                               .name = names.value(item.key, item.key),
                               .outcome = item.outcome,
                               .detail = outcomeDetail(item, done, notes)});
    return report;
}

// Counts the rows once per outcome in shownOrder and leaves out zero counts: rows done, skipped,
// done give "2 done, 1 skipped". The text has no full stop, so callers that need a sentence add
// one.
QString reportSummary(const BulkReport &report)
{
    QStringList parts;
    for (const Outcome outcome : shownOrder) {
        const auto count = std::ranges::count(report.rows, outcome, &Row::outcome);
        if (count > 0)
            parts << QString::number(count) + QLatin1Char(' ') + outcomeLabel(outcome).toLower();
    }
    return parts.isEmpty() ? QStringLiteral("Nothing was sent") : parts.join(QStringLiteral(", "));
}

// Writes the outcome as its label, so rewording outcomeLabel also changes exported files. Header
// and records must keep the same column order.
QByteArray reportCsv(const BulkReport &report)
{
    QByteArray csv = csvRecord({QStringLiteral("User name"), QStringLiteral("Name"),
                                QStringLiteral("Outcome"), QStringLiteral("Detail")});
    for (const auto &row : report.rows)
        csv += csvRecord({row.username, row.name, outcomeLabel(row.outcome), row.detail});
    return csv;
}

QString reportText(const BulkReport &report)
{
    QString text = report.title + QLatin1Char('\n') + reportSummary(report) + QStringLiteral(".\n");
    for (const auto &row : report.rows)
        text += row.username + QLatin1Char('\t') + row.name + QLatin1Char('\t') + outcomeLabel(row.outcome) +
                QLatin1Char('\t') + row.detail + QLatin1Char('\n');
    return text;
}

// Takes the spot and the report by value, so that the coroutine holds its own across the wait.
// `files` is a reference, kept as a pointer and then by the sheet, so the service must outlive the
// sheet and an export still running.
QCoro::Task<> showBulkResults(VeltrinKeptSpot spot, BulkReport report, const FileService &files)
{
    auto shown = spot.sheet(
        VeltrinKept::record,
        [report = std::move(report), files = &files](VeltrinOverlayHandle sheet) -> QWidget * {
            return new ResultsSheet(report, *files, std::move(sheet));
        },
        false);
    co_await std::move(shown);
}

} // namespace quorvel::ui
