#include "kit/VeltrinOverlay.h"

#include "kit/KitAccessibleBase.h"
#include "kit/KitPainting.h"
#include "kit/VeltrinApp.h"
#include "kit/VeltrinPalette.h"
#include "kit/VeltrinTheme.h"

#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QBackingStore>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace quorvel {

namespace {

// Fades the panel and scales it about its centre from 0.97 to 1.0 as progress goes 0 to 1.
class ScaleFadeEffect : public QGraphicsEffect {
public:
    explicit ScaleFadeEffect(QObject *parent) : QGraphicsEffect(parent) {}
    void setProgress(qreal progress)
    {
        m_progress = progress;
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        // Nothing of it shows yet: a layer's first frame, as it opens, need not draw it.
        if (m_progress <= 0)
            return;
        // The panel as it was when the fade began, for every frame of it; it is live again
        // once open (the effect is then taken off).
        if (m_picture.isNull())
            m_picture = sourcePixmap(Qt::LogicalCoordinates, &m_offset, QGraphicsEffect::NoPad);
        const QPoint offset = m_offset;
        const QPixmap &pixmap = m_picture;
        const QRectF area(offset, pixmap.deviceIndependentSize());
        const qreal scale = 0.97 + 0.03 * m_progress;
        painter->save();
        painter->setOpacity(m_progress);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->translate(area.center());
        painter->scale(scale, scale);
        painter->translate(-area.center());
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

    void sourceChanged(ChangeFlags) override { m_picture = QPixmap(); }

private:
    qreal m_progress = 0;
    QPixmap m_picture;
    QPoint m_offset;
};

// The pictures taken beneath fading layers: one window-sized buffer used again while no
// layer holds it, as a fresh one is mapped in page by page as it is first written (about
// 1.5 ms for a window).
QImage &spareBeneath(QSize size, QImage::Format format, qreal ratio)
{
    static QImage spare;
    if (spare.size() != size || spare.format() != format || !spare.isDetached())
        spare = QImage(size, format);
    spare.setDevicePixelRatio(ratio);
    return spare;
}

} // namespace

void OverlayCompletion::finish(std::optional<QVariant> value)
{
    if (done)
        return;
    done = true;
    result = std::move(value);
    if (!waiter)
        return;
    // Resume from the event loop, never from inside the code that closed the layer.
    auto handle = std::exchange(waiter, {});
    QMetaObject::invokeMethod(
        qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

void VeltrinOverlayHandle::close(std::optional<QVariant> result) const
{
    if (m_layer)
        m_layer->close(std::move(result));
}

VeltrinOverlay::VeltrinOverlay(Props props, Placement placement)
    : m_props(std::move(props)), m_placement(std::move(placement))
{
    setAccessibleName(m_props.barrierLabel);
    setFocusPolicy(Qt::StrongFocus);
    m_animation.setDuration(VeltrinOverlay::fadeMs);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setProgress(v.toReal()); });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_closing) {
            hide();
            deleteLater();
            return;
        }
        if (m_panel)
            m_panel->setGraphicsEffect(nullptr);
        thawBeneath();
    });
}

VeltrinOverlay *VeltrinOverlay::centred(bool dismissible, const QString &barrierLabel)
{
    return new VeltrinOverlay(
        {.barrier = VeltrinTheme::palette().barrier,
         .dismissible = dismissible,
         .animated = true,
         .barrierLabel = barrierLabel,
         .shadow = {.color = VeltrinTheme::palette().sheetShadow, .dy = 10, .blur = 30, .radius = 12}},
        [](QSize area, QWidget *panel) { return centredPanel(area, panel, 80); });
}

OverlayAwaiter VeltrinOverlay::openOn(VeltrinNavigator *navigator, const QWidget *context)
{
    auto completion = m_completion;
    belongTo(VeltrinNavigator::ownerOf(context));
    navigator->open(this);
    return OverlayAwaiter(std::move(completion));
}

void VeltrinOverlay::belongTo(QWidget *owner)
{
    if (!owner)
        return;
    m_owner = owner;
    if (auto *layer = qobject_cast<VeltrinOverlay *>(owner))
        connect(layer, &VeltrinOverlay::closed, this, [this] { close(); });
    else
        owner->installEventFilter(this); // its Hide
    connect(owner, &QObject::destroyed, this, [this] { close(); });
}

