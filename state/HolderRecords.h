#pragma once

#include "api/AccessApi.h"
#include "api/ApiError.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>

#include <qcoro/qcorotask.h>

namespace quorvel::state {

namespace v1 = veltrin::identity::v1;

// The records of the people who hold a role (their grants, state and last sign-in), read
// with a few calls at a time and kept while this lives: the matrix says who holds what,
// only a person's record says since when, why and by whom. Made through make_shared, as
// its reading holds on to it.
class HolderRecords final : public QObject, public std::enable_shared_from_this<HolderRecords> {
    Q_OBJECT
public:
    static constexpr int defaultCalls = 8;

    explicit HolderRecords(std::shared_ptr<api::AccessApi> api, int calls = defaultCalls);

    // Reads the records of these people not read or asked for yet, at most `calls` at a
    // time across every read. Never fails: a failed read is kept as that person's failure.
    // Finishes when the calls it started run out of people to read; those that calls of
    // an earlier read took may still be out (arrived() says when each comes in).
    QCoro::Task<> read(QStringList usernames);

    // Drops what was read of these people (they changed): the next read asks again.
    void forget(const QStringList &usernames);

    const v1::GetPersonResponse *record(const QString &username) const;
    const api::ApiError *failure(const QString &username) const;
    // How many of the people asked for have an answer, and how many were asked for.
    int answered() const { return m_answered; }
    int asked() const { return m_asked; }
    bool reading() const { return m_answered < m_asked; }

signals:
    // A record (or its failure) came in.
    void arrived(const QString &username);

private:
    QCoro::Task<> readQueued();

    std::shared_ptr<api::AccessApi> m_api;
    int m_calls;
    int m_running = 0;
    int m_answered = 0;
    int m_asked = 0;
    std::deque<QString> m_queue;
    QHash<QString, v1::GetPersonResponse> m_records;
    std::unordered_map<QString, api::ApiError> m_failures;
    QSet<QString> m_known; // asked for, answered or not
};

} // namespace quorvel::state
