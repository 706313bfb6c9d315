/*
 * Presents a new second factor for pairing and takes the first code back. The constructor builds
 * the widgets once; render() fills the field, banner and button from the state of m_tasks and runs
 * again whenever that signals a change. Enter in the field and a press of the button both lead to
 * submit(), which checks the code's form before handing it to onSubmit through m_tasks. Errors of
 * form and refusals share one banner, because both are read from m_tasks.
 */
#include "ui/common/EnrolmentPanel.h"

#include "api/ApiError.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinTextField.h"
#include "ui/common/Layout.h"
#include "ui/common/Notes.h"
#include "ui/common/Otpauth.h"
#include "ui/common/QrCodeView.h"
#include "ui/common/ScreenTasks.h"
#include "ui/common/SecretBox.h"

#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace quorvel::ui {

EnrolmentPanel::EnrolmentPanel(Props props, QWidget *parent)
    : QWidget(parent), m_props(std::move(props)), m_tasks(new ScreenTasks(this))
{
    auto *column = columnLayout(this, 12);
    column->addWidget(new VeltrinLabel(
        {.text =
             QStringLiteral("Scan this code with an authenticator app (any app that makes six-digit codes), "
                            "or type the secret in by hand."),
         .wrap = true}));
    auto *qr = new QrCodeView(m_props.uri);
    qr->setFixedSize(QrCodeView::defaultSize, QrCodeView::defaultSize);
    qr->setAccessibleName(QStringLiteral("QR code to scan with your authenticator app"));
    column->addWidget(qr, 0, Qt::AlignHCenter);
    // When no secret can be read from the URI the manual entry is left out, and the QR code stands
    // alone.
    const QString secret = secretOf(m_props.uri);
    if (!secret.isEmpty())
        column->addWidget(
            new SecretBox(QStringLiteral("Secret for manual entry"), secret, QStringLiteral("enrol-secret")));
    column->addWidget(new ShownOnce(
        QStringLiteral("Shown once. This code and the secret are not kept anywhere you can read them again. "
                       "Add them to your authenticator now; if you lose them, an administrator has to reset "
                       "your second factor.")));

    m_code = new VeltrinTextController({}, this);
    m_field = new VeltrinTextField;
    m_field->setObjectName(QStringLiteral("enrol-code"));
    column->addWidget(
        new VeltrinFormRow({.label = QStringLiteral("Code"),
                            .field = m_field,
                            .help = QStringLiteral("The six digits your authenticator shows for Veltrin."),
                            .labelWidth = 60}));
    m_error = new VeltrinBanner({.tone = VeltrinTone::danger});
    column->addWidget(m_error);
    m_submit = new VeltrinButton;
    m_submit->setObjectName(QStringLiteral("enrol-submit"));
    column->addWidget(buttonRow({m_submit}));
    connect(m_tasks, &ScreenTasks::changed, this, &EnrolmentPanel::render);
    // The field and the button were created without handlers or label; this first call supplies
    // them, so it must follow the creation of every widget it touches.
    render();
}

bool EnrolmentPanel::isCode(const QString &trimmed)
{
    // Callers trim first, since `$` also matches just before a final newline. "012345" passes;
    // "12345" and "123 456" do not.
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    return sixDigits.match(trimmed).hasMatch();
}

void EnrolmentPanel::render()
{
    m_field->setProps({.controller = m_code,
                       .placeholder = QStringLiteral("123456"),
                       .onSubmitted = [this](const QString &) { submit(); },
                       .enabled = !m_tasks->busy(),
                       .autofocus = true});
    m_error->setProps({.text = m_tasks->error(), .tone = VeltrinTone::danger});
    m_error->setVisible(!m_tasks->error().isEmpty());
    m_submit->setProps({.label = m_props.submitLabel,
                        .onPressed = [this] { submit(); },
                        .kind = VeltrinButtonKind::primary,
                        .busy = m_tasks->busy()});
}

QCoro::Task<> EnrolmentPanel::submit()
{
    // Enter and the button share this path, so a second attempt while a code is being checked is
    // dropped here.
    if (m_tasks->busy())
        co_return;
    const QString code = m_code->text().trimmed();
    if (!isCode(code)) {
        m_tasks->setError(codeRuleMessage);
        co_return;
    }
    // The panel may be deleted during the wait. The task therefore carries its own copies of the
    // callback and the code, and self is tested after the wait, before m_field is touched.
    QPointer<EnrolmentPanel> self(this);
    auto submitted = m_tasks->run([submit = m_props.onSubmit, code] { return submit(code); });
    // The field was disabled while busy and lost the focus: a refused code is typed again.
    if (!co_await std::move(submitted) && self)
        m_field->setFocus(Qt::OtherFocusReason);
}

} // namespace quorvel::ui