VeltrinOverlay::~VeltrinOverlay()
{
    // A layer torn down with its window still ends the wait of whoever opened it.
    m_completion->finish(std::nullopt);
}

void VeltrinOverlay::setPanel(QWidget *panel)
{
    m_panel = panel;
    panel->setParent(this);
    panel->installEventFilter(this);
    relayout();
}

void VeltrinOverlay::relayout()
{
    if (m_panel && m_placement)
        m_panel->setGeometry(m_placement(size(), m_panel));
    update();
}

void VeltrinOverlay::shown()
{
    relayout();
    if (m_panel && !m_panel->isAncestorOf(QApplication::focusWidget())) {
        if (m_panel->focusPolicy() != Qt::NoFocus || m_panel->focusProxy())
            m_panel->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    }
    if (m_props.animated && m_panel) {
        auto *effect = new ScaleFadeEffect(m_panel);
        m_panel->setGraphicsEffect(effect);
        freezeBeneath(false); // not painted yet: the window as shown is what lies beneath
        setProgress(0);
        m_animation.setStartValue(0.0);
        m_animation.setEndValue(1.0);
        m_animation.start();
    }
}

void VeltrinOverlay::setProgress(qreal progress)
{
    m_progress = progress;
    if (m_panel) {
        if (auto *effect = dynamic_cast<ScaleFadeEffect *>(m_panel->graphicsEffect()))
            effect->setProgress(progress);
    }
    update();
}

void VeltrinOverlay::close(std::optional<QVariant> result)
{
    if (m_closing)
        return;
    m_closing = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (auto *nav = qobject_cast<VeltrinNavigator *>(parentWidget()))
        nav->forget(this);
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    else if (isAncestorOf(QApplication::focusWidget()))
        QApplication::focusWidget()->clearFocus();
    m_completion->finish(std::move(result));
    emit closed();
    if (m_props.animated && m_panel && isVisible()) {
        // The fade starts on the next turn, once whoever waited for the layer has resumed:
        // what they start does not wait for the picture it fades over (a window painted
        // again), and what they change at once is in that picture.
        QMetaObject::invokeMethod(
            this, [this] { fadeOut(); }, Qt::QueuedConnection);
    } else {
        hide();
        deleteLater();
    }
}

void VeltrinOverlay::fadeOut()
{
    if (!m_panel || !isVisible()) {
        hide();
        deleteLater();
        return;
    }
    if (!m_panel->graphicsEffect())
        m_panel->setGraphicsEffect(new ScaleFadeEffect(m_panel));
    m_animation.stop();
    freezeBeneath(true);
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(0.0);
    m_animation.start();
}

// What the window last showed where the layer lies, read from its backing store: before the
// layer has been painted that is what lies beneath it. None when the store holds no image.
QImage VeltrinOverlay::shownBeneath() const
{
    QBackingStore *store = window()->backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return {};
    const auto *image = static_cast<const QImage *>(device);
    const qreal ratio = image->devicePixelRatio();
    const QRect area(mapTo(window(), QPoint(0, 0)) * ratio, size() * ratio);
    if (!image->rect().contains(area))
        return {};
    QImage &picture = spareBeneath(area.size(), image->format(), ratio);
    const qsizetype bytes = qsizetype(area.width()) * image->depth() / 8;
    const qsizetype from = qsizetype(area.x()) * image->depth() / 8;
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(picture.scanLine(y), image->constScanLine(area.y() + y) + from, size_t(bytes));
    return picture;
}

// The widgets beneath the layer painted again, as they are now.
QImage VeltrinOverlay::paintedBeneath() const
{
    QWidget *parent = parentWidget();
    const qreal ratio = devicePixelRatioF();
    // Opaque, as the window is.
    QImage &picture = spareBeneath(size() * ratio, QImage::Format_RGB32, ratio);
    QPainter p(&picture);
    const QRect area = geometry();
    parent->render(&p, -area.topLeft(), QRegion(area), QWidget::DrawWindowBackground);
    // Children are stacked in their order: those before this layer lie beneath it.
    const QList<QObject *> &siblings = parent->children();
    for (auto it = siblings.begin(); it != siblings.end() && *it != this; ++it) {
        auto *w = qobject_cast<QWidget *>(*it);
        if (w && !w->isWindow() && w->isVisible() && w->geometry().intersects(area))
            w->render(&p, w->pos() - area.topLeft(), QRegion(), QWidget::DrawChildren);
    }
    p.end(); // a picture still painted on would be copied as it is handed back
    return picture;
}

