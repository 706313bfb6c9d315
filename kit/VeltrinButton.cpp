/*
 * Draws a push button and turns mouse, key and accessibility presses into a call of `onPressed`.
 * setProps() is the way state comes in: it stores the props, and applyState() then derives enabled
 * state, focus, cursor and spinner from isActive(). sizeHint() and paintEvent() both measure with
 * contentSize(), so a change to the gaps or the icon size must be made in measuring and painting
 * alike. Each input path checks isActive() and then ends in press(). The hover and pressed flags
 * choose the tint, and the pressed flag also decides whether a release counts.
 */
#include "kit/VeltrinButton.h"

#include "kit/KitAccessibleBase.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinTheme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace quorvel {

namespace {

constexpr qreal spinnerRadius = 6;
constexpr int iconSize = 14;

struct Colors {
    QColor fill;
    QColor foreground;
    std::optional<QColor> border;
};

// No border means that paintEvent() draws no outline unless the button has the focus. The return
// after the switch serves values outside the enum and gives invalid colours.
Colors colorsOf(VeltrinButtonKind kind, const VeltrinPalette &pal)
{
    switch (kind) {
    case VeltrinButtonKind::primary:
        return {pal.accent, pal.onAccent, std::nullopt};
    case VeltrinButtonKind::secondary:
        return {pal.control, pal.text, pal.separator};
    case VeltrinButtonKind::destructive:
        return {pal.control, pal.danger, pal.separator};
    case VeltrinButtonKind::plain:
        return {Qt::transparent, pal.accent, std::nullopt};
    }
    return {};
}

} // namespace

// setProps() comes last because it reaches m_ticker through applyState().
VeltrinButton::VeltrinButton(Props props, QWidget *parent) : QWidget(parent), m_ticker(this)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    VeltrinTheme::follow(this);
    setProps(std::move(props));
}

void VeltrinButton::setProps(Props props)
{
    m_props = std::move(props);
    applyState();
    updateGeometry();
    update();
}

void VeltrinButton::applyState()
{
    const bool active = isActive();
    setEnabled(active);
    setFocusPolicy(active ? Qt::TabFocus : Qt::NoFocus);
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A press under way is dropped here. Otherwise a button that turned busy and active again
    // while the mouse was held would fire on the release.
    if (!active) {
        m_pressed = false;
        if (hasFocus())
            clearFocus();
    }
    // Follows `busy` alone, so a busy button with no action still animates its spinner.
    m_ticker.setRunning(m_props.busy);
}

// Adds up spinner or icon, gap and label; the spinner takes the icon's place while busy. With a
// label 40 wide, an icon button needs 14 + 5 + 40 = 59 and a busy one 12 + 6 + 40 = 58. The result
// is rounded up so that a fractional text width still fits.
QSize VeltrinButton::contentSize() const
{
    const auto style = VeltrinText::body();
    const bool hasLabel = !m_props.label.isEmpty();
    qreal w = 0;
    qreal h = 0;
    if (m_props.busy) {
        w += spinnerRadius * 2 + 6;
        h = spinnerRadius * 2;
    } else if (m_props.icon) {
        w += iconSize + (hasLabel ? 5 : 0);
        h = iconSize;
    }
    if (hasLabel) {
        w += QFontMetricsF(style.font).horizontalAdvance(m_props.label);
        h = std::max<qreal>(h, VeltrinLabel::lineHeight(style));
    }
    return {int(std::ceil(w)), int(std::ceil(h))};
}

// The padding counts on both sides: content 59 wide gives 59 + 24 = 83, or 59 + 16 = 75 when
// compact.
QSize VeltrinButton::sizeHint() const
{
    const QSize padding = m_props.compact ? QSize(8, 3) : QSize(12, 5);
    QSize content = contentSize();
    // With nothing inside, keep the height of a labelled button.
    content.setHeight(std::max(content.height(), VeltrinLabel::lineHeight(VeltrinText::body())));
    return content + padding * 2;
}

