#pragma once

#include "kit/VeltrinKept.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

#include <veltrin/identity/v1/identity.pb.h>

#include <qcoro/qcorotask.h>

class QWidget;

namespace quorvel::ui {

// The people list as a CSV file: a header row, then one record per person, times in UTC
// (ISO 8601).
QByteArray peopleCsv(const QList<veltrin::identity::v1::Person> &people);

// What an export wrote: the file, its records and the SHA-256 of the bytes written.
struct ListReceipt {
    QString path;
    qint64 rows = 0;
    QString sha256;
};

// The receipt of `bytes`, `rows` records, written to `path`.
ListReceipt receiptOf(const QString &path, qint64 rows, const QByteArray &bytes);

// The receipt, over the window: a record of a file already written.
QCoro::Task<> showListReceipt(VeltrinKeptSpot spot, ListReceipt receipt);
// How a save ended: its failure over `over`, else its receipt (when something was written)
// over the window.
QCoro::Task<> showSaved(QWidget *over, VeltrinKeptSpot spot, std::exception_ptr failure,
                        std::optional<ListReceipt> receipt);

} // namespace quorvel::ui
