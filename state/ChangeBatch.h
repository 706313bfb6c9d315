#pragma once

#include "api/AccessApi.h"
#include "api/ApiError.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace quorvel::state {

namespace v1 = veltrin::identity::v1;

// Many changes of one kind (one per person, or per grant), sent a few at a time and each
// sent once, with the outcome of every one kept: a failure stops nothing but its own
// change. Made through make_shared, as its sending holds on to it, so a batch runs to its
// end when the screen that started it is gone.
class ChangeBatch final : public QObject, public std::enable_shared_from_this<ChangeBatch> {
    Q_OBJECT
public:
    static constexpr int defaultCalls = 4;

    enum class Outcome {
        waiting,
        sending,
        done,
        sentForApproval, // became a four-eyes request; `request` holds it
        conflict,        // changed by someone else since it was read
        refused,         // the server's text in `text`
        skipped,         // never sent; why in `text`
        cancelled,       // not sent: the batch was cancelled first
    };

    struct Item {
        QString key; // what the change is to: a user name, a grant id
        Outcome outcome = Outcome::waiting;
        QString text{};
        std::optional<v1::ApprovalRequest> request{};
    };

    // Yields the request the change became, or none when it was made at once; fails with
    // an ApiError.
    using Change = std::function<QCoro::Task<std::optional<v1::ApprovalRequest>>()>;

    explicit ChangeBatch(int calls = defaultCalls);

    // Before run(): a change to send, or one left out and why.
    void add(QString key, Change change);
    void skip(QString key, QString why);

    // Sends every change added, at most `calls` out at a time. Never fails; runs once (a
    // second call only waits for nothing).
    QCoro::Task<> run();
    // Sends nothing more: what is waiting ends as cancelled, what is out ends as answered.
    void cancel();

    const std::vector<Item> &items() const { return m_items; }
    int size() const { return int(m_items.size()); }
    // Changes not skipped, and how many of those have their outcome.
    int toSend() const { return m_toSend; }
    int answered() const { return m_answered; }
    int count(Outcome outcome) const;
    bool started() const { return m_started; }
    bool running() const { return m_started && !m_finished; }
    bool finished() const { return m_finished; }
    bool cancelled() const { return m_cancelled; }

    // A status of the server's that means the record changed since it was read.
    static constexpr int conflictCode = 10;

signals:
    // The item at `index` changed its outcome.
    void itemChanged(int index);
    void ended();

private:
    QCoro::Task<> sendQueued();
    void settle(int index, Outcome outcome, QString text = {});

    int m_calls;
    std::vector<Item> m_items;
    std::vector<Change> m_changes; // beside m_items; empty for skipped ones
    std::deque<int> m_queue;
    int m_toSend = 0;
    int m_answered = 0;
    bool m_started = false;
    bool m_finished = false;
    bool m_cancelled = false;
};

} // namespace quorvel::state
