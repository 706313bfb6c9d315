#include "api/AccessMatrixReader.h"

#include <algorithm>
#include <string_view>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

namespace quorvel::api {

namespace {

using google::protobuf::internal::WireFormatLite;

constexpr std::uint32_t rowTag = WireFormatLite::MakeTag(1, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
constexpr std::uint32_t appTag = WireFormatLite::MakeTag(2, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);

// How far ahead of the expected row a repeated row is looked for: rows that
// were removed, or a changed row followed by unchanged ones, keep the rest in
// step. Past that, the remaining rows are parsed as new.
constexpr std::size_t lookAhead = 8;

// As a whole-message parse fails: INTERNAL, without a message.
grpc::Status unreadable()
{
    return grpc::Status(grpc::StatusCode::INTERNAL, "");
}

std::string flatten(const grpc::ByteBuffer &answer)
{
    std::vector<grpc::Slice> slices;
    std::string bytes;
    if (!answer.Dump(&slices).ok())
        return bytes;
    bytes.reserve(answer.Length());
    for (const auto &slice : slices)
        bytes.append(reinterpret_cast<const char *>(slice.begin()), slice.size());
    return bytes;
}

} // namespace

grpc::Status AccessMatrixReader::read(const grpc::ByteBuffer &answer, AccessMatrix &matrix)
{
    std::string bytes = flatten(answer);
    const std::string_view all(bytes);
    google::protobuf::io::CodedInputStream input(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                                                 int(bytes.size()));
    AccessMatrix read;
    std::vector<KnownRow> rows;

    std::scoped_lock lock(m_mutex);
    rows.reserve(m_rows.size());
    read.rows.reserve(qsizetype(m_rows.size()));
    const std::string_view known(m_bytes);
    std::size_t expected = 0; // the known row the next one most likely repeats
    while (const std::uint32_t tag = input.ReadTag()) {
        if (tag != rowTag && tag != appTag) {
            if (!WireFormatLite::SkipField(&input, tag))
                return unreadable();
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
        std::shared_ptr<const v1::AccessMatrixRow> row;
        const std::size_t end = std::min(m_rows.size(), expected + lookAhead);
        for (std::size_t k = expected; k < end; ++k) {
            if (known.substr(m_rows[k].offset, m_rows[k].size) == field) {
                row = m_rows[k].row;
                expected = k + 1;
                break;
            }
        }
        if (!row) {
            auto parsed = std::make_shared<v1::AccessMatrixRow>();
            if (!parsed->ParseFromArray(field.data(), int(field.size())))
                return unreadable();
            row = std::move(parsed);
        }
        rows.push_back({offset, size, row});
        read.rows.append(std::move(row));
    }
    if (!input.ConsumedEntireMessage())
        return unreadable();
    m_bytes = std::move(bytes);
    m_rows = std::move(rows);
    matrix = std::move(read);
    return grpc::Status::OK;
}

} // namespace quorvel::api
