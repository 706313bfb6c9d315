/*
 * Writes a file's parts through one stream, into a QSaveFile or, when that cannot open, straight
 * into the target. The constructor settles which, and m_inPlace records the choice for writing,
 * committing and cleaning up. writeFileParts() drives such a stream in slices.
 */
#include "util/FileWriting.h"

#include "util/FileService.h"

#include <QFile>
#include <QSaveFile>

#include <optional>

#include <qcoro/qcorotimer.h>

namespace quorvel {

namespace {

// Each slice is one short write; between slices the event loop runs.
constexpr qsizetype sliceBytes = 1 << 20;

FileSaveError cannotSave(const QString &path, const QString &why)
{
    return FileSaveError(QStringLiteral("Cannot save %1 (%2).").arg(path, why).toStdString());
}

class LocalFileStream final : public FileStream {
public:
    explicit LocalFileStream(QString path) : m_path(std::move(path)), m_saveFile(m_path)
    {
        if (m_saveFile.open(QIODevice::WriteOnly))
            return;
        // Read before the fallback is tried: if both opens fail, the message gives the first one's
        // reason.
        const QString besideError = m_saveFile.errorString();
        m_inPlace.emplace(m_path);
        if (!m_inPlace->open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw cannotSave(m_path, besideError);
    }

    ~LocalFileStream() override
    {
        // An uncommitted temporary goes with the save file; a file written in place is emptied.
        if (!m_committed && m_inPlace)
            m_inPlace->resize(0);
    }

    void append(QByteArrayView part) override
    {
        // A short write counts as a failure. After one, each later call throws again without
        // writing, so a file with a gap cannot be committed.
        if (m_failed || device().write(part.data(), part.size()) != part.size())
            fail();
    }

    QCoro::Task<> commit() override
    {
        if (m_failed)
            fail();
        // QSaveFile::commit() renames the temporary over the target. A file written in place only
        // needs its buffer flushed, which can still fail, for example on a full disk.
        if (m_inPlace ? !m_inPlace->flush() : !m_saveFile.commit())
            fail();
        m_committed = true;
        co_return;
    }

private:
    QFileDevice &device() { return m_inPlace ? static_cast<QFileDevice &>(*m_inPlace) : m_saveFile; }

    [[noreturn]] void fail()
    {
        // Only the first failure sets the reason, so later calls repeat the original cause.
        if (!m_failed)
            m_why = device().errorString();
        m_failed = true;
        if (m_inPlace)
            m_inPlace->resize(0);
        throw cannotSave(m_path, m_why);
    }

    QString m_path;
    QSaveFile m_saveFile;
    std::optional<QFile> m_inPlace;
    QString m_why;
    bool m_failed = false;
    bool m_committed = false;
};

} // namespace

std::unique_ptr<FileStream> openFileStream(QString path)
{
    return std::make_unique<LocalFileStream>(std::move(path));
}

QCoro::Task<> writeFileParts(QString path, QByteArrayList parts)
{
    // Owned by this coroutine, so an exception from append() destroys the stream uncommitted.
    const auto stream = openFileStream(std::move(path));
    // The budget runs across parts: two of 600 KiB are written as 600 and 424, then, after a
    // pause, 176.
    qsizetype sliceLeft = sliceBytes;
    for (const QByteArray &part : parts) {
        for (qsizetype at = 0; at < part.size();) {
            // Checked only while bytes remain, so a save of exactly one slice ends without a
            // pause.
            if (sliceLeft == 0) {
                auto yieldToLoop = QCoro::sleepFor(std::chrono::milliseconds(0));
                co_await std::move(yieldToLoop);
                sliceLeft = sliceBytes;
            }
            const qsizetype n = std::min(sliceLeft, part.size() - at);
            stream->append(QByteArrayView(part).sliced(at, n));
            at += n;
            sliceLeft -= n;
        }
    }
    auto committing = stream->commit();
    co_await std::move(committing);
}

} // namespace quorvel
