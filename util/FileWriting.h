#pragma once

#include <QByteArrayList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace quorvel {

// Writes `parts`, one after the other, to `path`, replacing any file there, in slices so
// the event loop keeps running. The bytes go to a temporary beside the target, renamed over
// it at the end, so a failed save leaves an earlier file as it was. Where no temporary can be
// made beside it (the platform lets the app write the chosen file only), the bytes go into
// the file itself; a failure then empties it, so no half-written file is taken for a saved
// one. Fails with FileSaveError.
QCoro::Task<> writeFileParts(QString path, QByteArrayList parts);

} // namespace quorvel
