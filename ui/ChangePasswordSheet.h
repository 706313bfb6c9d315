#pragma once

#include "kit/VeltrinOverlay.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace quorvel {
class VeltrinBanner;
class VeltrinButton;
class VeltrinSheet;
class VeltrinTextController;
namespace state {
class SessionController;
}
} // namespace quorvel

namespace quorvel::ui {

class ScreenTasks;

// The signed-in user changes the password on the workspace's API.
class ChangePasswordSheet : public QWidget {
    Q_OBJECT

public:
    ChangePasswordSheet(state::SessionController &controller, VeltrinOverlayHandle handle,
                        QWidget *parent = nullptr);

    static inline const QString differMessage = QStringLiteral("The two new passwords differ.");

    QSize sizeHint() const override;

private:
    void showForm();
    void showDone();
    void replaceSheet(VeltrinSheet *sheet);
    void render();
    QCoro::Task<> save();

    state::SessionController &m_controller;
    VeltrinOverlayHandle m_handle;
    VeltrinTextController *m_current;
    VeltrinTextController *m_new;
    VeltrinTextController *m_again;
    QPointer<VeltrinSheet> m_sheet;
    VeltrinBanner *m_error = nullptr;
    VeltrinButton *m_save = nullptr;
    ScreenTasks *m_tasks;
};

// Opens the change-password sheet over `context`; completes when it closes. Does
// nothing when `context` is not below the root or nobody is signed in.
QCoro::Task<> showChangePassword(QWidget *context, state::SessionController &controller);

} // namespace quorvel::ui
