// Access-matrix answers off the wire. One reader reads every input, so rows shared
// with the answer before are exercised too; whatever it accepts must equal what a
// whole-message parse of the same bytes gives, row for row.
#include "api/AccessMatrixReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/util/message_differencer.h>

using namespace quorvel::api;
using google::protobuf::util::MessageDifferencer;

// Protobuf logs every string field that is not UTF-8; that is noise here.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static AccessMatrixReader reader;
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    // Two slices, as an answer arriving in pieces is.
    grpc::Slice slices[] = {grpc::Slice(bytes.substr(0, size / 2)), grpc::Slice(bytes.substr(size / 2))};
    const grpc::ByteBuffer answer(slices, 2);
    AccessMatrix matrix;
    const bool read = reader.read(answer, matrix).ok();

    v1::GetAccessMatrixResponse whole;
    const bool parsed = whole.ParseFromString(bytes);
    if (read != parsed) {
        std::fprintf(stderr, "the reader %s what a whole parse %s\n", read ? "accepts" : "refuses",
                     parsed ? "accepts" : "refuses");
        std::abort();
    }
    if (!read)
        return 0;
    if (matrix.rows.size() != whole.rows_size() || matrix.apps.size() != whole.apps_size())
        std::abort();
    for (int i = 0; i < whole.rows_size(); ++i) {
        if (!MessageDifferencer::Equals(*matrix.rows[i], whole.rows(i)))
            std::abort();
    }
    for (int i = 0; i < whole.apps_size(); ++i) {
        if (!MessageDifferencer::Equals(matrix.apps[i], whole.apps(i)))
            std::abort();
    }
    return 0;
}
