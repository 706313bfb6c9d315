#pragma once

#include "kit/VeltrinSheet.h"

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
// server may answer with an approval request instead.

// Shows the sheet `builder` makes over `opener`; completes when it is closed.
QCoro::Task<> showGrantChange(QWidget *opener, VeltrinSheetBuilder builder);

// Sends `change` unless one is under way, and closes the sheet once it succeeded; a failure
// stays in `tasks` for the sheet to show. When the server answers with an approval request,
// that is shown over the window next, even if the sheet went meanwhile.
QCoro::Task<> sendGrantChange(ScreenTasks &tasks, VeltrinOverlayHandle sheet,
                              std::function<QCoro::Task<veltrin::identity::v1::GrantResponse>()> change);

// The foot of a grant change sheet: the error banner, which goes under the form, and the
// Cancel and confirm buttons, named `prefix` + "-error", "-cancel" and "-save".
struct GrantChangeFoot {
    VeltrinBanner *error;
    VeltrinButton *cancel;
    VeltrinButton *save;
};
GrantChangeFoot grantChangeFoot(const QString &prefix, const VeltrinOverlayHandle &sheet);

// The sheet's error banner and confirm button as its tasks stand: busy, or ready for `save`.
void showSaveState(const ScreenTasks &tasks, VeltrinBanner *error, VeltrinButton *confirm,
                   const QString &label, std::function<void()> save, const VeltrinOverlayHandle &sheet);

// The chosen expiry at `now` (itself none for no expiry); none, with the error left in
// `tasks`, when the typed date cannot be one.
std::optional<std::optional<QDateTime>> chosenExpiry(const ExpiryController &expiry, const QDateTime &now,
                                                     ScreenTasks &tasks);

} // namespace quorvel::ui
