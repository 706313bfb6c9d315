/*
 * Declares the sign-in form, where three text controllers hold what is typed and m_tasks carries
 * the call and its error.
 */
#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace quorvel {
class VeltrinBanner;
class VeltrinButton;
class VeltrinTextController;
class VeltrinTextField;
namespace state {
class SessionController;
}
} // namespace quorvel

namespace quorvel::ui {

class ScreenTasks;

// User name, password and six-digit code; signs in through the session controller.
class LoginScreen : public QWidget {
    Q_OBJECT

public:
    explicit LoginScreen(state::SessionController &controller, QWidget *parent = nullptr);

    // submit() compares the current error with this text to choose the field that gets the focus,
    // so another error must not use the same words.
    static inline const QString codeMissingMessage =
        QStringLiteral("Enter the six-digit code from your authenticator app.");

private:
    QCoro::Task<> submit();
    void render();

    state::SessionController &m_controller;
    VeltrinTextController *m_user;
    VeltrinTextController *m_password;
    VeltrinTextController *m_code;
    VeltrinBanner *m_notice;
    VeltrinTextField *m_userField;
    VeltrinTextField *m_passwordField;
    VeltrinTextField *m_codeField;
    VeltrinBanner *m_error;
    VeltrinButton *m_submit;
    ScreenTasks *m_tasks;
    // Whether the user name was filled in at the start. The constructor sets it once, so typing
    // does not move the autofocus.
    bool m_userKnown = false;
};

} // namespace quorvel::ui
