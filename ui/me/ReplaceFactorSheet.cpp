/*
 * Leads the signed-in user through replacing the second factor in three steps: the current code,
 * the new enrolment, and the result. The widget is a frame around an inner VeltrinSheet, which
 * showStep() replaces when the step changes. begin() sends the current code and stores the URI it
 * gets back, confirm() sends the first new code and sets m_done, and each then calls render(). The
 * step is worked out from m_uri and m_done, so changing those and rendering is all it takes to
 * move on.
 */
#include "ui/me/ReplaceFactorSheet.h"

#include "api/AccessApi.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinTextField.h"
#include "state/SessionController.h"
#include "state/Workspace.h"
#include "ui/common/EnrolmentPanel.h"
#include "ui/common/Layout.h"
#include "ui/common/ScreenTasks.h"

#include <QVBoxLayout>

namespace quorvel::ui {

// m_current is a child of this widget and not of the inner sheet, so it survives when showStep()
// swaps that sheet. Changes in m_tasks reach the screen through render(). The layout has to exist
// before the first render(), which adds the sheet to it.
ReplaceFactorSheet::ReplaceFactorSheet(state::SessionController &controller, VeltrinOverlayHandle handle,
                                       QWidget *parent)
    : QWidget(parent), m_controller(controller), m_handle(std::move(handle)),
      m_current(new VeltrinTextController({}, this)), m_tasks(new ScreenTasks(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(m_tasks, &ScreenTasks::changed, this, &ReplaceFactorSheet::render);
    render();
}

// The inner sheet decides the size; the fallback serves calls made before it exists.
QSize ReplaceFactorSheet::sizeHint() const
{
    return m_sheet ? m_sheet->sizeHint() : QWidget::sizeHint();
}

// Checked from the last step backwards: m_uri stays set after the new code is confirmed, so
// testing it first would hold the sheet at the enrolment step.
ReplaceFactorSheet::Step ReplaceFactorSheet::step() const
{
    return m_done ? Step::done : m_uri ? Step::enrol : Step::current;
}

void ReplaceFactorSheet::render()
{
    // m_shown is empty on the first call and so differs from every step, which builds the first
    // sheet. Within a step nothing is rebuilt, so the code field keeps its text and focus while
    // the banner and button change.
    if (m_shown != step())
        showStep();
    if (m_errorBanner) {
        m_errorBanner->setProps({.text = m_tasks->error(), .tone = VeltrinTone::danger});
        m_errorBanner->setVisible(!m_tasks->error().isEmpty());
    }
    if (m_begin)
        m_begin->setProps({.label = QStringLiteral("Continue"),
                           .onPressed = [this] { begin(); },
                           .kind = VeltrinButtonKind::primary,
                           .busy = m_tasks->busy()});
    // A new step or a banner that appears changes the height needed, so the layer is laid out
    // again.
    if (auto *layer = m_handle.layer())
        layer->relayout();
}

void ReplaceFactorSheet::showStep()
{
    m_shown = step();
    // Both point into the sheet about to be deleted, and only the first step sets them again;
    // render() skips them when null.
    m_errorBanner = nullptr;
    m_begin = nullptr;
    QWidget *content = nullptr;
    switch (*m_shown) {
    case Step::current: {
        content = new QWidget;
        auto *column = columnLayout(content, 10);
        auto *field = new VeltrinTextField({.controller = m_current,
                                            .placeholder = QStringLiteral("123456"),
                                            .onSubmitted = [this](const QString &) { begin(); },
                                            .autofocus = true});
        field->setObjectName(QStringLiteral("factor-current"));
        column->addWidget(
            new VeltrinFormRow({.label = QStringLiteral("Current code"), .field = field, .labelWidth = 100}));
        m_errorBanner = new VeltrinBanner({.tone = VeltrinTone::danger});
        m_errorBanner->setObjectName(QStringLiteral("factor-error"));
        column->addWidget(m_errorBanner);
        m_begin = new VeltrinButton;
        m_begin->setObjectName(QStringLiteral("factor-begin"));
        column->addWidget(buttonRow({m_begin}));
        break;
    }
    case Step::enrol:
        content = new EnrolmentPanel({.uri = *m_uri,
                                      .onSubmit = [this](QString code) { return confirm(std::move(code)); },
                                      .submitLabel = QStringLiteral("Confirm new code")});
        break;
    case Step::done:
        content = new VeltrinBanner(
            {.text = QStringLiteral("Your second factor is replaced."), .tone = VeltrinTone::success});
        content->setObjectName(QStringLiteral("factor-replaced"));
        content->setAccessibleName(QStringLiteral("Your second factor is replaced."));
        break;
    }

    // The close handlers hold their own copy of the handle and so do not depend on this widget.
    auto handle = m_handle;
    auto *close = new VeltrinButton(m_done ? VeltrinButtonProps{.label = QStringLiteral("Done"),
                                                                .onPressed = [handle] { handle.close(); },
                                                                .kind = VeltrinButtonKind::primary}
                                           : VeltrinButtonProps{.label = QStringLiteral("Cancel"),
                                                                .onPressed = [handle] { handle.close(); },
                                                                .kind = VeltrinButtonKind::secondary});
    close->setObjectName(m_done ? QStringLiteral("factor-done") : QStringLiteral("factor-cancel"));
    // Deletion is deferred because this can run inside confirm(), which was started by the panel
    // in this very sheet and has yet to return to it.
    if (m_sheet) {
        m_sheet->hide(); // out of the layout at once: it goes with the next pass
        m_sheet->deleteLater();
    }
    m_sheet =
        new VeltrinSheet({.title = QStringLiteral("Replace second factor"),
                          .subtitle = QStringLiteral(
                              "For a new phone. Until you confirm the new code, the old one keeps working."),
                          .content = content,
                          .actions = {close},
                          .width = 480});
    layout()->addWidget(m_sheet);
}

QCoro::Task<> ReplaceFactorSheet::begin()
{
    // Return in the field calls this without the button, so the busy check is needed here too.
    // Once m_uri is set, a second enrolment is not started.
    if (m_tasks->busy() || m_uri)
        co_return;
    const QString code = m_current->text().trimmed();
    if (!EnrolmentPanel::isCode(code)) {
        m_tasks->setError(codeMessage);
        co_return;
    }
    auto *workspace = m_controller.workspace();
    if (!workspace)
        co_return;
    // The result leaves the task through a shared string, so the lambda does not need to capture
    // `this`.
    auto uri = std::make_shared<QString>();
    auto begun = m_tasks->run([api = workspace->api(), code, uri]() -> QCoro::Task<> {
        auto call = api->beginEnrolment(code);
        const auto enrolment = co_await std::move(call);
        *uri = QString::fromStdString(enrolment.otpauth_uri());
    });
    // On false m_uri stays empty, so the first step remains and the user can try again.
    if (!co_await std::move(begun))
        co_return;
    m_uri = *uri;
    render();
}

// A failed call is not caught here: the exception goes to whoever awaits the task given to the
// panel's onSubmit, and m_done stays false, so the enrolment step stays.
QCoro::Task<> ReplaceFactorSheet::confirm(QString code)
{
    auto *workspace = m_controller.workspace();
    if (!workspace)
        co_return;
    QPointer<ReplaceFactorSheet> self(this);
    const auto api = workspace->api();
    auto completed = api->completeEnrolment(std::move(code));
    co_await std::move(completed);
    if (!self)
        co_return;
    m_done = true;
    render();
}

// The sheet keeps a reference to the controller, which therefore has to outlive it. The workspace
// is tested again in begin() and confirm(), as it may be gone by then.
QCoro::Task<> replaceFactor(QWidget *context, state::SessionController &controller)
{
    if (!controller.workspace())
        co_return;
    auto shown = showVeltrinSheet(
        context,
        [controller = &controller](VeltrinOverlayHandle handle) -> QWidget * {
            return new ReplaceFactorSheet(*controller, handle);
        },
        false);
    co_await std::move(shown);
}

} // namespace quorvel::ui
