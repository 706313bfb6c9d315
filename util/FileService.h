#pragma once

#include <QByteArrayList>
#include <QString>

#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace quorvel {

class PluginRegistry;

// A file could not be saved; what() is a sentence for the user.
class FileSaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Saves bytes to a file the user chooses.
class FileService {
public:
    virtual ~FileService() = default;

    // Writes `bytes`, the file's contents in parts, one after the other (parts
    // spare a large file being copied into one block first). The parts may be
    // views of the caller's memory, valid until the returned task completes: what
    // an implementation keeps longer, it copies deeply. Yields the full path of
    // the written file, or none when the user cancelled the save panel.
    // `extension` has no dot. Fails with FileSaveError.
    virtual QCoro::Task<std::optional<QString>> saveBytes(QString suggestedName, QByteArrayList bytes,
                                                          QString extension) const = 0;
};

// Asks the host's file-selector plug-in for the path, then writes the bytes
// there, replacing any file, in slices so the event loop keeps running.
class SelectorFileService final : public FileService {
public:
    explicit SelectorFileService(const PluginRegistry &plugins) : m_plugins(plugins) {}

    QCoro::Task<std::optional<QString>> saveBytes(QString suggestedName, QByteArrayList bytes,
                                                  QString extension) const override;

private:
    const PluginRegistry &m_plugins;
};

} // namespace quorvel
