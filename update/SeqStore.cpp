#include "update/SeqStore.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace quorvel::update {

SeqStore::SeqStore(QString dir) : m_dir(std::move(dir))
{
}

QString SeqStore::filePath() const
{
    return QDir(m_dir).filePath(QStringLiteral("seq.json"));
}

qint64 SeqStore::highest() const
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    const auto value =
        nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    // Exceptions are switched off in the parse, so broken text yields a discarded value, which is
    // no object and ends here like an array or a bare number.
    if (!value.is_object())
        return 0;
    const auto seq = value.find("seq");
    if (seq == value.end() || !seq->is_number_integer() ||
        (seq->is_number_unsigned() &&
         seq->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())))
        return 0;
    return seq->get<std::int64_t>();
}

void SeqStore::accept(qint64 seq) const
{
    if (seq <= highest())
        return;
    const auto fail = [this](const QString &why) {
        throw std::runtime_error(QStringLiteral("cannot write %1 (%2)").arg(filePath(), why).toStdString());
    };
    if (!QDir().mkpath(m_dir))
        fail(QStringLiteral("the folder cannot be created"));
    const QString temporary = filePath() + QStringLiteral(".tmp");
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const auto failWithErrno = [&](bool removeTemporary) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        if (removeTemporary)
            ::unlink(temporaryName.constData());
        fail(why);
    };
    // A leftover of a crash, or a link planted there, is replaced, never written through.
    ::unlink(temporaryName.constData());
    const int fd =
        ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        failWithErrno(false);
    const std::string bytes = nlohmann::json{{"seq", seq}}.dump();
    // On disk before the rename: after a crash the file holds the old number or the new one.
    const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written)
        failWithErrno(true);
    // rename(2) replaces the old file in one step, so a reader never sees half of one.
    if (std::rename(temporaryName.constData(), QFile::encodeName(filePath()).constData()) != 0)
        failWithErrno(true);
    // And the rename itself is on disk once the folder is.
    const int folder = ::open(QFile::encodeName(m_dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        failWithErrno(false);
    const bool synced = ::fsync(folder) == 0;
    ::close(folder);
    if (!synced)
        failWithErrno(false);
}

std::optional<AppEntry> admitManifest(const Manifest &manifest, const SeqStore &store)
{
    const qint64 highest = store.highest();
    // Equal numbers pass: with 7 stored, manifest 7 is admitted again and 6 is refused.
    if (manifest.seq() < highest)
        throw ManifestException(
            QStringLiteral("The update manifest is older than one already seen (%1 < %2); it was refused.")
                .arg(manifest.seq())
                .arg(highest));
    // Read before accept(), so an entry that makes app() throw leaves the stored number as it was.
    auto entry = manifest.app();
    store.accept(manifest.seq());
    return entry;
}

} // namespace quorvel::update
