#pragma once

#include <QByteArrayList>
#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

namespace quorvel {

class FileStream;

// Opens `path` to be written part by part. The bytes go to a temporary beside the target,
// renamed over it at commit, so a failed or abandoned save leaves an earlier file as it was.
// Where no temporary can be made beside it (the platform lets the app write the chosen file
// only), the bytes go into the file itself; a failure or an abandoned stream then empties it,
// so no half-written file is taken for a saved one. Fails with FileSaveError.
std::unique_ptr<FileStream> openFileStream(QString path);

// Writes `parts`, one after the other, to `path` as openFileStream does, in slices so the
// event loop keeps running. Fails with FileSaveError.
QCoro::Task<> writeFileParts(QString path, QByteArrayList parts);

} // namespace quorvel
