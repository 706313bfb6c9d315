/*
 * Encodes a text as a QR symbol and paints it in black on white. setData keeps the result of the
 * encoding, and paintEvent draws either that symbol or a message in its place.
 */
#include "ui/common/QrCodeView.h"

#include "kit/KitAccessible.h"

#include <QPainter>

namespace quorvel::ui {

QrCodeView::QrCodeView(const QString &data, QWidget *parent) : QWidget(parent)
{
    setFixedSize(defaultSize, defaultSize);
    setVeltrinAccessibleRole(this, QAccessible::Graphic);
    setData(data);
}

void QrCodeView::setData(const QString &data)
{
    auto symbol = QrSymbol::encode(data);
    // Has to come before the early return: on a new view whose text cannot be encoded, the old and
    // new symbols are both empty and compare equal, yet the description must still be set.
    setObjectName(symbol ? QStringLiteral("qr-code") : QString());
    // Its owner names the picture for screen readers; a code that cannot be drawn says so.
    setAccessibleDescription(symbol ? QString() : QStringLiteral("Cannot draw the code"));
    if (symbol == m_symbol)
        return; // same symbol: nothing to repaint
    m_symbol = std::move(symbol);
    update();
}

void QrCodeView::paintSymbol(QPainter &painter, const QrSymbol &symbol, qreal width)
{
    // For a symbol of 21 modules at width 200, a cell is 200 / 27, about 7.4, and the first module
    // starts about 22.2 from the edge.
    const qreal cell = width / (symbol.size + 6);
    painter.fillRect(QRectF(0, 0, width, width), Qt::white);
    for (int r = 0; r < symbol.size; ++r) {
        for (int c = 0; c < symbol.size; ++c) {
            if (symbol.isDark(r, c))
                painter.fillRect(QRectF((c + 3) * cell, (r + 3) * cell, cell + 0.4, cell + 0.4), Qt::black);
        }
    }
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_symbol) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter, tr("Cannot draw the code"));
        return;
    }
    paintSymbol(painter, *m_symbol, width());
}

} // namespace quorvel::ui
