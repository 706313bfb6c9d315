#include "util/FileService.h"

#include "util/FileSelector.h"
#include "util/FileWriting.h"
#include "util/PluginRegistry.h"

namespace quorvel {

QCoro::Task<std::optional<QString>> FileService::saveBytes(QString suggestedName, QByteArrayList bytes,
                                                           QString extension) const
{
    auto choosing = choosePath(suggestedName, extension);
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path)
        co_return std::nullopt;
    auto writing = write(*path, std::move(bytes));
    co_await std::move(writing);
    co_return *path;
}

QCoro::Task<std::optional<QString>> SelectorFileService::choosePath(QString suggestedName,
                                                                    QString extension) const
{
    FileSelector *selector = m_plugins.fileSelector();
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
