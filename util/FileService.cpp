#include "util/FileService.h"

#include "util/FileSelector.h"
#include "util/FileWriting.h"
#include "util/PluginRegistry.h"

namespace quorvel {

QCoro::Task<std::optional<QString>>
SelectorFileService::saveBytes(QString suggestedName, QByteArrayList bytes, QString extension) const
{
    FileSelector *selector = m_plugins.fileSelector();
    if (!selector)
        throw FileSaveError("No save panel is available on this system.");
    auto choosing = selector->chooseSavePath(suggestedName, extension);
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path)
        co_return std::nullopt;

    auto writing = writeFileParts(*path, std::move(bytes));
    co_await std::move(writing);
    co_return *path;
}

} // namespace quorvel
