#pragma once

#include "util/SecureStorage.h"

namespace quorvel::host {

// The secure-storage plug-in on QtKeychain: the macOS keychain, or the Secret
// Service on Linux. Never falls back to a plain-text file.
class KeychainStorage final : public SecureStorage {
public:
    explicit KeychainStorage(QString service) : m_service(std::move(service)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};

} // namespace quorvel::host