void VeltrinOverlay::freezeBeneath(bool painted)
{
    QWidget *parent = parentWidget();
    // A window not on screen draws no frames to save.
    const QWindow *shown = window()->windowHandle();
    if (!m_beneath.isNull() || !parent || !isVisible() || size().isEmpty() || !shown || !shown->isExposed())
        return;
    const QList<QObject *> &siblings = parent->children();
    // A layer beneath that fades too must be seen doing so: then the layer paints over the
    // live window, as it does once open.
    const bool movingBeneath =
        std::any_of(siblings.begin(), std::ranges::find(siblings, this), [](QObject *sibling) {
            auto *layer = qobject_cast<VeltrinOverlay *>(sibling);
            return layer && layer->isVisible() && layer->fading();
        });
    if (movingBeneath)
        return;
    m_beneath = painted ? QImage() : shownBeneath();
    if (m_beneath.isNull())
        m_beneath = paintedBeneath();
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VeltrinOverlay::thawBeneath()
{
    if (m_beneath.isNull())
        return;
    m_beneath = QImage();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // What changed beneath meanwhile was hidden by the picture.
    update();
}

void VeltrinOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_beneath.isNull())
        p.drawImage(0, 0, m_beneath);
    if (m_props.barrier.alpha() > 0)
        p.fillRect(rect(), veltrinFaded(m_props.barrier, m_progress));
    if (m_panel && m_props.shadow.color.alpha() > 0 && m_progress > 0) {
        p.setOpacity(m_progress);
        paintVeltrinShadow(p, m_panel->geometry(), m_props.shadow.radius, m_props.shadow.color,
                           m_props.shadow.dy, m_props.shadow.blur);
    }
}

void VeltrinOverlay::mousePressEvent(QMouseEvent *event)
{
    // A press that nothing in the panel took (a label, the padding, a disabled button, a
    // control that acts on release) comes up here too: only one outside the panel is on
    // the barrier.
    const bool onBarrier = !m_panel || !m_panel->geometry().contains(event->position().toPoint());
    if (onBarrier && isDismissible())
        close();
}

void VeltrinOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (isDismissible())
            close();
        return; // a layer that stays open still keeps Escape from the screen below
    }
    QWidget::keyPressEvent(event);
}

void VeltrinOverlay::resizeEvent(QResizeEvent *)
{
    thawBeneath(); // the picture no longer fits
    relayout();
}

bool VeltrinOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel && event->type() == QEvent::LayoutRequest)
        relayout();
    // A window minimised hides its screens spontaneously; they are still there. A screen
    // hidden before it was ever shown gets no Hide, only HideToParent.
    if (watched == m_owner &&
        ((event->type() == QEvent::Hide && !event->spontaneous()) || event->type() == QEvent::HideToParent))
        close();
    return false;
}

bool VeltrinOverlay::focusNextPrevChild(bool next)
{
    // Tab stays within the layer: the screen below is not reachable while it is open.
    QWidget *start = QApplication::focusWidget();
    if (!start || !isAncestorOf(start))
        start = this;
    QWidget *w = start;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        // A widget that hands its focus to a proxy is no stop of its own: the proxy is one.
        if (w != this && isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && !w->focusProxy() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w && w != start);
    return true;
}

QRect centredPanel(QSize area, QWidget *panel, int verticalMargin)
{
    const QSize hint = panel->sizeHint();
    const int w = std::min(hint.width(), area.width());
    const int h = std::min(hint.height(), std::max(0, area.height() - verticalMargin));
    return {(area.width() - w) / 2, (area.height() - h) / 2, w, h};
}

namespace {

// The barrier: named by its label (or, without one, by its panel); a press closes a dismissible layer.
KitActionAccessible *overlayAccessible(VeltrinOverlay *layer)
{
    return new KitActionAccessible(
        layer, QAccessible::Pane,
        [layer] {
            if (!layer->barrierLabel().isEmpty())
                return layer->barrierLabel();
            auto *panel = QAccessible::queryAccessibleInterface(layer->panel());
            return panel ? panel->text(QAccessible::Name) : QString();
        },
        {.run = [layer] { layer->close(); }, .available = [layer] { return layer->isDismissible(); }});
}

} // namespace

QAccessibleInterface *VeltrinOverlay::createAccessible()
{
    return overlayAccessible(this);
}

} // namespace quorvel
