/*
 * Keeps a filtered, paged list of audit entries and exports the trail under the same filters.
 * setFilters only stores the filters; a reload then replaces the list with the first page, and
 * loadMore appends the page named by m_nextPageToken until the server gives no further token. An
 * export asks for a path, gathers the stream in memory while it hashes and counts the bytes, and
 * writes only a whole stream that was not cancelled.
 */
#include "state/AuditStore.h"

#include "state/TakeAll.h"

#include "api/Time.h"
#include "util/FileService.h"

#include <QCryptographicHash>

#include <string>
#include <vector>

namespace quorvel::state {

namespace {

std::optional<QString> tokenOrNone(const std::string &token)
{
    // The empty token that ends a listing becomes nullopt, which is what loadMore tests for.
    if (token.empty())
        return std::nullopt;
    return QString::fromStdString(token);
}

// Counts the records in a stream of export bytes: one a line, lines within a CSV's
// quoted fields not counted, and a CSV's header not a record.
class RecordCounter {
public:
    explicit RecordCounter(bool csv) : m_csv(csv) {}

    // The quote state carries over between calls, so a chunk may end inside a quoted field. A
    // doubled quote flips it twice and leaves it unchanged: in "a""b" the field is still open
    // after the pair.
    void add(const std::string &bytes)
    {
        for (const char c : bytes) {
            if (m_csv && c == '"')
                m_quoted = !m_quoted;
            else if (c == '\n' && !m_quoted)
                ++m_lines;
        }
    }
    // A CSV with a header and three records has four newlines and gives 3; before the first
    // newline the result would be -1 and is raised to 0.
    qint64 records() const { return m_csv ? std::max<qint64>(m_lines - 1, 0) : m_lines; }

private:
    bool m_csv;
    bool m_quoted = false;
    qint64 m_lines = 0;
};

} // namespace

void AuditStore::setFilters(AuditFilters filters)
{
    // nullopt keeps the old value, while an empty string is a value like any other and removes the
    // filter.
    if (filters.person)
        m_person = *filters.person;
    if (filters.appId)
        m_appId = *filters.appId;
    if (filters.action)
        m_action = *filters.action;
    if (filters.clearTimes) {
        m_since.reset();
        m_until.reset();
        return;
    }
    if (filters.since)
        m_since = filters.since;
    if (filters.until)
        m_until = filters.until;
}

v1::ListAuditRequest AuditStore::listRequest(const QString &pageToken) const
{
    v1::ListAuditRequest request;
    request.set_page_size(pageSize);
    // Person and action are trimmed here rather than in setFilters, so the getters return the text
    // as it was given.
    request.set_person(m_person.trimmed().toStdString());
    request.set_page_token(pageToken.toStdString());
    request.set_app_id(m_appId.toStdString());
    request.set_action(m_action.trimmed().toStdString());
    // A bound that is not set stays absent from the message instead of being sent as a zero
    // timestamp.
    if (m_since)
        *request.mutable_since() = api::tsOf(*m_since);
    if (m_until)
        *request.mutable_until() = api::tsOf(*m_until);
    return request;
}

QCoro::Task<> AuditStore::reload(ReloadOptions options)
{
    return load([this] { return fetch(); }, options.quiet);
}

QCoro::Task<> AuditStore::fetch()
{
    auto listAuditCall = api()->listAudit(listRequest(QString()));
    auto page = co_await std::move(listAuditCall);
    // Reached only when the call succeeded, so a failed reload keeps the old entries and their
    // token.
    m_entries = takeAll(*page.mutable_entries());
    m_nextPageToken = tokenOrNone(page.next_page_token());
}

QCoro::Task<> AuditStore::loadMore()
{
    // m_loading is set before the first wait, so a second call made meanwhile returns here instead
    // of appending the same page twice.
    if (!m_nextPageToken || m_loading)
        co_return;
    const auto self = keepAlive();
    m_loading = true;
    notify();
    try {
        auto listAuditCall = api()->listAudit(listRequest(*m_nextPageToken));
        auto page = co_await std::move(listAuditCall);
        // List and token change only after the answer is in: after a failure the next loadMore
        // asks for the same page again.
        m_entries.append(takeAll(*page.mutable_entries()));
        m_nextPageToken = tokenOrNone(page.next_page_token());
    } catch (...) {
        m_error = api::ApiError::from(std::current_exception());
    }
    m_loading = false;
    notify();
}

QCoro::Task<ExportReceipt> AuditStore::exportAudit(v1::ExportFormat format, const FileService &files,
                                                   std::shared_ptr<ExportProgress> progress)
{
    const auto self = keepAlive();
    // The filters are copied before the first wait, so changing them while the path is being
    // chosen does not alter this export. `files` is a reference used again after the stream has
    // ended, so it must outlive the task.
    v1::ExportAuditRequest request;
    request.set_format(format);
    request.set_person(m_person.trimmed().toStdString());
    request.set_app_id(m_appId.toStdString());
    request.set_action(m_action.trimmed().toStdString());
    if (m_since)
        *request.mutable_since() = api::tsOf(*m_since);
    if (m_until)
        *request.mutable_until() = api::tsOf(*m_until);

    // The file first: the server's own name for it comes only at the end of the stream.
    const bool csv = format == v1::EXPORT_FORMAT_CSV;
    const QString extension = csv ? QStringLiteral("csv") : QStringLiteral("jsonl");
    auto choosing = files.choosePath(QStringLiteral("identity-audit.") + extension, extension);
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path || progress->cancelled)
        co_return ExportReceipt{};

    v1::ExportAuditInfo info;
    // Kept as the chunks arrived, taken out of their messages: one growing block
    // would briefly hold the file twice each time it moves, and so would a copy
    // of every chunk.
    std::vector<std::string> chunks;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    RecordCounter counter(csv);
    std::exception_ptr failure;
    try {
        auto stream = api()->exportAudit(std::move(request));
        for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
            if (progress->cancelled)
                break; // leaving the loop ends the stream
            if ((*it).has_info()) {
                info = (*it).info();
            } else if ((*it).payload_case() == v1::ExportAuditResponse::kChunk) {
                chunks.push_back(std::move(*(*it).mutable_chunk()));
                const std::string &bytes = chunks.back();
                hash.addData(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
                counter.add(bytes);
                progress->bytes += qint64(bytes.size());
                progress->entries = counter.records();
                if (progress->changed)
                    progress->changed();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked before the cancel flag: a stream that fails while it is being cancelled still raises
    // its error.
    if (failure)
        throw api::ApiError::from(failure);
    // The flag may also have been set by changed() on the last chunk, or while waiting for the
    // stream to end, where the check in the loop no longer sees it.
    if (progress->cancelled)
        co_return ExportReceipt{};

    // Views of the chunks, which this frame keeps until the write has ended.
    QByteArrayList bytes;
    bytes.reserve(qsizetype(chunks.size()));
    for (const std::string &chunk : chunks)
        bytes.append(QByteArray::fromRawData(chunk.data(), qsizetype(chunk.size())));
    auto writing = files.write(*path, std::move(bytes));
    co_await std::move(writing);
    co_return ExportReceipt{std::move(info), path, QString::fromLatin1(hash.result().toHex())};
}

} // namespace quorvel::state
