#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace quorvel {

// The secure store could not be reached or refused access (as opposed to a key
// that simply holds nothing).
class SecureStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's secure key-value store, provided by the host as a plug-in.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;

    // The value under `key`, or none when nothing is stored there.
    // Fails with SecureStorageError when the store is unavailable.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Replaces any earlier value. Fails with SecureStorageError.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a key that holds nothing succeeds. Fails with SecureStorageError.
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace quorvel
