#pragma once

#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>

#include <memory>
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

// A file written part by part as its parts come (FileService::openStream). Destroyed before
// commit() completes, it saves nothing, and an earlier file there stays as it was.
class FileStream {
public:
    virtual ~FileStream() = default;
    // Adds `part` after the parts before it. Fails with FileSaveError.
    virtual void append(QByteArrayView part) = 0;
    // The parts, whole, at the path. Fails with FileSaveError.
    virtual QCoro::Task<> commit() = 0;
};

// Saves bytes to a file the user chooses: the save panel first, then the write, so that
// long work can ask for the file before it starts.
class FileService {
public:
    virtual ~FileService() = default;

    // Shows the save panel; yields the full path chosen, or none when the user cancelled.
    // `extension` has no dot.
    virtual QCoro::Task<std::optional<QString>> choosePath(QString suggestedName,
                                                           QString extension) const = 0;
    // Writes `bytes`, the file's contents in parts, one after the other (parts spare a large
    // file being copied into one block first), to `path`, replacing any file. The parts may
    // be views of the caller's memory, valid until the returned task completes: what an
    // implementation keeps longer, it copies deeply. Fails with FileSaveError, leaving no
    // half-written file that looks saved.
    virtual QCoro::Task<> write(QString path, QByteArrayList bytes) const = 0;

    // Opens `path` (chosen with choosePath) to be written as the parts come, so a long list
    // need not be held whole first. This one keeps copies of the parts and hands them to
    // write() at commit. Fails with FileSaveError.
    virtual std::unique_ptr<FileStream> openStream(QString path) const;

    // The panel, then the write; yields the written path, or none when cancelled.
    QCoro::Task<std::optional<QString>> saveBytes(QString suggestedName, QByteArrayList bytes,
                                                  QString extension) const;
};

// Asks the host's file-selector plug-in for the path, then writes the bytes
// there, replacing any file, in slices so the event loop keeps running.
class SelectorFileService final : public FileService {
public:
    explicit SelectorFileService(const PluginRegistry &plugins) : m_plugins(plugins) {}

    QCoro::Task<std::optional<QString>> choosePath(QString suggestedName, QString extension) const override;
    QCoro::Task<> write(QString path, QByteArrayList bytes) const override;
    // Writes each part to the file as it comes.
    std::unique_ptr<FileStream> openStream(QString path) const override;

private:
    const PluginRegistry &m_plugins;
};

} // namespace quorvel
