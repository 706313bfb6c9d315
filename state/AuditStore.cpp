#include "state/AuditStore.h"

#include "state/TakeAll.h"

#include "api/Time.h"
#include "util/FileService.h"

#include <string>
#include <vector>

namespace quorvel::state {

namespace {

std::optional<QString> tokenOrNone(const std::string &token)
{
    if (token.empty())
        return std::nullopt;
    return QString::fromStdString(token);
}

// The server's file name without any directory part, so that it can only ever
// propose a name, never a place.
QString suggestedName(const v1::ExportAuditInfo &info, const QString &extension)
{
    QString name = QString::fromStdString(info.file_name());
    name = name.mid(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("identity-audit.") + extension;
    return name;
}

} // namespace

void AuditStore::setFilters(AuditFilters filters)
{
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
    request.set_person(m_person.trimmed().toStdString());
    request.set_page_token(pageToken.toStdString());
    request.set_app_id(m_appId.toStdString());
    request.set_action(m_action.trimmed().toStdString());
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
    m_entries = takeAll(*page.mutable_entries());
    m_nextPageToken = tokenOrNone(page.next_page_token());
}

QCoro::Task<> AuditStore::loadMore()
{
    if (!m_nextPageToken || m_loading)
        co_return;
    const auto self = keepAlive();
    m_loading = true;
    notify();
    try {
        auto listAuditCall = api()->listAudit(listRequest(*m_nextPageToken));
        auto page = co_await std::move(listAuditCall);
        m_entries.append(takeAll(*page.mutable_entries()));
        m_nextPageToken = tokenOrNone(page.next_page_token());
    } catch (...) {
        m_error = api::ApiError::from(std::current_exception());
    }
    m_loading = false;
    notify();
}

QCoro::Task<ExportReceipt> AuditStore::exportAudit(v1::ExportFormat format, const FileService &files)
{
    const auto self = keepAlive();
    v1::ExportAuditRequest request;
    request.set_format(format);
    request.set_person(m_person.trimmed().toStdString());
    request.set_app_id(m_appId.toStdString());
    request.set_action(m_action.trimmed().toStdString());
    if (m_since)
        *request.mutable_since() = api::tsOf(*m_since);
    if (m_until)
        *request.mutable_until() = api::tsOf(*m_until);

    v1::ExportAuditInfo info;
    // Kept as the chunks arrived, taken out of their messages: one growing block
    // would briefly hold the file twice each time it moves, and so would a copy
    // of every chunk.
    std::vector<std::string> chunks;
    std::exception_ptr failure;
    try {
        auto stream = api()->exportAudit(std::move(request));
        for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
            if ((*it).has_info())
                info = (*it).info();
            else if ((*it).payload_case() == v1::ExportAuditResponse::kChunk)
                chunks.push_back(std::move(*(*it).mutable_chunk()));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw api::ApiError::from(failure);

    const QString extension =
        format == v1::EXPORT_FORMAT_CSV ? QStringLiteral("csv") : QStringLiteral("jsonl");
    const QString name = suggestedName(info, extension);
    // Views of the chunks, which this frame keeps until the save has ended.
    QByteArrayList bytes;
    bytes.reserve(qsizetype(chunks.size()));
    for (const std::string &chunk : chunks)
        bytes.append(QByteArray::fromRawData(chunk.data(), qsizetype(chunk.size())));
    auto saveBytesCall = files.saveBytes(name, std::move(bytes), extension);
    const std::optional<QString> path = co_await std::move(saveBytesCall);
    co_return ExportReceipt{std::move(info), path};
}

} // namespace quorvel::state
