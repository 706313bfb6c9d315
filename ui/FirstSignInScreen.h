/*
 * Declares the screen for the forced first sign-in, whose password rule, length message and length
 * check are shared with the change-password sheet. What it shows follows the session controller;
 * its own state is the typed text, the step count and the bookkeeping that starts enrolment once.
 */
#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace quorvel {
class VeltrinBanner;
class VeltrinButton;
class VeltrinLabel;
class VeltrinTextController;
class VeltrinTextField;
namespace state {
class SessionController;
}
} // namespace quorvel

namespace quorvel::ui {

class EnrolmentPanel;
class ScreenTasks;

// The forced first sign-in: an own password, then an authenticator app.
class FirstSignInScreen : public QWidget {
    Q_OBJECT

public:
    explicit FirstSignInScreen(state::SessionController &controller, QWidget *parent = nullptr);

    // Of these rules only the length is checked here, by isPasswordLength(); its numbers, this
    // text and lengthMessage must agree.
    static inline const QString passwordRule =
        QStringLiteral("Between 12 and 128 characters. No other rules, but it cannot be a common password, "
                       "contain your user name, or be the one you were given.");
    static inline const QString lengthMessage =
        QStringLiteral("The new password needs 12 to 128 characters.");
    static inline const QString differMessage = QStringLiteral("The two passwords differ.");

    // 12 to 128 UTF-16 code units, untrimmed.
    static bool isPasswordLength(const QString &password);

private:
    void render();
    void renderEnrolment();
    QCoro::Task<> savePassword();
    QCoro::Task<> beginEnrolment();

    state::SessionController &m_controller;
    // Steps due when the screen was built; not updated afterwards.
    int m_total = 0;
    VeltrinTextController *m_new;
    VeltrinTextController *m_again;
    ScreenTasks *m_tasks;
    bool m_begun = false;
    // True from the scheduling of beginEnrolment() until its callback runs.
    bool m_beginScheduled = false;

    QWidget *m_content;
    VeltrinLabel *m_welcome;
    VeltrinLabel *m_step;
    QWidget *m_passwordStep;
    VeltrinTextField *m_newField;
    VeltrinTextField *m_againField;
    VeltrinBanner *m_passwordError;
    VeltrinButton *m_cancel;
    VeltrinButton *m_save;
    QWidget *m_enrolStep;
    QWidget *m_enrolBody = nullptr;
    // Key of what m_enrolBody shows now; a different key makes renderEnrolment() rebuild the body.
    QString m_enrolBodyFor;
};

} // namespace quorvel::ui
