/*
 * Builds an alert with one "OK" button and shows it on an overlay layer, while the calling
 * coroutine waits. showVeltrinDialog() finds the navigator, veltrinDialogLayer() puts a
 * VeltrinAlert on a new layer, and the caller resumes once that layer has closed. The button and
 * the Return key both run the same `onOk` callback, which here closes the layer through its
 * handle.
 */
#include "kit/VeltrinDialog.h"

#include "kit/KitAccessibleBase.h"
#include "kit/KitPainting.h"
#include "kit/VeltrinApp.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinOverlay.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Used for both the fixed width and the height calculation; the two must agree or the wrapped text
// would be measured for the wrong width.
constexpr int alertWidth = 260;

} // namespace

// `onOk` must not be empty, since it is called without a check.
VeltrinAlert::VeltrinAlert(const QString &title, const QString &message, std::function<void()> onOk,
                           QWidget *parent)
    : QWidget(parent), m_onOk(std::move(onOk)), m_title(title)
{
    // The title is the accessible name, so the message goes in as the description and both can be
    // read out.
    setAccessibleDescription(message);
    VeltrinTheme::follow(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 20, 16, 16);
    layout->setSpacing(0);
    auto *heading = new VeltrinLabel({.text = title,
                                      .style = {.role = VeltrinTextRole::body, .weight = QFont::Bold},
                                      .wrap = true,
                                      .align = Qt::AlignHCenter | Qt::AlignTop},
                                     this);
    heading->setObjectName(QStringLiteral("dialog-title"));
    layout->addWidget(heading);
    layout->addSpacing(6);
    auto *body = new VeltrinLabel({.text = message,
                                   .style = {.role = VeltrinTextRole::caption, .color = VeltrinColor::text},
                                   .wrap = true,
                                   .align = Qt::AlignHCenter | Qt::AlignTop},
                                  this);
    body->setObjectName(QStringLiteral("dialog-message"));
    layout->addWidget(body);
    layout->addSpacing(16);
    auto *ok = new VeltrinButton({.label = QStringLiteral("OK"),
                                  .onPressed = [this] { m_onOk(); },
                                  .kind = VeltrinButtonKind::primary},
                                 this);
    ok->setObjectName(QStringLiteral("dialog-ok"));
    ok->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(ok);
    // The alert's focus is on its one action, which shows the focus ring and is read with it.
    setFocusProxy(ok);
    setFixedWidth(alertWidth);
}

// The labels wrap, so the height depends on the width. The side margins leave 260 - 32 = 228 for
// the text.
QSize VeltrinAlert::sizeHint() const
{
    return {alertWidth, layout()->heightForWidth(alertWidth)};
}

void VeltrinAlert::paintEvent(QPaintEvent *)
{
    const auto &pal = VeltrinTheme::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintVeltrinBox(p, rect(), 12, pal.bar, pal.separator);
}

void VeltrinAlert::keyPressEvent(QKeyEvent *event)
{
    // "OK" is the default action: Return takes it wherever the focus is in the alert.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_onOk();
        return;
    }
    // Other keys, Escape among them, are left to the parent widgets.
    QWidget::keyPressEvent(event);
}

// The layer is made before the alert because the "OK" action needs a handle to it.
VeltrinOverlay *veltrinDialogLayer(const QString &message, const QString &title)
{
    auto *layer = VeltrinOverlay::centred(false, {});
    layer->setObjectName(QStringLiteral("veltrin-dialog-layer"));
    const VeltrinOverlayHandle handle(layer);
    layer->setPanel(new VeltrinAlert(title, message, [handle] { handle.close(); }));
    return layer;
}

// Takes the strings by value, so the coroutine keeps its own copies while suspended. Without a
// navigator for `context` it finishes at once and shows nothing.
QCoro::Task<> showVeltrinDialog(QWidget *context, QString message, QString title)
{
    auto *navigator = VeltrinNavigator::of(context);
    if (!navigator)
        co_return;
    auto *layer = veltrinDialogLayer(message, title);
    // Named: GCC 12 destroys a temporary awaiter twice when QCoro passes it on by reference.
    auto closed = layer->openOn(navigator, context);
    co_await closed;
}

QAccessibleInterface *VeltrinAlert::createAccessible()
{
    return new KitWidgetAccessible(this, QAccessible::AlertMessage, [this] { return title(); });
}

} // namespace quorvel
