/*
 * Shows why the saved session could not be confirmed and offers two ways on. The buttons only call
 * the controller and change no screen themselves. What follows arrives through the controller's
 * changed signal, on which this widget redraws its text and Root picks the screen.
 */
#include "app/Offline.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinScaffold.h"
#include "state/SessionController.h"
#include "ui/common/Layout.h"

#include <QVBoxLayout>

namespace quorvel::app {

Offline::Offline(state::SessionController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_text = new VeltrinBanner({.tone = VeltrinTone::danger});
    m_text->setObjectName(QStringLiteral("offline-text"));
    layout->addWidget(m_text);
    layout->addSpacing(14);
    auto *signIn = new VeltrinButton({.label = QStringLiteral("Sign in again"),
                                      .onPressed = [&controller] { controller.discardSaved(); },
                                      .kind = VeltrinButtonKind::secondary});
    signIn->setObjectName(QStringLiteral("offline-signin"));
    auto *retry = new VeltrinButton({.label = QStringLiteral("Retry"),
                                     .onPressed = [&controller] { controller.restore(); },
                                     .kind = VeltrinButtonKind::primary});
    retry->setObjectName(QStringLiteral("offline-retry"));
    layout->addWidget(ui::buttonRow({signIn, retry}));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VeltrinScaffold({.bodyContent = ui::centred(column, 420)}));
    connect(&controller, &state::SessionController::changed, this, &Offline::render);
    render();
}

void Offline::render()
{
    // The message may already be gone when the signal comes, so a missing one becomes empty text.
    // The props are built from scratch here, so the danger tone has to be given again.
    m_text->setProps({.text = m_controller.offline().value_or(QString()), .tone = VeltrinTone::danger});
}

} // namespace quorvel::app
