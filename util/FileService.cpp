/*
 * Saves bytes to a file in two steps, first the path and then the write. saveBytes() joins them
 * over the virtual choosePath() and write(), so a subclass supplies only those two. Streams opened
 * here end in the same write(), while SelectorFileService replaces them with ones that go straight
 * to the file.
 */
#include "util/FileService.h"

#include "util/FileSelector.h"
#include "util/FileWriting.h"
#include "util/PluginRegistry.h"

namespace quorvel {

namespace {

// Keeps the parts until commit, then writes them through the service's own write().
class KeptParts final : public FileStream {
public:
    KeptParts(const FileService &files, QString path) : m_files(files), m_path(std::move(path)) {}

    void append(QByteArrayView part) override { m_parts.append(part.toByteArray()); }
    QCoro::Task<> commit() override
    {
        auto writing = m_files.write(m_path, std::exchange(m_parts, {}));
        co_await std::move(writing);
    }

private:
    // A reference, so the service must outlive the stream: commit() calls its write().
    const FileService &m_files;
    QString m_path;
    QByteArrayList m_parts;
};

} // namespace

std::unique_ptr<FileStream> FileService::openStream(QString path) const
{
    return std::make_unique<KeptParts>(*this, std::move(path));
}

QCoro::Task<std::optional<QString>> FileService::saveBytes(QString suggestedName, QByteArrayList bytes,
                                                           QString extension) const
{
    auto choosing = choosePath(suggestedName, extension);
    const std::optional<QString> path = co_await std::move(choosing);
    // A cancelled panel ends here, before write() is reached.
    if (!path)
        co_return std::nullopt;
    // The parts wait in this coroutine until now, so views of the caller's memory must stay valid
    // while the panel is open too.
    auto writing = write(*path, std::move(bytes));
    co_await std::move(writing);
    co_return *path;
}

QCoro::Task<std::optional<QString>> SelectorFileService::choosePath(QString suggestedName,
                                                                    QString extension) const
{
    FileSelector *selector = m_plugins.fileSelector();
    // Thrown inside a coroutine, so the caller gets it on awaiting the task, not from the call
    // itself.
    if (!selector)
        throw FileSaveError("No save panel is available on this system.");
    auto choosing = selector->chooseSavePath(suggestedName, extension);
    co_return co_await std::move(choosing);
}

QCoro::Task<> SelectorFileService::write(QString path, QByteArrayList bytes) const
{
    auto writing = writeFileParts(std::move(path), std::move(bytes));
    co_await std::move(writing);
}

} // namespace quorvel

namespace quorvel {

// Not a coroutine: a file that cannot be opened throws from this call, before any part is
// appended.
std::unique_ptr<FileStream> SelectorFileService::openStream(QString path) const
{
    return openFileStream(std::move(path));
}

} // namespace quorvel
