#pragma once

#include "ui/common/SheetHandle.h"

#include "veltrin/identity/v1/identity.pb.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quorvel {
class VeltrinBanner;
class VeltrinButton;
} // namespace quorvel

namespace quorvel::ui {

class ExpiryController;
class ScreenTasks;

// What the grant and expiry sheets share: each sends one change of a grant, which the
// server may answer with an approval request instead. Such a sheet closes with the
// server's answer.
using GrantChangeSheet = SheetHandle<veltrin::identity::v1::GrantResponse>;

// Shows the sheet `builder` makes over `opener`, then, over the window, the approval request
// the sheet closed with. Completes when both are closed.
QCoro::Task<> showGrantChange(QWidget *opener,
                              TypedSheetBuilder<veltrin::identity::v1::GrantResponse> builder);

// Sends `change` unless one is under way, and closes the sheet with the server's answer
// once it succeeded; a failure stays in `tasks` for the sheet to show. When the sheet went
// before the answer came, a request in it is shown over the window from here.
QCoro::Task<> sendGrantChange(ScreenTasks &tasks, GrantChangeSheet sheet,
                              std::function<QCoro::Task<veltrin::identity::v1::GrantResponse>()> change);

// The foot of a grant change sheet: the error banner, which goes under the form, and the
// Cancel and confirm buttons, named `prefix` + "-error", "-cancel" and "-save".
struct GrantChangeFoot {
    VeltrinBanner *error;
    VeltrinButton *cancel;
    VeltrinButton *save;
};
GrantChangeFoot grantChangeFoot(const QString &prefix, const GrantChangeSheet &sheet);

// The sheet's error banner and confirm button as its tasks stand: busy, or ready for `save`.
void showSaveState(const ScreenTasks &tasks, VeltrinBanner *error, VeltrinButton *confirm,
                   const QString &label, std::function<void()> save, const GrantChangeSheet &sheet);

// The chosen expiry at `now` (itself none for no expiry); none, with the error left in
// `tasks`, when the typed date cannot be one.
std::optional<std::optional<QDateTime>> chosenExpiry(const ExpiryController &expiry, const QDateTime &now,
                                                     ScreenTasks &tasks);

} // namespace quorvel::ui
