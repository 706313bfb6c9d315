/*
 * Holds a review of role holdings: it takes the rows from a snapshot of the matrix, records a
 * decision for each, turns the decisions into a batch of calls and writes every answer back into
 * its row. The order is decide(), apply(), then running the batch that apply() returns, whose
 * signals come in through settle(). Rows are found by id through an index, and by batch items
 * through their position, so the list must not be rebuilt once a batch exists; retake() refuses
 * from then on. A row changed in place gets a higher stamp, and listeners hear changed().
 */
#include "ui/apps/AccessReview.h"

#include "state/HolderRecords.h"
#include "util/Clock.h"
#include "util/Labels.h"

#include <algorithm>

namespace quorvel::ui {

// There is no default case, so compilers that check enum switches can point out a decision added
// without a label.
QString decisionLabel(Decision decision)
{
    switch (decision) {
    case Decision::keep:
        return QStringLiteral("Keep");
    case Decision::revoke:
        return QStringLiteral("Revoke");
    case Decision::expiry:
        return QStringLiteral("Set expiry");
    case Decision::undecided:
        break;
    }
    return QStringLiteral("Undecided");
}

QString outcomeLabel(ReviewOutcome outcome)
{
    switch (outcome) {
    case ReviewOutcome::kept:
        return QStringLiteral("kept");
    case ReviewOutcome::revoked:
        return QStringLiteral("revoked");
    case ReviewOutcome::expirySet:
        return QStringLiteral("expiry set");
    case ReviewOutcome::sentForApproval:
        return QStringLiteral("sent for approval");
    case ReviewOutcome::conflict:
        return QStringLiteral("conflict");
    case ReviewOutcome::refused:
        return QStringLiteral("refused");
    case ReviewOutcome::skipped:
        return QStringLiteral("skipped");
    case ReviewOutcome::cancelled:
        return QStringLiteral("cancelled");
    case ReviewOutcome::none:
        break;
    }
    return QStringLiteral("not applied");
}

// The clock is kept by reference and must outlive the review. The snapshot has to be in place
// before takeHolders(), since the holders point into it.
AccessReview::AccessReview(HoldersScope scope, state::AppsStore::Rows rows,
                           std::shared_ptr<state::HolderRecords> records, QString reviewer,
                           const Clock &clock, QObject *parent)
    : QObject(parent), m_scope(std::move(scope)), m_snapshot(std::move(rows)), m_records(std::move(records)),
      m_reviewer(std::move(reviewer)), m_clock(clock), m_startedAt(clock.now().toUTC())
{
    takeHolders();
}

// A batch counts even if the decisions were taken back later, as m_batch is not reset. Without a
// batch, taking back the last decision makes the review count as not started again.
bool AccessReview::started() const
{
    return m_batch || std::any_of(m_rows.begin(), m_rows.end(),
                                  [](const ReviewRow &row) { return row.decision != Decision::undecided; });
}

bool AccessReview::retake(state::AppsStore::Rows rows)
{
    if (started())
        return false;
    // The present rows point into the snapshot replaced here, so they have to be rebuilt before
    // changed() lets a listener read them.
    m_snapshot = std::move(rows);
    takeHolders();
    emit changed();
    return true;
}

void AccessReview::takeHolders()
{
    m_rows.clear();
    m_index.clear();
    for (auto &holder : holdersOf(m_snapshot, m_scope)) {
        const QString id = text(holder.row->person().username()) + QLatin1Char('-') + text(holder.roleId);
        // A role held both plainly and for one operator is one holding to decide.
        if (m_index.contains(id))
            continue;
        // The size before the push is the position the row is about to get: 0 for the first, 1 for
        // the second. The id is built above because the holder is moved from in the next step.
        m_index.insert(id, int(m_rows.size()));
        m_rows.push_back({.holder = std::move(holder), .id = id});
    }
}

// Null for an unknown id. The pointer holds until retake() rebuilds the rows, so it is not to be
// kept across that.
const ReviewRow *AccessReview::row(const QString &id) const
{
    const auto at = m_index.constFind(id);
    return at == m_index.constEnd() ? nullptr : &m_rows[*at];
}

// The four decision counts add up to `rows`, while `unapplied` overlaps them. With two undecided
// rows, a Keep already kept, a Revoke not sent and a Set expiry cancelled, it yields undecided 2,
// keep 1, revoke 1, expiry 1 and unapplied 2, with outcomes none 3, kept 1 and cancelled 1.
ReviewCounts AccessReview::counts() const
{
    ReviewCounts counts{.rows = int(m_rows.size())};
    for (const auto &row : m_rows) {
        switch (row.decision) {
        case Decision::undecided:
            ++counts.undecided;
            break;
        case Decision::keep:
            ++counts.keep;
            break;
        case Decision::revoke:
            ++counts.revoke;
            break;
        case Decision::expiry:
            ++counts.expiry;
            break;
        }
        if (row.unapplied())
            ++counts.unapplied;
        ++counts.outcomes[row.outcome];
    }
    return counts;
}

bool AccessReview::hasOpenWork() const
{
    // A conflict, a refusal or a skipped row is not open work: unapplied() takes in only decisions
    // with no outcome or a cancelled one.
    const auto c = counts();
    return c.undecided > 0 || c.unapplied > 0;
}

QString AccessReview::decide(const QSet<QString> &ids, Decision decision, std::optional<QDateTime> expiresAt,
                             const QString &reason)
{
    // settle() reads the row's decision to name the outcome when an answer arrives, so a decision
    // changed meanwhile would be reported as something that was not sent. All checks come before
    // the loop, and a call turned down leaves every row as it was.
    if (applying())
        return QStringLiteral("Wait until the decisions being applied are answered.");
    // Trimmed first, so that a reason of blanks counts as none.
    const QString why = reason.trimmed();
    if ((decision == Decision::revoke || decision == Decision::expiry) && why.isEmpty())
        return QStringLiteral("A reason is required.");
    if (decision == Decision::expiry && !expiresAt)
        return QStringLiteral("Choose when the grant ends.");
    const QDateTime now = m_clock.now().toUTC();
    int decided = 0;
    for (const QString &id : ids) {
        const auto at = m_index.constFind(id);
        if (at == m_index.constEnd())
            continue;
        auto &row = m_rows[*at];
        if (row.final())
            continue;
        row.decision = decision;
        // Set afresh each time, so that an end chosen earlier does not linger on a row that is now
        // to be kept or revoked.
        row.expiresAt = decision == Decision::expiry ? expiresAt : std::nullopt;
        row.reason = decision == Decision::undecided ? QString() : why;
        const v1::Grant *grant = grantOf(*m_records, row.holder);
        // Notes the grant known at this moment; apply() falls back on it if the record is not at
        // hand by then.
        row.grantId = grant ? text(grant->id()) : QString();
        row.decidedAt = decision == Decision::undecided ? QDateTime() : now;
        // A new decision is not applied yet, whatever became of the one before.
        row.outcome = ReviewOutcome::none;
        row.outcomeText.clear();
        row.request.reset();
        row.outcomeAt = {};
        ++row.stamp;
        ++decided;
    }
    // An empty selection is no error: it changes nothing, emits nothing and yields the empty
    // message.
    if (decided == 0 && !ids.isEmpty())
        return QStringLiteral("These rows are applied already: nothing more can be decided for them.");
    if (decided > 0)
        emit changed();
    return {};
}

std::shared_ptr<state::ChangeBatch> AccessReview::apply(std::shared_ptr<api::AccessApi> api, int calls)
{
    if (applying())
        return nullptr;
    auto batch = std::make_shared<state::ChangeBatch>(calls);
    // Runs parallel to the batch's items. With the rows Keep, Revoke, undecided and Set expiry it
    // becomes {1, 3}, so that batch item 1 leads back to row 3.
    m_batchRows.clear();
    const QDateTime now = m_clock.now().toUTC();
    for (int i = 0; i < int(m_rows.size()); ++i) {
        auto &row = m_rows[i];
        if (!row.unapplied())
            continue;
        // Keep needs no call and is settled on the spot. The outcome "kept" is not final(), so the
        // row can still be decided otherwise.
        if (row.decision == Decision::keep) {
            row.outcome = ReviewOutcome::kept;
            row.outcomeAt = now;
            ++row.stamp;
            continue;
        }
        const v1::Grant *grant = grantOf(*m_records, row.holder);
        const QString grantId = grant ? text(grant->id()) : row.grantId;
        // Pushed before the branch below, because a skipped row is a batch item too; after it,
        // later items would point to the wrong rows.
        m_batchRows.push_back(i);
        if (grantId.isEmpty()) {
            const auto *failure = m_records->failure(text(row.holder.row->person().username()));
            batch->skip(row.id, failure
                                    ? QStringLiteral("The grant could not be read: ") + failure->message()
                                    : QStringLiteral("The grant is not known yet: its record is not read."));
            continue;
        }
        const QString reason = row.reason;
        if (row.decision == Decision::revoke) {
            // The task gets copies of the id and the reason, so what is sent does not depend on
            // the row when its turn comes.
            batch->add(row.id, [api, grantId, reason]() -> QCoro::Task<std::optional<v1::ApprovalRequest>> {
                // An ended grant comes back; a revocation never needs a second person.
                auto call = api->revokeGrant(grantId, reason);
                co_await std::move(call);
                co_return std::nullopt;
            });
        } else {
            const auto expiresAt = row.expiresAt;
            batch->add(
                row.id,
                [api, grantId, expiresAt, reason]() -> QCoro::Task<std::optional<v1::ApprovalRequest>> {
                    auto call = api->setGrantExpiry(grantId, expiresAt, reason);
                    const v1::GrantResponse answer = co_await std::move(call);
                    // A request in the answer means that the new end waits for a second person; it
                    // is handed to the batch so that settle() can keep it in the row.
                    if (answer.has_approval_request())
                        co_return answer.approval_request();
                    co_return std::nullopt;
                });
        }
    }
    // Set before settle() can run, which reads the items from m_batch.
    m_batch = batch;
    connect(batch.get(), &state::ChangeBatch::itemChanged, this, [this](int index) { settle(index); });
    connect(batch.get(), &state::ChangeBatch::ended, this, [this] {
        m_appliedAt = m_clock.now().toUTC();
        emit changed();
    });
    // Skipped items have their outcome before the batch runs.
    for (int i = 0; i < batch->size(); ++i)
        if (batch->items()[i].outcome == state::ChangeBatch::Outcome::skipped)
            settle(i);
    // Keep rows were marked without a signal, and there may be no skipped item to settle, so
    // listeners are told here in any case.
    emit changed();
    return batch;
}

void AccessReview::settle(int batchIndex)
{
    using Outcome = state::ChangeBatch::Outcome;
    if (!m_batch || batchIndex < 0 || batchIndex >= int(m_batchRows.size()))
        return;
    const auto &item = m_batch->items()[batchIndex];
    auto &row = m_rows[m_batchRows[batchIndex]];
    switch (item.outcome) {
    case Outcome::waiting:
    case Outcome::sending:
        return; // no outcome yet
    case Outcome::done:
        // The batch knows only that the call went through. Which change it was comes from the
        // decision, and only Revoke and Set expiry get into a batch.
        row.outcome = row.decision == Decision::revoke ? ReviewOutcome::revoked : ReviewOutcome::expirySet;
        break;
    case Outcome::sentForApproval:
        row.outcome = ReviewOutcome::sentForApproval;
        row.request = item.request;
        break;
    case Outcome::conflict:
        row.outcome = ReviewOutcome::conflict;
        break;
    case Outcome::refused:
        row.outcome = ReviewOutcome::refused;
        break;
    case Outcome::skipped:
        row.outcome = ReviewOutcome::skipped;
        break;
    case Outcome::cancelled:
        // A cancelled row counts as unapplied again, so the next apply() picks it up.
        row.outcome = ReviewOutcome::cancelled;
        break;
    }
    row.outcomeText = item.text;
    row.outcomeAt = m_clock.now().toUTC();
    ++row.stamp;
    emit changed();
}

} // namespace quorvel::ui
