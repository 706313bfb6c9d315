#pragma once

#include <QtGlobal>

#include <functional>

namespace quorvel::state {

// How far a running export has come, and the way to stop it. The screen that runs the
// export holds it with the store.
struct ExportProgress {
    qint64 entries = 0; // records read so far (lines after a CSV's header)
    qint64 bytes = 0;
    qint64 expected = -1;            // records in all, once known
    bool cancelled = false;          // set to stop: reading ends, and nothing is written
    std::function<void()> changed{}; // after each part read
};

} // namespace quorvel::state
