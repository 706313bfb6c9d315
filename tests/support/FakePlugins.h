#pragma once

#include "util/FileSelector.h"
#include "util/FileService.h"
#include "util/SecureStorage.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>

#include <functional>

namespace quorvel::test {

// An in-memory secure store that answers on a later turn of the event loop.
class FakeSecureStorage final : public SecureStorage {
public:
    QMap<QString, QString> values;
    // Every operation fails as if the store could not be reached.
    bool unavailable = false;
    // Removing these keys fails.
    QStringList refuseRemoving;
    // "read KEY", "write KEY", "remove KEY", in order.
    QStringList log;
    // Runs as a write starts, before it lands: lets a test act while the write is under way.
    std::function<void(const QString &key)> beforeWrite;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
};

// A save panel that answers with `choice` (none: cancelled).
class FakeFileSelector final : public FileSelector {
public:
    std::optional<QString> choice;
    // (suggested name, extension) of every request.
    QList<std::pair<QString, QString>> asked;

    QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedName, QString extension) override;
};

// Keeps what it was asked to save instead of writing it.
class FakeFileService final : public FileService {
public:
    std::optional<QString> path = QStringLiteral("/saved/file");
    mutable QString savedName;
    mutable QByteArray savedBytes;
    mutable QString savedExtension;
    mutable int saves = 0; // writes

    QCoro::Task<std::optional<QString>> choosePath(QString suggestedName, QString extension) const override;
    QCoro::Task<> write(QString path, QByteArrayList bytes) const override;
};

} // namespace quorvel::test
