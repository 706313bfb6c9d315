#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace quorvel::update {

// SHA-256 computed piece by piece as a download arrives. It uses the platform's
// cryptographic library, which uses the processor's SHA instructions: several times
// faster than a portable implementation, which would set the pace of the download.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void add(const QByteArray &piece);
    // 64 lower-case hexadecimal digits; ends the computation.
    QString hex();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace quorvel::update
