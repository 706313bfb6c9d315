#pragma once

#include "kit/VeltrinKept.h"
#include "state/ExportProgress.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace google::protobuf {
class Timestamp;
}

namespace quorvel {
class FileService;
class FileStream;
class VeltrinButton;
class VeltrinLabel;
} // namespace quorvel

namespace quorvel::ui {

// What an export wrote: the file, its records and the SHA-256 of the bytes written.
struct ListReceipt {
    QString path;
    qint64 rows = 0;
    QString sha256;
    QString one = QStringLiteral("person"); // what a record is, one and many
    QString many = QStringLiteral("people");
    QString title = QStringLiteral("Export saved");
};

// The receipt of `bytes`, `rows` records, written to `path`.
ListReceipt receiptOf(const QString &path, qint64 rows, const QByteArray &bytes);

// The receipt, over the window: a record of a file already written.
QCoro::Task<> showListReceipt(VeltrinKeptSpot spot, ListReceipt receipt);
// How a save ended: its failure over `over`, else its receipt (when something was written)
// over the window.
QCoro::Task<> showSaved(QWidget *over, VeltrinKeptSpot spot, std::exception_ptr failure,
                        std::optional<ListReceipt> receipt);

// A protocol time as a CSV field: UTC, ISO 8601; empty when not set.
QByteArray csvTime(const google::protobuf::Timestamp &timestamp);

// Where a list's CSV goes while it is written: straight to the file, with the SHA-256 of
// every byte and the records counted in the export's progress.
class CsvOut {
public:
    CsvOut(std::unique_ptr<FileStream> file, std::shared_ptr<state::ExportProgress> progress);
    ~CsvOut();

    // The header record, not counted.
    void header(const QByteArray &record);
    // `count` records, written one after the other in `bytes`.
    void records(const QByteArray &bytes, qint64 count);
    // How many records there are in all, once known.
    void expect(qint64 count);

    const std::shared_ptr<state::ExportProgress> &progress() const { return m_progress; }
    bool cancelled() const { return m_progress->cancelled; }
    qint64 count() const { return m_progress->entries; }
    QString sha256() const;
    QCoro::Task<> commit();

private:
    void append(const QByteArray &bytes);

    std::unique_ptr<FileStream> m_file;
    std::shared_ptr<state::ExportProgress> m_progress;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

// One list as a CSV file: the name offered in the save panel, what a record is, and how the
// records are written: a task that writes the header and every record to the CsvOut it is
// given, yielding false once that is cancelled.
struct CsvList {
    QString suggestedName;
    QString one = QStringLiteral("person");
    QString many = QStringLiteral("people");
    std::function<QCoro::Task<bool>(CsvOut &out)> write;
};

// "Export…" for a list: the button for the screen's bar and the progress line with Cancel
// for its body ("<id>", "<id>-progress", "<id>-cancel"). A press asks for the file first,
// then writes the list as `list` describes it at that moment, and shows the receipt over
// the window. Leaving the screen cancels it, writing nothing.
class ListExport : public QObject {
    Q_OBJECT

public:
    ListExport(const FileService &files, const QString &id, std::function<CsvList()> list, QWidget *screen);
    ~ListExport() override;

    VeltrinButton *button() const { return m_button; }
    QWidget *progressRow() const { return m_row; }
    bool running() const { return m_progress != nullptr; }

private:
    QCoro::Task<> run();
    void render();

    const FileService &m_files;
    std::function<CsvList()> m_list;
    QWidget *m_screen;
    VeltrinButton *m_button;
    QWidget *m_row;
    VeltrinLabel *m_text;
    std::shared_ptr<state::ExportProgress> m_progress;
    QString m_many;
    bool m_choosing = false;
    bool m_renderPending = false;
};

} // namespace quorvel::ui
