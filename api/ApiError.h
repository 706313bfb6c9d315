#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace quorvel::api {

// The only failure that stores and screens see: a gRPC status number (2 for
// failures that did not come from the server) and the text the user is shown.
class ApiError : public std::exception {
public:
    ApiError(int code, QString message);

    int code() const { return m_code; }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    // The login screen asks for the six-digit code instead of showing the message.
    bool isSecondFactorRequired() const;

    // A status the server (or the gRPC library) reported, with the console's own
    // wording for "unreachable" and "not offered".
    static ApiError fromStatus(int code, const QString &statusMessage);
    // Any failure; an ApiError comes back unchanged, so converting twice never
    // wraps a text twice.
    static ApiError from(const std::exception_ptr &failure);

    // The canonical name of a gRPC status number ("UNKNOWN" for numbers out of range).
    static QString statusName(int code);

private:
    int m_code;
    QString m_message;
    QByteArray m_utf8;
};

} // namespace quorvel::api
