/*
 * Builds the error the console shows, either from a gRPC status or from a caught exception. The
 * text is kept a second time as UTF-8, so what() can hand out a pointer that lives as long as the
 * error. Codes are plain ints in gRPC's numbering, where 14 is UNAVAILABLE and 16 is
 * UNAUTHENTICATED.
 */
#include "api/ApiError.h"

#include <array>

namespace quorvel::api {

// m_utf8 is made from the member, since the parameter has been moved from by then; this needs
// m_message declared before it.
ApiError::ApiError(int code, QString message)
    : m_code(code), m_message(std::move(message)), m_utf8(m_message.toUtf8())
{
}

bool ApiError::isSecondFactorRequired() const
{
    return m_code == 16 && m_message.toLower().contains(QLatin1String("second factor"));
}

QString ApiError::statusName(int code)
{
    static constexpr std::array<const char *, 17> names{
        "OK",        "CANCELLED",      "UNKNOWN",           "INVALID_ARGUMENT",   "DEADLINE_EXCEEDED",
        "NOT_FOUND", "ALREADY_EXISTS", "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION",
        "ABORTED",   "OUT_OF_RANGE",   "UNIMPLEMENTED",     "INTERNAL",           "UNAVAILABLE",
        "DATA_LOSS", "UNAUTHENTICATED"};
    if (code < 0 || code >= int(names.size()))
        return QStringLiteral("UNKNOWN");
    return QString::fromLatin1(names[std::size_t(code)]);
}

ApiError ApiError::fromStatus(int code, const QString &statusMessage)
{
    // An empty text falls back to the name, so code 5 alone reads NOT_FOUND.
    const QString m = statusMessage.isEmpty() ? statusName(code) : statusMessage;
    switch (code) {
    case 14:
        return ApiError(14, QStringLiteral("Cannot reach the identity service (") + m +
                                QStringLiteral("). Nothing was changed; try again."));
    case 12:
        return ApiError(
            12, QStringLiteral("This server does not offer that yet. Update qel-identity and try again."));
    default:
        return ApiError(code, m);
    }
}

ApiError ApiError::from(const std::exception_ptr &failure)
{
    if (!failure)
        return ApiError(2, QStringLiteral("Unexpected failure."));
    try {
        // ApiError is caught before its base std::exception, or its code would become 2.
        std::rethrow_exception(failure);
    } catch (const ApiError &e) {
        return e;
    } catch (const std::exception &e) {
        return ApiError(2, QString::fromUtf8(e.what()));
    } catch (...) {
        return ApiError(2, QStringLiteral("Unexpected failure."));
    }
}

} // namespace quorvel::api
