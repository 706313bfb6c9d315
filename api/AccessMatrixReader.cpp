#include "api/AccessMatrixReader.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

namespace quorvel::api {

namespace {

using google::protobuf::internal::WireFormatLite;

constexpr std::uint32_t rowTag = WireFormatLite::MakeTag(1, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
constexpr std::uint32_t appTag = WireFormatLite::MakeTag(2, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);

// As a whole-message parse fails: INTERNAL, without a message.
grpc::Status unreadable()
{
    return grpc::Status(grpc::StatusCode::INTERNAL, "");
}

} // namespace

// Finds the rows of the last answer that a new one repeats. Rows mostly come
// in the same order, so each is first looked for a few places after the last
// one found: a changed, added or removed row leaves the rest in step. Once two
// rows one after the other are not found that way, every known row is indexed
// by its bytes and missing rows are looked up there.
class AccessMatrixReader::Repeats {
public:
    Repeats(std::string_view bytes, const std::vector<Place> &places,
            const decltype(AccessMatrix::rows) &rows)
        : m_bytes(bytes), m_places(places), m_rows(rows)
    {
    }

    std::shared_ptr<const v1::AccessMatrixRow> find(std::string_view row)
    {
        const std::size_t end = std::min(m_places.size(), m_next + lookAhead);
        for (std::size_t k = m_next; k < end; ++k) {
            if (bytesOf(k) == row)
                return found(k);
        }
        if (++m_misses < 2)
            return nullptr;
        if (m_index.empty()) {
            m_index.reserve(m_places.size());
            for (std::size_t k = 0; k < m_places.size(); ++k)
                m_index.emplace(bytesOf(k), k);
        }
        const auto it = m_index.find(row);
        return it == m_index.end() ? nullptr : found(it->second);
    }

private:
    static constexpr std::size_t lookAhead = 8;
    static constexpr qsizetype prefetchAhead = 16;

    std::string_view bytesOf(std::size_t k) const
    {
        return m_bytes.substr(m_places[k].offset, m_places[k].size);
    }
    std::shared_ptr<const v1::AccessMatrixRow> found(std::size_t k)
    {
        // Taking a row touches its count, which lies apart from the last one in memory.
        // Rows come in order, so the count of a row a few places on is asked for now:
        // a refresh does not wait on memory for each row in turn.
        const auto ahead = qsizetype(k) + prefetchAhead;
        if (ahead < m_rows.size())
            prefetch(m_rows[ahead].get());
        m_next = k + 1;
        m_misses = 0;
        return m_rows[qsizetype(k)];
    }
    static void prefetch(const void *address)
    {
#if defined(__GNUC__) || defined(__clang__)
        __builtin_prefetch(address, 1);
#else
        (void)address;
#endif
    }

    std::string_view m_bytes;
    const std::vector<Place> &m_places;
    const decltype(AccessMatrix::rows) &m_rows;
    std::size_t m_next = 0;
    int m_misses = 0;
    std::unordered_map<std::string_view, std::size_t> m_index;
};

grpc::Status AccessMatrixReader::read(const grpc::ByteBuffer &answer, AccessMatrix &matrix)
{
    grpc::Slice bytes;
    if (!answer.DumpToSingleSlice(&bytes).ok())
        return unreadable();
    const std::string_view all(reinterpret_cast<const char *>(bytes.begin()), bytes.size());
    google::protobuf::io::CodedInputStream input(bytes.begin(), int(bytes.size()));
    AccessMatrix read;
    std::vector<Place> places;
    bool otherFields = false;

    std::scoped_lock lock(m_mutex);
    places.reserve(m_places.size());
    read.rows.reserve(qsizetype(m_places.size()));
    Repeats repeats({reinterpret_cast<const char *>(m_bytes.begin()), m_bytes.size()}, m_places, m_rows);
    while (true) {
        const int tagStart = input.CurrentPosition();
        const std::uint32_t tag = input.ReadTag();
        if (!tag)
            break;
        // The reader cuts a longer tag to 32 bits where a whole parse refuses it, and
        // would skip a field numbered 0.
        if (input.CurrentPosition() - tagStart > 5 || WireFormatLite::GetTagFieldNumber(tag) == 0)
            return unreadable();
        if (tag != rowTag && tag != appTag) {
            if (!WireFormatLite::SkipField(&input, tag))
                return unreadable();
            otherFields = true;
            continue;
        }
        std::uint32_t size = 0;
        if (!input.ReadVarint32(&size))
            return unreadable();
        const auto offset = std::size_t(input.CurrentPosition());
        if (!input.Skip(int(size)))
            return unreadable();
        const std::string_view field = all.substr(offset, size);
        if (tag == appTag) {
            v1::App app;
            if (!app.ParseFromArray(field.data(), int(field.size())))
                return unreadable();
            read.apps.append(std::move(app));
            continue;
        }
        std::shared_ptr<const v1::AccessMatrixRow> row = repeats.find(field);
        if (!row) {
            auto parsed = std::make_shared<v1::AccessMatrixRow>();
            if (!parsed->ParseFromArray(field.data(), int(field.size())))
                return unreadable();
            row = std::move(parsed);
        }
        places.push_back({offset, size});
        read.rows.append(std::move(row));
    }
    if (!input.ConsumedEntireMessage())
        return unreadable();
    // Skipping a field checks less than a parse does inside groups (tags, nesting), so an
    // answer with fields this reader does not know is held to a whole parse; the server
    // sends none.
    if (otherFields && !v1::GetAccessMatrixResponse().ParseFromArray(all.data(), int(all.size())))
        return unreadable();
    m_bytes = std::move(bytes);
    m_places = std::move(places);
    m_rows = read.rows;
    matrix = std::move(read);
    return grpc::Status::OK;
}

} // namespace quorvel::api
