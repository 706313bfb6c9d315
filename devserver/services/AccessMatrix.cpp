#include "services/AccessMatrix.h"

#include "rpc/Checks.h"
#include "services/Views.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>

namespace quorvel::devserver {

namespace {

using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedOutputStream;

// Field numbers of the messages written by hand.
constexpr int rowsField = v1::GetAccessMatrixResponse::kRowsFieldNumber;
constexpr int personField = v1::AccessMatrixRow::kPersonFieldNumber;

// A row without its person: the roles of the wanted application(s) and the
// earliest expiry of the person's active grants.
v1::AccessMatrixRow rowBesidesPerson(const AppRegistry &registry, const std::vector<v1::Grant *> &grants,
                                     const std::string &appId)
{
    v1::AccessMatrixRow row;
    for (auto &roles : appRolesOf(registry, grants))
        if (appId.empty() || roles.app_id() == appId)
            *row.add_apps() = std::move(roles);
    // max() stands for "no expiry seen". Grants ending in 5 and in 2 days give the 2; if no grant
    // has an end, next_expiry stays unset.
    TimePoint next = TimePoint::max();
    for (const v1::Grant *grant : grants)
        if (isSet(grant->expires_at()))
            next = std::min(next, fromTimestamp(grant->expires_at()));
    if (next != TimePoint::max())
        *row.mutable_next_expiry() = toTimestamp(next);
    return row;
}

void writeLengthDelimited(CodedOutputStream &out, int field, std::size_t size)
{
    WireFormatLite::WriteTag(field, WireFormatLite::WIRETYPE_LENGTH_DELIMITED, &out);
    out.WriteVarint32(static_cast<std::uint32_t>(size));
}

std::size_t lengthDelimitedSize(int field, std::size_t size)
{
    return WireFormatLite::TagSize(field, WireFormatLite::TYPE_MESSAGE) +
           CodedOutputStream::VarintSize32(static_cast<std::uint32_t>(size)) + size;
}

// The size of the element writeRow() writes; caches the rest's sizes.
std::size_t rowSize(const std::string &person, const v1::AccessMatrixRow &rest)
{
    return lengthDelimitedSize(rowsField,
                               lengthDelimitedSize(personField, person.size()) + rest.ByteSizeLong());
}

// One element of `rows`: the person (field 1) and then the rest of the row,
// which holds no person. Fields may come in any order on the wire. The rest's
// sizes are cached (rowSize()).
void writeRow(CodedOutputStream &out, const std::string &person, const v1::AccessMatrixRow &rest)
{
    const std::size_t personSize = person.size();
    writeLengthDelimited(out, rowsField,
                         lengthDelimitedSize(personField, personSize) +
                             static_cast<std::size_t>(rest.GetCachedSize()));
    writeLengthDelimited(out, personField, personSize);
    out.WriteRaw(person.data(), static_cast<int>(personSize));
    rest.SerializeWithCachedSizes(&out);
}

} // namespace

grpc::Status takeAccessMatrix(Directory &directory, const v1::GetAccessMatrixRequest &request,
                              AccessMatrixSnapshot &snapshot)
{
    const std::string &appId = request.app_id();
    const v1::App *app = directory.registry().app(appId);
    if (!appId.empty() && !app)
        return failure(grpc::StatusCode::INVALID_ARGUMENT, "There is no application \"" + appId + "\".");

    const TimePoint t = directory.now();
    snapshot.rows.reserve(directory.people().size());
    for (const PersonRecord *record : directory.people()) {
        const PersonRecord &person = *record;
        if (!request.include_inactive() && person.person.state() != v1::PERSON_STATE_ACTIVE)
            continue;
        const auto grants = Directory::activeGrantsOf(person, t);
        // Most people hold nothing: their row is the person alone.
        if (grants.empty()) {
            if (appId.empty())
                snapshot.rows.push_back({person.wireBytes()});
            continue;
        }
        v1::AccessMatrixRow rest = rowBesidesPerson(directory.registry(), grants, appId);
        if (!appId.empty() && rest.apps_size() == 0)
            continue;
        snapshot.rows.push_back({person.wireBytes(), static_cast<int>(snapshot.rests.size())});
        snapshot.rests.push_back(std::move(rest));
    }
    if (app)
        *snapshot.apps.add_apps() = *app;
    else
        for (const auto &each : directory.registry().apps())
            *snapshot.apps.add_apps() = each;
    return grpc::Status::OK;
}

void writeAccessMatrix(const AccessMatrixSnapshot &snapshot, std::string &out)
{
    const v1::AccessMatrixRow empty;
    const auto restOf = [&](const AccessMatrixSnapshot::Row &row) -> const v1::AccessMatrixRow & {
        return row.rest < 0 ? empty : snapshot.rests[static_cast<std::size_t>(row.rest)];
    };
    // Sized first and written in place: a string grown as it filled copied
    // the answer's megabytes again at every doubling.
    std::size_t size = snapshot.apps.ByteSizeLong();
    for (const auto &row : snapshot.rows)
        size += rowSize(*row.person, restOf(row));
    out.resize(size);
    google::protobuf::io::ArrayOutputStream stream(out.data(), static_cast<int>(size));
    CodedOutputStream coded(&stream);
    for (const auto &row : snapshot.rows)
        writeRow(coded, *row.person, restOf(row));
    snapshot.apps.SerializeWithCachedSizes(&coded);
}

} // namespace quorvel::devserver
