#pragma once

#include "ui/apps/GrantChange.h"
#include "ui/common/ScreenContext.h"

#include "veltrin/identity/v1/identity.pb.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace quorvel {
class Clock;
class VeltrinBanner;
class VeltrinButton;
class VeltrinSheet;
class VeltrinTextController;
namespace state {
class AppsStore;
class PeopleStore;
} // namespace state
} // namespace quorvel

namespace quorvel::ui {

class ExpiryController;
class ScreenTasks;

// Sets, changes or removes when one grant ends. Lengthening or removing a privileged
// role's end comes back from the server as an approval request.
class ExpirySheet : public QWidget {
    Q_OBJECT

public:
    // `apps` tells whether the grant's role is privileged.
    ExpirySheet(state::PeopleStore &people, const state::AppsStore &apps, const Clock &clock,
                veltrin::identity::v1::Grant grant, GrantChangeSheet handle, QWidget *parent = nullptr);

    static inline const QString reasonMessage = QStringLiteral("A reason is required.");

    QSize sizeHint() const override;

private:
    void render();
    QCoro::Task<> save();

    state::PeopleStore &m_people;
    const Clock &m_clock;
    veltrin::identity::v1::Grant m_grant;
    GrantChangeSheet m_handle;
    VeltrinTextController *m_reason;
    ExpiryController *m_expiry;
    ScreenTasks *m_tasks;
    VeltrinSheet *m_sheet;
    VeltrinBanner *m_error;
    VeltrinButton *m_save;
};

// Opens the expiry sheet for `grant` over `opener`, a screen made with `context`; completes
// when it closes, after the approval request (if the server made one) was shown over `opener`.
QCoro::Task<> showExpirySheet(QWidget *opener, ScreenContext context, veltrin::identity::v1::Grant grant);

} // namespace quorvel::ui
