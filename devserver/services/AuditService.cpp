/*
 * Serves the audit trail in two ways: as pages that run from the newest entry down, and as a
 * streamed file that runs from the oldest up. Both build an AuditFilter from the request and walk
 * the directory's entries by index. A list is answered in one call, with a token for continuing.
 * An export fixes its range in open(), then drained() sends a piece each time it runs, keeping
 * position, unsent bytes, hash and totals in the stream object between runs.
 */
#include "services/AuditService.h"

#include "model/Rules.h"
#include "rpc/Checks.h"
#include "rpc/ServerStream.h"
#include "services/AuditQuery.h"

#include <QCryptographicHash>

#include <charconv>

namespace quorvel::devserver {

namespace {

constexpr char service[] = "/veltrin.identity.v1.AuditService/";

std::string method(const char *name)
{
    return std::string(service) + name;
}

// The export of the entries that match when it starts, oldest first, in
// pieces of at most 64 KiB, each made when the previous one is written;
// then one message with the file's description.
class ExportStream final : public ServerStream<v1::ExportAuditResponse> {
public:
    ExportStream(Calls &calls, grpc::CallbackServerContext *context, const v1::ExportAuditRequest &request)
        : ServerStream(calls, context, method("ExportAudit"), Access::Full), request_(request),
          writer_(request.format())
    {
    }

private:
    grpc::Status open(Caller &caller) override
    {
        if (auto s = requireReader(caller); !s.ok())
            return s;
        // An unset or unknown format has to be stopped here, since ExportWriter treats anything
        // but CSV as JSON Lines.
        if (request_.format() != v1::EXPORT_FORMAT_CSV && request_.format() != v1::EXPORT_FORMAT_JSONL)
            return failure(grpc::StatusCode::INVALID_ARGUMENT, "Choose CSV or JSON Lines for the export.");
        auto &directory = calls().directory();
        filter_ = AuditFilter::of(request_);
        // Taken before the export itself is recorded, so neither that entry nor later ones enter
        // the file.
        end_ = directory.audit().entries().size();
        startedAt_ = directory.now();
        v1::AuditEntry entry;
        entry.set_action("audit.export");
        entry.set_object_type("audit");
        entry.set_after_json(recordJson(request_));
        directory.record(caller.actor(), std::move(entry));
        // The CSV header goes out as ordinary data, so an export without matches still has its
        // header row.
        pending_ = writer_.head();
        return grpc::Status::OK;
    }

    // One piece per call; runs again when the piece is written.
    void drained() override
    {
        if (done_)
            return;
        {
            auto &directory = calls().directory();
            std::scoped_lock lock(directory.mutex());
            const auto &entries = directory.audit().entries();
            // Stops once a full piece is ready, though the last entry may overshoot. With 65,000
            // bytes waiting, a 1,000-byte entry makes 66,000: 65,536 are sent and 464 stay for the
            // next run. An entry can therefore be split across pieces. The mutex is held only for
            // this scan, not for hashing or sending.
            for (; next_ < end_ && pending_.size() < rules::maxExportChunk; ++next_) {
                const auto &entry = entries[next_];
                if (!filter_.matches(entry))
                    continue;
                writer_.append(entry, pending_);
                if (info_.entry_count() == 0)
                    info_.set_first_seq(entry.seq());
                info_.set_last_seq(entry.seq());
                info_.set_entry_count(info_.entry_count() + 1);
            }
        }
        // Zero means that nothing is waiting and the scan has reached end_, because the loop above
        // ends early only with a full buffer.
        const std::size_t size = std::min(pending_.size(), rules::maxExportChunk);
        if (size > 0) {
            v1::ExportAuditResponse piece;
            piece.set_chunk(pending_.substr(0, size));
            pending_.erase(0, size);
            // Hashed before the piece is moved away. The digest covers the chunks in sending
            // order, header row included, so it is that of the joined file.
            hash_.addData(QByteArrayView(piece.chunk().data(), static_cast<qsizetype>(size)));
            send(std::move(piece));
            return;
        }
        // Set before the last message is sent, because drained() can run again once that is
        // written and must then do nothing.
        done_ = true;
        info_.set_file_name("identity-audit-" + formatUtc(startedAt_, "%Y%m%d-%H%M%S") + "." +
                            writer_.extension());
        info_.set_sha256(hash_.result().toHex().toStdString());
        v1::ExportAuditResponse last;
        *last.mutable_info() = info_;
        send(std::move(last));
        finish(grpc::Status::OK);
    }

    const v1::ExportAuditRequest request_;
    ExportWriter writer_;
    AuditFilter filter_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    TimePoint startedAt_;
    std::string pending_;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    v1::ExportAuditInfo info_;
    bool done_ = false;
};

// Pages run from the newest entry down; the token is the seq to continue below.
bool parseToken(const std::string &token, std::int64_t &before)
{
    // The whole token has to be a positive number: "12x", "0", "-3" and values too large for 64
    // bits are refused.
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), before);
    return error == std::errc() && end == token.data() + token.size() && before > 0;
}

} // namespace

AuditService::AuditService(Calls &calls) : calls_(calls)
{
}

grpc::ServerUnaryReactor *AuditService::ListAudit(grpc::CallbackServerContext *context,
                                                  const v1::ListAuditRequest *request,
                                                  v1::ListAuditResponse *response)
{
    return calls_.unary(context, method("ListAudit"), Access::Full, [=, this](Caller &caller) {
        const auto &entries = calls_.directory().audit().entries();
        // Without a token this is one past the newest seq. With 10 entries it is 11, and the page
        // starts at index 9, which is seq 10.
        std::int64_t before = static_cast<std::int64_t>(entries.size()) + 1;
        if (!request->page_token().empty() && !parseToken(request->page_token(), before))
            return failure(grpc::StatusCode::INVALID_ARGUMENT, "The page token is not valid.");
        AuditFilter filter = AuditFilter::of(*request);
        // Everyone reads what they did and what was done about them.
        if (!caller.canRead)
            filter.onlyFor = caller.person->username();
        // Zero or a negative size means the largest page, and bigger requests are cut down to it,
        // so size is at least 1 and the loop can advance.
        const int size = request->page_size() <= 0 ? rules::maxAuditPage
                                                   : std::min(request->page_size(), rules::maxAuditPage);
        // Entry n has seq n + 1.
        std::int64_t index =
            std::min<std::int64_t>(before - 1, static_cast<std::int64_t>(entries.size())) - 1;
        for (; index >= 0 && response->entries_size() < size; --index)
            if (filter.matches(entries[static_cast<std::size_t>(index)]))
                *response->add_entries() = entries[static_cast<std::size_t>(index)];
        // Another page only when something older still matches.
        for (std::int64_t rest = index; rest >= 0; --rest)
            if (filter.matches(entries[static_cast<std::size_t>(rest)])) {
                // The token is the seq of the last entry returned, not of the match found here, so
                // no match is skipped. This loop has work only if the page filled up, so a last
                // entry exists.
                response->set_next_page_token(std::to_string(response->entries().rbegin()->seq()));
                break;
            }
        return grpc::Status::OK;
    });
}

grpc::ServerWriteReactor<v1::ExportAuditResponse> *
AuditService::ExportAudit(grpc::CallbackServerContext *context, const v1::ExportAuditRequest *request)
{
    // Created on the heap because the stream goes on working after this method has returned.
    auto *stream = new ExportStream(calls_, context, *request);
    stream->begin();
    return stream;
}

} // namespace quorvel::devserver
