/*
 * Remembers the highest accepted sequence number in a small JSON file and uses it to turn down
 * older manifests. admitManifest() ties the steps together: it compares with highest(), reads the
 * entry, then calls accept(). The number is not cached, so each highest() call reads the file
 * again.
 */
#include "update/SeqStore.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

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
    // An equal number returns as well, so checking the same manifest again writes nothing.
    if (seq <= highest())
        return;
    const auto fail = [this](const QString &why) {
        throw std::runtime_error(QStringLiteral("cannot write %1 (%2)").arg(filePath(), why).toStdString());
    };
    if (!QDir().mkpath(m_dir))
        fail(QStringLiteral("the folder cannot be created"));
    // Kept in the same folder as the real file, since rename(2) cannot move a file across file
    // systems.
    const QString temporary = filePath() + QStringLiteral(".tmp");
    QFile file(temporary);
    const QByteArray bytes = QByteArray::fromStdString(nlohmann::json{{"seq", seq}}.dump());
    // flush() belongs to the condition because QFile buffers writes, so a full disk may show only
    // there.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        // Copied before remove(), which resets the file's error.
        const QString why = file.errorString();
        file.remove();
        fail(why);
    }
    file.close();
    // rename(2) replaces the old file in one step, so a reader never sees half of one.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(filePath()).constData()) !=
        0) {
        // errno is read first, because removing the file may change it.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        fail(why);
    }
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
