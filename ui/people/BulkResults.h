#pragma once

#include "kit/VeltrinKept.h"
#include "state/ChangeBatch.h"
#include "state/PeopleStore.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

namespace quorvel {
class FileService;
}

namespace quorvel::ui {

// What a batch of changes to people came to, one row per person, in the batch's order.
struct BulkReport {
    struct Row {
        QString username;
        QString name;
        state::ChangeBatch::Outcome outcome;
        QString detail; // the server's words, who can approve, why skipped, what else was done
    };
    QString title; // "Disable 12 people"
    std::vector<Row> rows;
};
// A change done says `done` ("Disabled") unless it noted more.
BulkReport bulkReport(QString title, QString done, const state::ChangeBatch &batch,
                      const state::BatchNotes &notes, const QHash<QString, QString> &names);
// "9 done, 2 sent for approval, 1 skipped": the outcomes that occur, in the order of the table.
QString reportSummary(const BulkReport &report);
// The report as CSV (a header row, then a record a person) and as tab-separated lines to paste.
QByteArray reportCsv(const BulkReport &report);
QString reportText(const BulkReport &report);

// The report over the window, as the changes were made already: its table, Copy, Export… (to
// a CSV file chosen through `files`, with a receipt) and Done, which alone closes it.
QCoro::Task<> showBulkResults(VeltrinKeptSpot spot, BulkReport report, const FileService &files);

} // namespace quorvel::ui
