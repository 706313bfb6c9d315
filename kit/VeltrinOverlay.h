#pragma once

#include "kit/KitAccessible.h"
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>

#include <coroutine>
#include <memory>
#include <optional>

namespace quorvel {

class VeltrinOverlay;
class VeltrinNavigator;

// What the awaiting caller of an overlay gets once the layer closes.
struct OverlayCompletion {
    bool done = false;
    std::optional<QVariant> result{};
    std::coroutine_handle<> waiter{};

    void finish(std::optional<QVariant> value);
};

// co_await-able: resumes (from the event loop) once the layer has closed.
class OverlayAwaiter {
public:
    explicit OverlayAwaiter(std::shared_ptr<OverlayCompletion> completion)
        : m_completion(std::move(completion))
    {
    }
    bool await_ready() const noexcept { return m_completion->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_completion->waiter = waiter; }
    std::optional<QVariant> await_resume() { return m_completion->result; }

private:
    std::shared_ptr<OverlayCompletion> m_completion;
};

// Given to the builders of overlay content, so that their controls can close the layer.
class VeltrinOverlayHandle {
public:
    VeltrinOverlayHandle() = default;
    explicit VeltrinOverlayHandle(VeltrinOverlay *layer) : m_layer(layer) {}

    // Closes the layer; the caller that awaits it gets `result`.
    void close(std::optional<QVariant> result = std::nullopt) const;
    VeltrinOverlay *layer() const { return m_layer; }

private:
    QPointer<VeltrinOverlay> m_layer;
};

struct VeltrinShadow {
    QColor color{};
    qreal dy = 0;
    qreal blur = 0;
    qreal radius = 0; // corner radius of the panel casting it
};

struct VeltrinOverlayProps {
    QColor barrier{};
    // Barrier clicks and Escape close the layer.
    bool dismissible = true;
    bool animated = true;
    QString barrierLabel{};
    VeltrinShadow shadow{};
};

// One modal layer of the navigator: a barrier over the whole window and one panel.
// The layer keeps keyboard focus inside itself while it is open.
class VeltrinOverlay : public QWidget, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    QAccessibleInterface *createAccessible() override;
    using Props = VeltrinOverlayProps;
    using Placement = std::function<QRect(QSize area, QWidget *panel)>;
    // How long an animated layer takes to fade in or out.
    static constexpr int fadeMs = 120;

    VeltrinOverlay(Props props, Placement placement);
    ~VeltrinOverlay() override;

    // A layer with the dimming barrier and shadow of sheets and alerts; its panel is centred
    // and at most the window's height minus 80 high.
    static VeltrinOverlay *centred(bool dismissible, const QString &barrierLabel);

    // Shows the layer on top of `navigator`; the awaiter resumes once it has closed. The
    // layer belongs to the screen or layer that `context` is in, and closes with it.
    OverlayAwaiter openOn(VeltrinNavigator *navigator, const QWidget *context = nullptr);

    // The panel is the layer's one child that shows content; the layer owns it.
    void setPanel(QWidget *panel);
    QWidget *panel() const { return m_panel; }

    void close(std::optional<QVariant> result = std::nullopt);
    bool isClosing() const { return m_closing; }
    // Barrier clicks and Escape close it: a dismissible layer that is not held open.
    bool isDismissible() const { return m_props.dismissible && !m_held; }
    // While held (its change is on its way to the server), only closing with a result or
    // with its owner closes the layer, so the answer always reaches it.
    void holdOpen(bool held) { m_held = held; }
    bool isHeld() const { return m_held; }
    const QString &barrierLabel() const { return m_props.barrierLabel; }
    const std::shared_ptr<OverlayCompletion> &completion() const { return m_completion; }

    // Re-places the panel (its size may have changed).
    void relayout();

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class VeltrinNavigator;
    void shown();
    void setProgress(qreal progress);
    void fadeOut();
    void belongTo(QWidget *owner);
    bool fading() const { return m_animation.state() == QAbstractAnimation::Running; }
    void freezeBeneath(bool painted);
    QImage shownBeneath() const;
    QImage paintedBeneath() const;
    void thawBeneath();

    Props m_props;
    Placement m_placement;
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_previousFocus;
    QPointer<QWidget> m_owner;
    std::shared_ptr<OverlayCompletion> m_completion = std::make_shared<OverlayCompletion>();
    QVariantAnimation m_animation;
    // While the layer fades, a picture of what lies beneath it, drawn in place of the live
    // widgets there: otherwise each frame of the fade paints every one of them again.
    QImage m_beneath;
    qreal m_progress = 1;
    bool m_closing = false;
    bool m_held = false;
};

// The panel centred in the area, at most `margin` less than its height.
QRect centredPanel(QSize area, QWidget *panel, int verticalMargin);

} // namespace quorvel
