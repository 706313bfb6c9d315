#include "util/FileWriting.h"

#include "util/FileService.h"

#include <QFile>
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

// False once a write fell short; the device's error says why.
QCoro::Task<bool> writeSliced(QIODevice &file, const QByteArrayList &parts)
{
    qsizetype sliceLeft = sliceBytes;
    for (const QByteArray &part : parts) {
        for (qsizetype at = 0; at < part.size();) {
            if (sliceLeft == 0) {
                auto yieldToLoop = QCoro::sleepFor(std::chrono::milliseconds(0));
                co_await std::move(yieldToLoop);
                sliceLeft = sliceBytes;
            }
            const qsizetype n = std::min(sliceLeft, part.size() - at);
            if (file.write(part.constData() + at, n) != n)
                co_return false;
            at += n;
            sliceLeft -= n;
        }
    }
    co_return true;
}

QCoro::Task<> writeInPlace(const QString &path, const QByteArrayList &parts, const QString &besideError)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw cannotSave(path, besideError);
    auto writing = writeSliced(file, parts);
    if (co_await std::move(writing) && file.flush())
        co_return;
    const QString why = file.errorString();
    file.resize(0);
    throw cannotSave(path, why);
}

} // namespace

QCoro::Task<> writeFileParts(QString path, QByteArrayList parts)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        auto inPlace = writeInPlace(path, parts, file.errorString());
        co_await std::move(inPlace);
        co_return;
    }
    auto writing = writeSliced(file, parts);
    if (!co_await std::move(writing) || !file.commit())
        throw cannotSave(path, file.errorString());
}

} // namespace quorvel
