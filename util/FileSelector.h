#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace quorvel {

// The platform's file-save panel, provided by the host as a plug-in.
class FileSelector {
public:
    virtual ~FileSelector() = default;

    // Shows the save panel proposing `suggestedName`, with one file-type group
    // labelled with `extension` in upper case that allows only `extension`
    // (given without a dot). Yields the chosen path, or none when cancelled or when
    // the panel went away unanswered.
    virtual QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedName, QString extension) = 0;
};

} // namespace quorvel
