#pragma once

#include <QString>

#include <stdexcept>

namespace quorvel::update {

// A failure of the installation or of a download, with the text people are shown.
class UpdateException : public std::runtime_error {
public:
    explicit UpdateException(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace quorvel::update
