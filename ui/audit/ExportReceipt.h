#pragma once

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinKept.h"

#include <QString>

class QWidget;

#include <qcoro/qcorotask.h>

namespace quorvel::state {
struct ExportReceipt;
}

namespace quorvel::ui {

// What the receipt of a saved export says: what was exported and where it went, and
// whether the file holds what the server says it sent.
struct ReceiptWords {
    QString title;
    QString summary;
    QString verdict;
    VeltrinTone tone;
};
ReceiptWords receiptWords(const state::ExportReceipt &receipt);

// A SHA-256 to select, with a button that copies it ("<id>-copy"), in a form row.
QWidget *digestRow(const QString &label, const QString &digest, const QString &id);

// The receipt of a saved export, over the window: the words above, and the server's
// SHA-256 as text to select or copy for signing (with the file's own beside it when the
// two differ).
QCoro::Task<> showExportReceipt(VeltrinKeptSpot spot, state::ExportReceipt receipt);

} // namespace quorvel::ui