void VeltrinButton::paintEvent(QPaintEvent *)
{
    const auto &pal = VeltrinTheme::palette();
    const auto colors = colorsOf(m_props.kind, pal);
    const bool active = isActive();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // The half-pixel inset centres the 1-wide outline on whole pixels, so it stays sharp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    p.fillPath(shape, colors.fill);
    // The tint goes over the base fill and under the outline and content. Pressed wins over
    // hovered when both are set.
    if (active && (m_pressed || m_hovered)) {
        QColor overlay;
        if (m_props.kind == VeltrinButtonKind::primary)
            overlay = m_pressed ? pal.accentPressed : pal.accentHover;
        else
            overlay = m_pressed ? pal.pressed : pal.hover;
        p.fillPath(shape, overlay);
    }
    // The focus ring replaces the outline. An inset of 1 keeps its 2-wide pen within the widget.
    if (hasFocus()) {
        p.setPen(QPen(pal.accent, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    } else if (colors.border) {
        p.setPen(QPen(*colors.border, 1));
        p.drawPath(shape);
    }

    // Set after the background is done, so just the spinner, icon and label fade. A busy button is
    // inactive too and fades the same way.
    if (!active)
        p.setOpacity(0.4);
    // Centres the content as one block. In a button 83 wide with content 59, x starts at 12, and
    // after the icon and its gap the label starts at 31.
    const QSize content = contentSize();
    qreal x = (width() - content.width()) / 2.0;
    const qreal cy = height() / 2.0;
    if (m_props.busy) {
        paintVeltrinActivity(p, QPointF(x + spinnerRadius, cy), spinnerRadius, colors.foreground);
        x += spinnerRadius * 2 + 6;
    } else if (m_props.icon) {
        paintVeltrinGlyph(p, QRectF(x, cy - iconSize / 2.0, iconSize, iconSize), *m_props.icon,
                          colors.foreground);
        x += iconSize + (m_props.label.isEmpty() ? 0 : 5);
    }
    if (!m_props.label.isEmpty()) {
        VeltrinLabel::paintElided(p, QRectF(x, 0, width() - x, height()), m_props.label,
                                  VeltrinText::body(colors.foreground), Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void VeltrinButton::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void VeltrinButton::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void VeltrinButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isActive())
        return;
    m_pressed = true;
    update();
}

// Fires on a release inside the button after a press that began on it; dragging out before letting
// go cancels. The flag is cleared before press(), because the action may destroy the button.
void VeltrinButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    update();
    if (isActive() && rect().contains(event->position().toPoint()))
        press();
}

void VeltrinButton::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Keys act on the way down, without the pressed look. Other keys go to the base class, which
    // lets them travel on to the parent.
    if (isActive() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        press();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VeltrinButton::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void VeltrinButton::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void VeltrinButton::click()
{
    if (isActive())
        press();
}

// Callers check isActive() first: calling an empty std::function would throw.
void VeltrinButton::press()
{
    // The action may close the sheet that holds this button: keep our own copy.
    auto action = m_props.onPressed;
    // Becomes null if the action deletes the button, so the repaint below never touches a dead
    // object.
    QPointer<VeltrinButton> self(this);
    action();
    if (self)
        update();
}

namespace {

// Words for a button that shows only an icon.
QString glyphWords(VeltrinGlyph glyph)
{
    // Glyphs without a word here, such as the chevrons, give an empty name, so a button showing
    // just one of those needs a label to be announced.
    switch (glyph) {
    case VeltrinGlyph::magnifier:
        return QStringLiteral("Search");
    case VeltrinGlyph::clear:
        return QStringLiteral("Clear");
    case VeltrinGlyph::refresh:
        return QStringLiteral("Refresh");
    case VeltrinGlyph::plus:
        return QStringLiteral("Add");
    case VeltrinGlyph::sidebar:
        return QStringLiteral("Sidebar");
    case VeltrinGlyph::exportFile:
        return QStringLiteral("Export");
    case VeltrinGlyph::copy:
        return QStringLiteral("Copy");
    case VeltrinGlyph::signOut:
        return QStringLiteral("Sign out");
    case VeltrinGlyph::trash:
        return QStringLiteral("Delete");
    case VeltrinGlyph::link:
        return QStringLiteral("Link");
    case VeltrinGlyph::key:
        return QStringLiteral("Key");
    case VeltrinGlyph::lock:
        return QStringLiteral("Lock");
    case VeltrinGlyph::info:
        return QStringLiteral("Information");
    case VeltrinGlyph::warning:
        return QStringLiteral("Warning");
    default:
        return {};
    }
}

// Presents the button to assistive tools. Name, availability and state are read from the props at
// each query, so setProps() has nothing to copy here. A label wins over the icon's word, and a
// press from a screen reader goes through click() with its isActive() check.
class ButtonAccessible : public KitActionAccessible {
public:
    explicit ButtonAccessible(VeltrinButton *button)
        : KitActionAccessible(
              button, QAccessible::Button,
              [button] {
                  const auto &props = button->props();
                  if (!props.label.isEmpty() || !props.icon)
                      return props.label;
                  return glyphWords(*props.icon);
              },
              {.run = [button] { button->click(); }, .available = [button] { return button->isActive(); }}),
          m_button(button)
    {
    }

    QAccessible::State state() const override
    {
        auto s = QAccessibleWidget::state();
        s.busy = m_button->props().busy;
        s.disabled = !m_button->isActive();
        // An unset `expanded` leaves these flags alone, so ordinary buttons are not read as
        // expandable. When it is set, exactly one of expanded and collapsed is true.
        if (const auto expanded = m_button->props().expanded) {
            s.expandable = true;
            s.expanded = *expanded;
            s.collapsed = !*expanded;
        }
        return s;
    }

private:
    VeltrinButton *m_button;
};

} // namespace

QAccessibleInterface *VeltrinButton::createAccessible()
{
    return new ButtonAccessible(this);
}

} // namespace quorvel
