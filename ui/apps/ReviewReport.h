#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace quorvel::ui {

class AccessReview;
struct ReviewRow;

enum class ReportFormat { csv, jsonl };

// The record of a review, as saved: a header (what was reviewed, by whom, from when to
// `endedAt`, and the counts), then one record per holding with the person, their state
// and last sign-in, the decision, its reason, its outcome, the reviewer and the time.
// Times are UTC, ISO 8601. `title` names the scope as the page shows it. In CSV the
// header is a block of name and value records, a blank line, then the holdings' table;
// in JSON Lines it is the first line.
QByteArray reviewReport(const AccessReview &review, ReportFormat format, const QString &title,
                        const QDateTime &endedAt);

// What a row's outcome reads as: "kept", "revoked", "expiry set to …", "sent for approval
// (request …)", "refused: …", "not applied", "undecided".
QString reportOutcome(const ReviewRow &row);

// The holdings' column names, in order, as the CSV's table and the JSON keys follow them.
const QStringList &reportColumns();

} // namespace quorvel::ui
