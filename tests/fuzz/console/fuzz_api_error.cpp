// Any status number and message: fromStatus() always gives a text, from() hands an
// ApiError back unchanged and turns any other exception into status 2 with its text.
#include "api/ApiError.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

using quorvel::api::ApiError;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::int32_t code = 0;
    if (size >= sizeof code) {
        std::memcpy(&code, data, sizeof code);
        data += sizeof code;
        size -= sizeof code;
    }
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const QString message = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));

    const ApiError status = ApiError::fromStatus(code, message);
    if (status.code() != code || status.message().isEmpty() || ApiError::statusName(code).isEmpty())
        std::abort();
    if (QByteArray(status.what()) != status.message().toUtf8().left(qsizetype(std::strlen(status.what()))))
        std::abort();

    const ApiError same = ApiError::from(std::make_exception_ptr(status));
    if (same.code() != status.code() || same.message() != status.message())
        std::abort();

    const ApiError other = ApiError::from(std::make_exception_ptr(std::runtime_error(bytes)));
    if (other.code() != 2 || other.message() != QString::fromUtf8(bytes.c_str()))
        std::abort();
    return 0;
}
