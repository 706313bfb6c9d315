/*
 * Shows the sign-in form and passes what was typed to the session controller. The widgets are
 * built once; render() then writes their state again whenever the controller or the task runner
 * reports a change. The typed text lives in three text controllers that belong to the screen, so a
 * render hands the same ones back to the fields. submit() copies the text and runs the sign-in
 * through m_tasks, whose busy flag and error text render() reads. A failure leads the focus to the
 * field to correct, a success empties the password and the code.
 */
#include "ui/LoginScreen.h"

#include "api/ApiError.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinTextField.h"
#include "state/SessionController.h"
#include "ui/SignInMark.h"
#include "ui/common/Layout.h"
#include "ui/common/ScreenTasks.h"

#include <QVBoxLayout>

namespace quorvel::ui {

LoginScreen::LoginScreen(state::SessionController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_tasks(new ScreenTasks(this))
{
    m_user = new VeltrinTextController(controller.username(), this);
    // Autofocus follows the text the screen started with, not later typing.
    m_userKnown = !m_user->text().isEmpty();
    m_password = new VeltrinTextController({}, this);
    m_code = new VeltrinTextController({}, this);

    auto *column = new QWidget;
    auto *layout = columnLayout(column, 12);
    layout->addWidget(signInMark(), 0, Qt::AlignHCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(new VeltrinLabel({.text = QStringLiteral("Quorvel"),
                                        .style = {.role = VeltrinTextRole::title},
                                        .align = Qt::AlignCenter}));
    titles->addWidget(new VeltrinLabel({.text = QStringLiteral("Sign in with your Veltrin account"),
                                        .style = {.role = VeltrinTextRole::secondary},
                                        .align = Qt::AlignCenter}));
    layout->addLayout(titles);
    m_notice = new VeltrinBanner({.tone = VeltrinTone::accent});
    m_notice->setObjectName(QStringLiteral("login-notice"));
    layout->addWidget(m_notice);

    // The fields and the button get no props here. render() gives them their controllers,
    // callbacks and enabled state, so a new setting belongs there: one made here would have to
    // survive the next setProps.
    m_userField = new VeltrinTextField;
    m_userField->setObjectName(QStringLiteral("login-user"));
    m_passwordField = new VeltrinTextField;
    m_passwordField->setObjectName(QStringLiteral("login-password"));
    m_codeField = new VeltrinTextField;
    m_codeField->setObjectName(QStringLiteral("login-totp"));
    layout->addWidget(
        new VeltrinFormRow({.label = QStringLiteral("User name"), .field = m_userField, .labelWidth = 90}));
    layout->addWidget(new VeltrinFormRow(
        {.label = QStringLiteral("Password"), .field = m_passwordField, .labelWidth = 90}));
    layout->addWidget(new VeltrinFormRow(
        {.label = QStringLiteral("Code"),
         .field = m_codeField,
         .help =
             QStringLiteral("Six digits from your authenticator app. Leave it empty on your first sign-in."),
         .labelWidth = 90}));
    m_error = new VeltrinBanner({.tone = VeltrinTone::danger});
    m_error->setObjectName(QStringLiteral("login-error"));
    layout->addWidget(m_error);
    m_submit = new VeltrinButton;
    m_submit->setObjectName(QStringLiteral("login-submit"));
    layout->addWidget(buttonRow({m_submit}));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(signInFrame(centred(column, 420)));

    connect(&controller, &state::SessionController::changed, this, &LoginScreen::render);
    connect(m_tasks, &ScreenTasks::changed, this, &LoginScreen::render);
    // Comes last because render() touches both banners, the three fields and the button, which
    // must all exist by then.
    render();
}

void LoginScreen::render()
{
    const auto &message = m_controller.message();
    m_notice->setProps({.text = message.value_or(QString()), .tone = VeltrinTone::accent});
    m_notice->setVisible(message.has_value());
    const bool busy = m_tasks->busy();
    // Exactly one field asks for the focus. With a user name such as "anna" filled in at the
    // start, m_userKnown is true and the password field takes it; with an empty name the user
    // field does. Every field is disabled while a sign-in runs, so the text cannot change under
    // it.
    m_userField->setProps({.controller = m_user, .enabled = !busy, .autofocus = !m_userKnown});
    m_passwordField->setProps({.controller = m_password,
                               .obscure = true,
                               .onSubmitted = [this](const QString &) { submit(); },
                               .enabled = !busy,
                               .autofocus = m_userKnown});
    m_codeField->setProps({.controller = m_code,
                           .placeholder = QStringLiteral("123456"),
                           .onSubmitted = [this](const QString &) { submit(); },
                           .enabled = !busy});
    m_error->setProps({.text = m_tasks->error(), .tone = VeltrinTone::danger});
    m_error->setVisible(!m_tasks->error().isEmpty());
    m_submit->setProps({.label = QStringLiteral("Sign in"),
                        .onPressed = [this] { submit(); },
                        .kind = VeltrinButtonKind::primary,
                        .busy = busy});
}

// Reached from the button and from Return in the password or code field. A failed attempt leaves
// all the text in place, so the user corrects one field instead of typing everything again.
QCoro::Task<> LoginScreen::submit()
{
    // Copied before the request starts; the operation below captures these copies and does not
    // depend on the text controllers while it runs.
    const QString user = m_user->text();
    const QString password = m_password->text();
    const QString code = m_code->text();
    // A reference to the controller lets the operation capture that alone and not the screen,
    // which may be gone before the answer comes.
    auto &controller = m_controller;
    QPointer<LoginScreen> self(this);
    auto signedIn =
        m_tasks->run([&controller, user, password, code] { return controller.signIn(user, password, code); },
                     {.describe = [](const api::ApiError &error) {
                         return error.isSecondFactorRequired() ? codeMissingMessage : error.message();
                     }});
    // The error text doubles as the marker of what went wrong: the describe callback turns a
    // missing second factor into codeMissingMessage, and comparing with that same constant picks
    // the code field. Any other error text leads to the password field, so the two places must
    // keep using one constant.
    if (!co_await std::move(signedIn)) {
        // The fields were disabled while busy and lost the focus: it goes to the one to fix.
        if (self && !m_tasks->error().isEmpty())
            (m_tasks->error() == codeMissingMessage ? m_codeField : m_passwordField)
                ->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    m_password->clear();
    m_code->clear();
}

} // namespace quorvel::ui
