#pragma once

#include "util/SecureStorage.h"

namespace quorvel::host {

// The platform's secure store through QtKeychain: the macOS keychain, or the
// Secret Service on Linux. Items live under the service name "Quorvel", keyed
// by the given key. There is no plain-text fallback: without a keychain every
// operation fails with SecureStorageError.
class KeychainSecureStorage final : public SecureStorage {
public:
    static inline const QString service = QStringLiteral("Quorvel");

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
};

} // namespace quorvel::host
