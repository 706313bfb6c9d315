#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/status.h>

#include "api/AccessApi.h"

namespace quorvel::api {

// Reads the access matrix's answers for one session. A refresh after a single
// change repeats almost every row of the answer before it: a row whose bytes
// are those of a row of that answer is shared with it, not parsed again, so
// only the rows that differ are parsed (and later freed). May be used from
// several threads at once.
class AccessMatrixReader {
public:
    using Result = AccessMatrix;

    // Fails as a parse of the whole answer would, keeping what it last read.
    grpc::Status read(const grpc::ByteBuffer &answer, AccessMatrix &matrix);

private:
    struct Place {
        std::size_t offset;
        std::size_t size;
    };
    class Repeats;

    std::mutex m_mutex;
    grpc::Slice m_bytes;         // the last answer read
    std::vector<Place> m_places; // its rows in order, as places in m_bytes
    // Its rows: the list handed out, shared, so that keeping it touches no row's count.
    decltype(AccessMatrix::rows) m_rows;
};

} // namespace quorvel::api
