/*
 * Shows a sheet that starts as a password form and is swapped for a confirmation once the change
 * succeeds. save checks the input, runs the API call through ScreenTasks and then calls showDone;
 * whenever ScreenTasks reports a change, render refreshes the error banner and the button. m_save
 * also marks the state: it is set while the form is up and null afterwards, and both render and
 * save return early without it.
 */
#include "ui/ChangePasswordSheet.h"

#include "api/AccessApi.h"
#include "api/ApiError.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinTextField.h"
#include "state/SessionController.h"
#include "state/Workspace.h"
#include "ui/FirstSignInScreen.h"
#include "ui/common/Layout.h"
#include "ui/common/ScreenTasks.h"

#include <QVBoxLayout>

namespace quorvel::ui {

namespace {

VeltrinTextField *passwordField(const char *id, VeltrinTextController *text,
                                std::function<void(const QString &)> onSubmitted = {}, bool autofocus = false)
{
    auto *field = new VeltrinTextField(
        {.controller = text, .obscure = true, .onSubmitted = std::move(onSubmitted), .autofocus = autofocus});
    field->setObjectName(QString::fromLatin1(id));
    return field;
}

// Takes its arguments by value so that the coroutine's own frame keeps the API object and both
// texts alive until the call ends, whatever becomes of the caller's lambda.
QCoro::Task<> changePassword(std::shared_ptr<api::AccessApi> api, QString current, QString next)
{
    auto changePasswordCall = api->changePassword(std::move(current), std::move(next));
    co_await std::move(changePasswordCall);
}

} // namespace

ChangePasswordSheet::ChangePasswordSheet(state::SessionController &controller, VeltrinOverlayHandle handle,
                                         QWidget *parent)
    : QWidget(parent), m_controller(controller), m_handle(std::move(handle)), m_tasks(new ScreenTasks(this))
{
    // The text controllers belong to this widget rather than to the form, and must exist before
    // showForm hands them to the fields.
    m_current = new VeltrinTextController({}, this);
    m_new = new VeltrinTextController({}, this);
    m_again = new VeltrinTextController({}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    showForm();
    connect(m_tasks, &ScreenTasks::changed, this, &ChangePasswordSheet::render);
}

// Follows whichever sheet is showing, so the size changes when the form gives way to the
// confirmation.
QSize ChangePasswordSheet::sizeHint() const
{
    return m_sheet ? m_sheet->sizeHint() : QWidget::sizeHint();
}

void ChangePasswordSheet::replaceSheet(VeltrinSheet *sheet)
{
    if (m_sheet) {
        m_sheet->hide(); // out of the layout at once: it goes with the next pass
        m_sheet->deleteLater();
    }
    // The new sheet is recorded before the relayout, because sizeHint asks m_sheet.
    m_sheet = sheet;
    layout()->addWidget(sheet);
    if (auto *layer = m_handle.layer())
        layer->relayout();
}

void ChangePasswordSheet::showForm()
{
    auto *body = new QWidget;
    auto *column = columnLayout(body, 10);
    auto row = [](const QString &label, QWidget *field) {
        return new VeltrinFormRow({.label = label, .field = field, .labelWidth = 100});
    };
    column->addWidget(row(QStringLiteral("Current"), passwordField("password-old", m_current, {}, true)));
    column->addWidget(row(QStringLiteral("New"), passwordField("password-new", m_new)));
    column->addWidget(row(QStringLiteral("New again"),
                          passwordField("password-again", m_again, [this](const QString &) { save(); })));
    m_error = new VeltrinBanner({.tone = VeltrinTone::danger});
    column->addWidget(m_error);

    // The button's callback holds its own copy of the handle and so does not depend on this
    // widget.
    auto handle = m_handle;
    auto *cancel = new VeltrinButton({.label = QStringLiteral("Cancel"),
                                      .onPressed = [handle] { handle.close(); },
                                      .kind = VeltrinButtonKind::secondary});
    // Created without properties; the render call at the end fills in label, callback and busy
    // state, so they are set in one place.
    m_save = new VeltrinButton;
    m_save->setObjectName(QStringLiteral("password-save"));
    replaceSheet(new VeltrinSheet({.title = QStringLiteral("Change password"),
                                   .subtitle = FirstSignInScreen::passwordRule,
                                   .content = body,
                                   .actions = {cancel, m_save},
                                   .width = 480}));
    render();
}

void ChangePasswordSheet::render()
{
    // The confirmation has neither banner nor button to update, yet ScreenTasks can still report a
    // change while it is up.
    if (!m_save)
        return;
    m_error->setProps({.text = m_tasks->error(), .tone = VeltrinTone::danger});
    m_error->setVisible(!m_tasks->error().isEmpty());
    m_save->setProps({.label = QStringLiteral("Change password"),
                      .onPressed = [this] { save(); },
                      .kind = VeltrinButtonKind::primary,
                      .busy = m_tasks->busy()});
    if (auto *layer = m_handle.layer())
        layer->relayout();
}

void ChangePasswordSheet::showDone()
{
    auto handle = m_handle;
    auto *done = new VeltrinButton({.label = QStringLiteral("Done"),
                                    .onPressed = [handle] { handle.close(); },
                                    .kind = VeltrinButtonKind::primary});
    done->setObjectName(QStringLiteral("password-done"));
    // Cleared before the swap: the old sheet is deleted later together with these two widgets, and
    // render must not reach them through stale pointers.
    m_error = nullptr;
    m_save = nullptr;
    replaceSheet(new VeltrinSheet(
        {.title = QStringLiteral("Change password"),
         .subtitle = FirstSignInScreen::passwordRule,
         .content =
             new VeltrinBanner({.text = QStringLiteral("Password changed. Your other sessions were ended."),
                                .tone = VeltrinTone::success}),
         .actions = {done},
         .width = 480}));
}

QCoro::Task<> ChangePasswordSheet::save()
{
    // The button is not the only way in: Enter in the last field also calls save, so a second
    // submission during a running call is stopped here.
    if (m_tasks->busy() || !m_save)
        co_return;
    const QString next = m_new->text();
    // Length is judged before equality, so a new password of the wrong length gets the length
    // message even if the repeat differs as well.
    if (!FirstSignInScreen::isPasswordLength(next)) {
        m_tasks->setError(FirstSignInScreen::lengthMessage);
        co_return;
    }
    if (m_again->text() != next) {
        m_tasks->setError(differMessage);
        co_return;
    }
    auto *workspace = m_controller.workspace();
    if (!workspace)
        co_return;
    // The texts are captured now, so typing during the call does not alter what is sent.
    auto changed = m_tasks->run([api = workspace->api(), current = m_current->text(), next] {
        return changePassword(api, current, next);
    });
    // On a false result the form stays, with the typed texts still in their controllers for
    // another try.
    if (co_await std::move(changed))
        showDone();
}

QCoro::Task<> showChangePassword(QWidget *context, state::SessionController &controller)
{
    // The sheet keeps a reference to the controller, so the caller must keep it alive for as long
    // as the sheet exists.
    auto shown =
        showVeltrinSheet(context, [controller = &controller](VeltrinOverlayHandle handle) -> QWidget * {
            return new ChangePasswordSheet(*controller, handle);
        });
    co_await std::move(shown);
}

} // namespace quorvel::ui
