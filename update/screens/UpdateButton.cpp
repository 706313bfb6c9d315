/*
 * Paints a button by hand on top of QAbstractButton, which supplies the text, the pressed state
 * and the clicked signal. Whether it is enabled follows from whether it has an action, so callers
 * switch it off by passing an empty function to setAction().
 */
#include "update/screens/UpdateButton.h"

#include <QKeyEvent>
#include <QPainter>

namespace quorvel::update {

UpdateButton::UpdateButton(const QString &label, const char *key, bool primary, QWidget *parent)
    : QAbstractButton(parent), m_primary(primary)
{
    setText(label);
    setObjectName(QString::fromLatin1(key));
    setFont(updateFont(13, 500));
    setFocusPolicy(Qt::StrongFocus);
    // Connected once; the action is looked up at click time, so setAction() can replace it on each
    // render without reconnecting.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    setAction({});
}

void UpdateButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    const bool enabled = bool(m_action);
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void UpdateButton::setColours(const UpdatePalette &palette)
{
    m_palette = palette;
    update();
}

QSize UpdateButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A label 60 wide and 16 high gives a button of 88 by 30.
    return {metrics.horizontalAdvance(text()) + 28, metrics.height() + 14};
}

void UpdateButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    // The inset leaves room for the focus ring, which is drawn further out.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setPen(QPen(m_primary ? m_palette.accent : m_palette.border, 1));
    painter.setBrush(m_primary ? m_palette.accent : m_palette.surface);
    painter.drawRoundedRect(box, 6, 6);
    if (isDown()) {
        // Translucent black darkens either fill, so the pressed state needs no colour of its own.
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawRoundedRect(box, 6, 6);
    }
    if (hasFocus()) {
        painter.setPen(QPen(m_palette.accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    }
    painter.setPen(m_primary ? QColor(Qt::white) : m_palette.text);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void UpdateButton::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter click at once, on the press; other keys, Space among them, go to the base
    // class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace quorvel::update
