/*
 * Writes a list to a CSV file chosen by the user and shows a receipt with its row count and
 * SHA-256. ListExport::run() asks for the path, lets the list's write function feed a CsvOut,
 * commits the file and then shows the outcome. CsvOut, run() and the Cancel button share one
 * ExportProgress: CsvOut adds to the counts, render() displays them, and the cancelled flag
 * travels back to the writer. A non-null m_progress is also what marks an export as running.
 */
#include "ui/common/ListExport.h"

#include "api/Time.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSheet.h"
#include "ui/audit/ExportReceipt.h"
#include "ui/common/Failure.h"
#include "ui/common/Layout.h"
#include "util/FileService.h"

#include <QHBoxLayout>
#include <QTimer>

namespace quorvel::ui {

namespace {

constexpr std::chrono::milliseconds progressInterval(100);

QString counted(qint64 count, const QString &one, const QString &many)
{
    // One record gives "1 person"; 0 and 2 give "0 people" and "2 people".
    return count == 1 ? QStringLiteral("1 ") + one : QString::number(count) + QLatin1Char(' ') + many;
}

} // namespace

QByteArray csvTime(const google::protobuf::Timestamp &timestamp)
{
    const auto at = api::instant(timestamp);
    return at ? at->toUTC().toString(Qt::ISODate).toLatin1() : QByteArray();
}

QCoro::Task<> showListReceipt(VeltrinKeptSpot spot, ListReceipt receipt)
{
    auto shown = spot.sheet(
        VeltrinKept::record,
        [receipt](VeltrinOverlayHandle sheet) -> QWidget * {
            auto *body = new QWidget;
            auto *column = columnLayout(body, 10);
            auto *summary =
                new VeltrinLabel({.text = counted(receipt.rows, receipt.one, receipt.many) +
                                          QStringLiteral(" written to ") + receipt.path + QLatin1Char('.'),
                                  .wrap = true});
            summary->setObjectName(QStringLiteral("receipt-summary"));
            summary->setAccessibleName(summary->text());
            column->addWidget(summary);
            column->addWidget(
                digestRow(QStringLiteral("SHA-256"), receipt.sha256, QStringLiteral("receipt-sha256")));
            auto *done = new VeltrinButton({.label = QStringLiteral("Done"),
                                            .onPressed = [sheet] { sheet.close(); },
                                            .kind = VeltrinButtonKind::primary});
            done->setObjectName(QStringLiteral("receipt-done"));
            return new VeltrinSheet(
                {.title = receipt.title, .content = body, .actions = {done}, .width = 620});
        },
        true);
    co_await std::move(shown);
}

ListReceipt receiptOf(const QString &path, qint64 rows, const QByteArray &bytes)
{
    // The remaining fields keep their defaults, so such a receipt speaks of "person" and "people"
    // unless the caller changes them.
    return {path, rows,
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())};
}

QCoro::Task<> showSaved(QWidget *over, VeltrinKeptSpot spot, std::exception_ptr failure,
                        std::optional<ListReceipt> receipt)
{
    // A failure takes precedence over a receipt. With neither, as after a dismissed file choice or
    // a cancelled export, nothing is shown.
    if (failure) {
        auto shown = showError(over, failure);
        co_await std::move(shown);
    } else if (receipt) {
        auto shown = showListReceipt(spot, *receipt);
        co_await std::move(shown);
    }
}

CsvOut::CsvOut(std::unique_ptr<FileStream> file, std::shared_ptr<state::ExportProgress> progress)
    : m_file(std::move(file)), m_progress(std::move(progress))
{
}

CsvOut::~CsvOut() = default;

// Header and records both pass through here, which keeps the digest and the byte count in step
// with what is handed to the file.
void CsvOut::append(const QByteArray &bytes)
{
    m_file->append(bytes);
    m_hash.addData(bytes);
    m_progress->bytes += bytes.size();
}

void CsvOut::header(const QByteArray &record)
{
    // Hashed like the rest but left out of entries, so count() is the number of records without
    // the header line.
    append(record);
}

void CsvOut::records(const QByteArray &bytes, qint64 count)
{
    append(bytes);
    m_progress->entries += count;
    if (m_progress->changed)
        m_progress->changed();
}

void CsvOut::expect(qint64 count)
{
    // Once this is zero or more, the progress line changes from "so far" to "of" the total.
    m_progress->expected = count;
    if (m_progress->changed)
        m_progress->changed();
}

QString CsvOut::sha256() const
{
    // To be read after the last append, when the digest covers the whole file.
    return QString::fromLatin1(m_hash.resultView().toByteArray().toHex());
}

QCoro::Task<> CsvOut::commit()
{
    auto committing = m_file->commit();
    co_await std::move(committing);
}

