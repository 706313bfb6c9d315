#pragma once

#include "api/AccessApi.h"
#include "state/AppsStore.h"
#include "state/ChangeBatch.h"
#include "ui/apps/HoldersPage.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quorvel {
class Clock;
namespace state {
class HolderRecords;
}
} // namespace quorvel

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

// What the reviewer chose for one holding.
enum class Decision { undecided, keep, revoke, expiry };

// What became of a decision once applied. "none" until then.
enum class ReviewOutcome {
    none,
    kept,            // Keep: nothing to send, recorded in the report
    revoked,         // the grant ended
    expirySet,       // the grant ends at the decided time
    sentForApproval, // a four-eyes request; the row holds it
    conflict,        // someone else changed it first: the server's text
    refused,         // the server's text
    skipped,         // never sent: why
    cancelled,       // not sent: Cancel came first
};

QString decisionLabel(Decision decision);
QString outcomeLabel(ReviewOutcome outcome);

// One holding under review, its decision and what became of it.
struct ReviewRow {
    Holder holder;
    QString id; // user name "-" role id, as the holders table names its rows
    Decision decision = Decision::undecided;
    std::optional<QDateTime> expiresAt{}; // with Decision::expiry
    QString reason{};
    QString grantId{}; // the grant decided on, when its record was read by then
    QDateTime decidedAt{};
    ReviewOutcome outcome = ReviewOutcome::none;
    QString outcomeText{};
    std::optional<v1::ApprovalRequest> request{};
    QDateTime outcomeAt{};
    // Bumped on every change, so that a table shown from the rows redraws only what changed.
    quint64 stamp = 0;

    // Sent and acted on, or sent for approval: it cannot be decided again.
    bool final() const
    {
        return outcome == ReviewOutcome::revoked || outcome == ReviewOutcome::expirySet ||
               outcome == ReviewOutcome::sentForApproval;
    }
    // Decided but not applied yet (a Cancel leaves it so).
    bool unapplied() const
    {
        return decision != Decision::undecided &&
               (outcome == ReviewOutcome::none || outcome == ReviewOutcome::cancelled);
    }
};

// How many rows stand where; the confirmation and the report's header read these.
struct ReviewCounts {
    int rows = 0;
    int undecided = 0;
    int keep = 0;
    int revoke = 0;
    int expiry = 0;
    int unapplied = 0;
    QHash<ReviewOutcome, int> outcomes{};
};

// A review of the holders of one app or one role: the rows as the matrix had them when it
// opened (later reloads change nothing here), a decision for each, and, once applied, the
// outcome of each. Nothing is sent before apply().
class AccessReview : public QObject {
    Q_OBJECT

public:
    AccessReview(HoldersScope scope, state::AppsStore::Rows rows,
                 std::shared_ptr<state::HolderRecords> records, QString reviewer, const Clock &clock,
                 QObject *parent = nullptr);

    const HoldersScope &scope() const { return m_scope; }
    const std::vector<ReviewRow> &rows() const { return m_rows; }
    const ReviewRow *row(const QString &id) const;
    const state::HolderRecords &records() const { return *m_records; }
    const QString &reviewer() const { return m_reviewer; }
    const QDateTime &startedAt() const { return m_startedAt; }
    ReviewCounts counts() const;
    // Undecided rows, or decisions not applied: closing now would lose them.
    bool hasOpenWork() const;
    // Whether any row was decided (or applied) yet.
    bool started() const;
    // The holders again from newer rows of the matrix, as long as nothing is decided: the
    // matrix may still have been on its way when the review opened. False once started.
    bool retake(state::AppsStore::Rows rows);

    // Decides the rows named (final ones excepted); a Revoke or Set expiry needs a reason.
    // Undecided takes a decision back. Yields the message of what is wrong, empty when done.
    QString decide(const QSet<QString> &ids, Decision decision, std::optional<QDateTime> expiresAt,
                   const QString &reason);

    // Makes the batch of every unapplied Revoke and Set expiry through `api`, a few at a
    // time, and marks Keep rows kept. Yields the batch (null when one is running), for the
    // caller to run once it listens to it; its outcomes come into the rows as they arrive.
    std::shared_ptr<state::ChangeBatch> apply(std::shared_ptr<api::AccessApi> api,
                                              int calls = state::ChangeBatch::defaultCalls);
    const std::shared_ptr<state::ChangeBatch> &batch() const { return m_batch; }
    bool applying() const { return m_batch && m_batch->running(); }
    // When the last apply ended (invalid before).
    const QDateTime &appliedAt() const { return m_appliedAt; }

signals:
    // Rows changed (decided, or an outcome came in).
    void changed();

private:
    void settle(int batchIndex);
    void takeHolders();

    HoldersScope m_scope;
    state::AppsStore::Rows m_snapshot; // what the holders point into
    std::shared_ptr<state::HolderRecords> m_records;
    QString m_reviewer;
    const Clock &m_clock;
    QDateTime m_startedAt;
    QDateTime m_appliedAt;
    std::vector<ReviewRow> m_rows;
    QHash<QString, int> m_index;
    std::shared_ptr<state::ChangeBatch> m_batch;
    std::vector<int> m_batchRows; // the row of each batch item
};

} // namespace quorvel::ui
