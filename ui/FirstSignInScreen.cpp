/*
 * Leads a user through what is left to do at the first sign-in: setting a password, then enrolling
 * a second factor. The session controller's first() decides what is shown: its flags choose the
 * step, and when it returns null the content is hidden. The changed signals of the controller and
 * of m_tasks both end in render(), which draws the password step or hands over to
 * renderEnrolment(). savePassword() and beginEnrolment() run their controller calls through the
 * same m_tasks, so one busy flag and one error serve both steps.
 */
#include "ui/FirstSignInScreen.h"

#include "api/ApiError.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinEmpty.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinTextField.h"
#include "state/SessionController.h"
#include "ui/SignInMark.h"
#include "ui/common/EnrolmentPanel.h"
#include "ui/common/Layout.h"
#include "ui/common/ScreenTasks.h"

#include <QVBoxLayout>

namespace quorvel::ui {

namespace {

VeltrinLabel *heading(const QString &text)
{
    return new VeltrinLabel({.text = text, .style = {.role = VeltrinTextRole::headline}});
}

// The handler keeps a reference to the controller, which must outlive the button. With enabled
// false the handler is an empty function, the same form render() uses while a task is busy.
VeltrinButton *cancelButton(state::SessionController &controller, VeltrinButtonKind kind, bool enabled)
{
    auto *button = new VeltrinButton(
        {.label = QStringLiteral("Cancel"),
         .onPressed = enabled ? std::function<void()>([&controller] { controller.cancelFirst(); })
                              : std::function<void()>(),
         .kind = kind});
    button->setObjectName(QStringLiteral("first-cancel"));
    return button;
}

} // namespace

FirstSignInScreen::FirstSignInScreen(state::SessionController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_tasks(new ScreenTasks(this))
{
    // Counted once, at the start, because the live flags can drop as steps are done while the
    // total on screen must stay. Both flags set give 2, one gives 1.
    if (const auto *first = controller.first())
        m_total = (first->mustChangePassword ? 1 : 0) + (first->needsEnrolment ? 1 : 0);
    m_new = new VeltrinTextController({}, this);
    m_again = new VeltrinTextController({}, this);

    m_content = new QWidget;
    auto *column = columnLayout(m_content, 12);
    column->addWidget(signInMark(), 0, Qt::AlignHCenter);
    m_welcome = new VeltrinLabel({.style = {.role = VeltrinTextRole::title}, .align = Qt::AlignCenter});
    column->addWidget(m_welcome);
    m_step = new VeltrinLabel({.style = {.role = VeltrinTextRole::secondary}, .align = Qt::AlignCenter});
    m_step->setObjectName(QStringLiteral("first-step"));
    column->addWidget(m_step);

    // Both step widgets are built once and render() shows one of them; only the body of the
    // enrolment step is rebuilt later.
    m_passwordStep = new QWidget;
    auto *password = columnLayout(m_passwordStep, 12);
    password->addWidget(heading(QStringLiteral("Set your own password")));
    auto *rule =
        new VeltrinLabel({.text = passwordRule, .style = {.role = VeltrinTextRole::secondary}, .wrap = true});
    rule->setObjectName(QStringLiteral("password-rule"));
    password->addWidget(rule);
    // The fields start bare. render() hands them their controllers, handlers and enabled state on
    // each pass, so that state is set in one place.
    m_newField = new VeltrinTextField;
    m_newField->setObjectName(QStringLiteral("first-new"));
    m_againField = new VeltrinTextField;
    m_againField->setObjectName(QStringLiteral("first-again"));
    password->addWidget(new VeltrinFormRow(
        {.label = QStringLiteral("New password"), .field = m_newField, .labelWidth = 110}));
    password->addWidget(
        new VeltrinFormRow({.label = QStringLiteral("Again"), .field = m_againField, .labelWidth = 110}));
    m_passwordError = new VeltrinBanner({.tone = VeltrinTone::danger});
    password->addWidget(m_passwordError);
    m_cancel = cancelButton(controller, VeltrinButtonKind::secondary, true);
    m_save = new VeltrinButton;
    m_save->setObjectName(QStringLiteral("first-save"));
    password->addWidget(buttonRow({m_cancel, m_save}));
    column->addWidget(m_passwordStep);

    // Gets just its heading here; renderEnrolment() adds the body below it.
    m_enrolStep = new QWidget;
    auto *enrol = columnLayout(m_enrolStep, 12);
    enrol->addWidget(heading(QStringLiteral("Set up your second factor")));
    column->addWidget(m_enrolStep);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(signInFrame(centredScrolling(m_content, 460, 20)));

    // The controller's signal moves the screen between steps, the tasks' signal brings busy state
    // and errors. The direct call at the end draws the first state.
    connect(&controller, &state::SessionController::changed, this, &FirstSignInScreen::render);
    connect(m_tasks, &ScreenTasks::changed, this, &FirstSignInScreen::render);
    render();
}

bool FirstSignInScreen::isPasswordLength(const QString &password)
{
    // Both ends are included: 12 and 128 pass, 11 and 129 fail. A character outside the basic
    // plane takes two units, so six of them already pass. The change-password sheet relies on this
    // check too.
    return password.size() >= 12 && password.size() <= 128;
}

void FirstSignInScreen::render()
{
    const auto *first = m_controller.first();
    // Without a first sign-in in progress the content is hidden, and the return comes before
    // anything below uses the pointer.
    m_content->setVisible(first != nullptr);
    if (!first)
        return;
    const QString name = QString::fromStdString(first->person.display_name());
    m_welcome->setText(QStringLiteral("Welcome, ") +
                       (name.isEmpty() ? QString::fromStdString(first->person.username()) : name));
    // With both steps due m_total is 2: the password step has index 0, shown as step 1 of 2, and
    // enrolment then has 2 - 1 = 1, shown as step 2 of 2. With enrolment alone it is 1 - 1 = 0,
    // shown as step 1 of 1.
    const int index = first->mustChangePassword ? 0 : m_total - (first->needsEnrolment ? 1 : 0);
    m_step->setText(QStringLiteral("First sign-in: step %1 of %2").arg(index + 1).arg(m_total));

    m_passwordStep->setVisible(first->mustChangePassword);
    m_enrolStep->setVisible(!first->mustChangePassword);
    if (first->mustChangePassword) {
        const bool busy = m_tasks->busy();
        m_newField->setProps({.controller = m_new, .obscure = true, .enabled = !busy, .autofocus = true});
        m_againField->setProps({.controller = m_again,
                                .obscure = true,
                                .onSubmitted = [this](const QString &) { savePassword(); },
                                .enabled = !busy});
        m_passwordError->setProps({.text = m_tasks->error(), .tone = VeltrinTone::danger});
        m_passwordError->setVisible(!m_tasks->error().isEmpty());
        // While a save runs the handler is empty, so pressing Cancel does nothing until the answer
        // is in.
        m_cancel->setProps({.label = QStringLiteral("Cancel"),
                            .onPressed = busy ? std::function<void()>()
                                              : std::function<void()>([this] { m_controller.cancelFirst(); }),
                            .kind = VeltrinButtonKind::secondary});
        m_save->setProps({.label = QStringLiteral("Set password"),
                          .onPressed = [this] { savePassword(); },
                          .kind = VeltrinButtonKind::primary,
                          .busy = busy});
        // Leaving here also keeps enrolment from being requested while a password is still due,
        // since renderEnrolment() is what schedules it.
        return;
    }
    renderEnrolment();
}

// Relies on render() having checked first(). One of three bodies is shown, in this order of
// precedence: the panel when there is a URI, the error with a retry button, or the loading notice.
// The string in shows is the key of that body, so a render with an unchanged key leaves the
// widgets alone.
void FirstSignInScreen::renderEnrolment()
{
    const auto *first = m_controller.first();
    const auto &uri = first->otpauthUri;
    const QString &error = m_tasks->error();
    // Rebuilt only when what it shows changes, so the typed code survives.
    const QString shows =
        uri ? QStringLiteral("uri:") + *uri
            : (error.isEmpty() ? QStringLiteral("preparing") : QStringLiteral("error:") + error);
    if (shows != m_enrolBodyFor) {
        m_enrolBodyFor = shows;
        if (m_enrolBody) {
            m_enrolBody->hide(); // out of the layout at once: it goes with the next pass
            // The retry button sits in this body and its press can lead back here, so deletion is
            // left to the event loop until its handler has returned.
            m_enrolBody->deleteLater();
        }
        m_enrolBody = new QWidget;
        auto *body = columnLayout(m_enrolBody, 12);
        if (uri) {
            // The callback holds the controller and not the screen, as the call needs nothing from
            // the widget.
            auto &controller = m_controller;
            body->addWidget(new EnrolmentPanel(
                {.uri = *uri,
                 .onSubmit = [&controller](QString code) { return controller.completeFirstEnrolment(code); },
                 .submitLabel = QStringLiteral("Finish and sign in")}));
            body->addWidget(
                buttonRow({cancelButton(m_controller, VeltrinButtonKind::plain, true)}, Qt::AlignLeft));
        } else if (!error.isEmpty()) {
            body->addWidget(new VeltrinBanner({.text = error, .tone = VeltrinTone::danger}));
            auto *retry = new VeltrinButton({.label = QStringLiteral("Try again"),
                                             .onPressed = [this] { beginEnrolment(); },
                                             .kind = VeltrinButtonKind::secondary});
            retry->setObjectName(QStringLiteral("enrol-retry"));
            body->addWidget(buttonRow({retry}));
        } else {
            auto *preparing =
                new VeltrinEmpty({.message = QStringLiteral("Preparing your code…"), .loading = true});
            preparing->setFixedHeight(120);
            body->addWidget(preparing);
        }
        m_enrolStep->layout()->addWidget(m_enrolBody);
    }

    // m_beginScheduled covers the wait for the frame and m_begun the time after it, so repeated
    // renders ask once. m_begun is not reset, so after a failure the retry button is the way to
    // ask again.
    if (first->needsEnrolment && !uri && !m_begun && !m_beginScheduled) {
        m_beginScheduled = true;
        // Deferred so that the task is not started from inside render().
        m_tasks->afterFrame([this] {
            // Cleared first, so a start skipped because of a busy task can be scheduled again by
            // the next render.
            m_beginScheduled = false;
            // While the password step still winds up, the render after it asks again.
            if (!m_begun && !m_tasks->busy())
                beginEnrolment();
        });
    }
}

QCoro::Task<> FirstSignInScreen::savePassword()
{
    if (m_tasks->busy())
        co_return;
    const QString password = m_new->text();
    if (!isPasswordLength(password)) {
        m_tasks->setError(lengthMessage);
        co_return;
    }
    if (m_again->text() != password) {
        m_tasks->setError(differMessage);
        co_return;
    }
    auto &controller = m_controller;
    // The task captures the controller and a copy of the password, not the screen, which may be
    // gone when the answer comes; self tells that after the wait.
    QPointer<FirstSignInScreen> self(this);
    auto saved = m_tasks->run([&controller, password] { return controller.setFirstPassword(password); });
    // The fields were disabled while busy and lost the focus: a refused password is typed again.
    if (!co_await std::move(saved) && self && !m_tasks->error().isEmpty())
        m_newField->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> FirstSignInScreen::beginEnrolment()
{
    // Set before the task starts, so a render during the call does not schedule another one.
    m_begun = true;
    auto &controller = m_controller;
    auto begun = m_tasks->run([&controller] { return controller.beginFirstEnrolment(); });
    // The result is not used: the URI or the error reaches the user through render().
    co_await std::move(begun);
}

} // namespace quorvel::ui