ListExport::ListExport(const FileService &files, const QString &id, std::function<CsvList()> list,
                       QWidget *screen)
    : QObject(screen), m_files(files), m_list(std::move(list)), m_screen(screen)
{
    // The button and the row are created without a parent; the screen has to place them, through
    // button() and progressRow().
    m_button = new VeltrinButton;
    m_button->setObjectName(id);
    m_text = new VeltrinLabel({.style = {.role = VeltrinTextRole::secondary}});
    m_text->setObjectName(id + QStringLiteral("-progress"));
    auto *cancel = new VeltrinButton({.label = QStringLiteral("Cancel"),
                                      .onPressed =
                                          [this] {
                                              // Only raises a flag. The row stays visible until
                                              // the list's write function returns and run() clears
                                              // m_progress.
                                              if (m_progress)
                                                  m_progress->cancelled = true;
                                          },
                                      .kind = VeltrinButtonKind::secondary,
                                      .compact = true});
    cancel->setObjectName(id + QStringLiteral("-cancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel the export"));
    m_row = new QWidget;
    auto *layout = new QHBoxLayout(m_row);
    layout->setContentsMargins(12, 8, 12, 0);
    layout->addWidget(m_text, 1);
    layout->addWidget(cancel);
    m_row->setVisible(false);
    render();
}

ListExport::~ListExport()
{
    // run() and CsvOut hold the progress too, so a write still under way can see the flag after
    // this object is gone.
    if (m_progress)
        m_progress->cancelled = true;
}

QCoro::Task<> ListExport::run()
{
    // m_choosing covers the wait for a path and m_progress the writing, so a second press during
    // either does nothing.
    if (m_progress || m_choosing)
        co_return;
    QPointer<ListExport> self(this);
    const VeltrinKeptSpot spot(m_screen);
    // The service outlives every screen.
    const FileService &files = m_files;
    // Kept in this coroutine's frame until the end, so the write function and its captures outlive
    // the task it returns, even if the screen goes.
    const CsvList list = m_list();
    std::exception_ptr failure;
    std::optional<QString> path;
    // The file first; the list is read only once there is somewhere to write it.
    m_choosing = true;
    try {
        auto choosing = files.choosePath(list.suggestedName, QStringLiteral("csv"));
        path = co_await std::move(choosing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The screen went while the path was being chosen: no file is opened, and no member may be
    // touched from here on.
    if (!self)
        co_return;
    m_choosing = false;
    std::optional<ListReceipt> receipt;
    if (path) {
        auto progress = std::make_shared<state::ExportProgress>();
        // The count is drawn a few times a second, not for every page: each drawing holds up
        // the answers that come meanwhile.
        progress->changed = [self] {
            // One timer at a time: pages arriving at 0, 30 and 60 ms lead to a single drawing at
            // 100 ms with the latest count. Having self as its context, the timer is dropped with
            // the object.
            if (self && !self->m_renderPending) {
                self->m_renderPending = true;
                QTimer::singleShot(progressInterval, self, [self] {
                    self->m_renderPending = false;
                    self->render();
                });
            }
        };
        m_progress = progress;
        m_many = list.many;
        render();
        try {
            CsvOut out(files.openStream(*path), progress);
            auto writing = list.write(out);
            const bool whole = co_await std::move(writing);
            // The flag is tested again because Cancel may come after the writer's last look at it.
            // Without a commit, `out` is simply destroyed and the receipt stays empty.
            if (whole && !progress->cancelled) {
                auto committing = out.commit();
                co_await std::move(committing);
                // Set after the commit, so a commit that throws yields a failure and no receipt.
                receipt = ListReceipt{*path, out.count(), out.sha256(), list.one, list.many};
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // A file saved before the screen went still gets its receipt, below.
        if (self) {
            // Makes the button usable again before the receipt or the error is shown, as that wait
            // lasts until it is closed.
            m_progress.reset();
            render();
        }
    }
    // With the screen gone there is nothing to show an error over, whereas a receipt goes through
    // spot.
    if (failure && !self)
        co_return;
    auto shown = showSaved(self ? m_screen : nullptr, spot, failure, receipt);
    co_await std::move(shown);
}

void ListExport::render()
{
    // While an export runs the button is busy and has no handler. A late timer may also call this
    // after m_progress is cleared, which just draws the idle state again.
    m_button->setProps({.label = QStringLiteral("Export…"),
                        .icon = VeltrinGlyph::exportFile,
                        .onPressed = m_progress ? std::function<void()>() : [this] { run(); },
                        .kind = VeltrinButtonKind::secondary,
                        .busy = m_progress != nullptr});
    m_row->setVisible(m_progress != nullptr);
    if (m_progress) {
        const qint64 done = m_progress->entries;
        m_text->setText(
            m_progress->expected >= 0
                ? QStringLiteral("Exporting… %1 of %2 %3").arg(done).arg(m_progress->expected).arg(m_many)
                : QStringLiteral("Exporting… %1 %2 so far").arg(done).arg(m_many));
    }
    m_text->setAccessibleName(m_text->text());
}

} // namespace quorvel::ui
