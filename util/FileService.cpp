#include "util/FileService.h"

#include "util/FileSelector.h"
#include "util/PluginRegistry.h"

#include <QSaveFile>

#include <qcoro/qcorotimer.h>

namespace quorvel {

namespace {

// Each slice is one short write; between slices the event loop runs.
constexpr qsizetype sliceBytes = 1 << 20;

FileSaveError cannotSave(const QString &path, const QString &why)
{
    return FileSaveError(QStringLiteral("Cannot save %1 (%2).").arg(path, why).toStdString());
}

} // namespace

QCoro::Task<std::optional<QString>>
SelectorFileService::saveBytes(QString suggestedName, QByteArrayList bytes, QString extension) const
{
    FileSelector *selector = m_plugins.fileSelector();
    if (!selector)
        throw FileSaveError("No save panel is available on this system.");
    auto chooseSavePathCall = selector->chooseSavePath(suggestedName, extension);
    const std::optional<QString> path = co_await std::move(chooseSavePathCall);
    if (!path)
        co_return std::nullopt;

    // QSaveFile writes beside the target and renames at the end, so a failed
    // save never leaves half a file in place of an earlier one.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly))
        throw cannotSave(*path, file.errorString());
    qsizetype sliceLeft = sliceBytes;
    for (const QByteArray &part : bytes) {
        for (qsizetype at = 0; at < part.size();) {
            if (sliceLeft == 0) {
                auto sleepForCall = QCoro::sleepFor(std::chrono::milliseconds(0));
                co_await std::move(sleepForCall);
                sliceLeft = sliceBytes;
            }
            const qsizetype n = std::min(sliceLeft, part.size() - at);
            if (file.write(part.constData() + at, n) != n)
                throw cannotSave(*path, file.errorString());
            at += n;
            sliceLeft -= n;
        }
    }
    if (!file.commit())
        throw cannotSave(*path, file.errorString());
    co_return *path;
}

} // namespace quorvel
