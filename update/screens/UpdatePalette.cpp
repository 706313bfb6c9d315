/*
 * Supplies the colours and fonts the update screens draw with. Nothing is cached: current()
 * chooses between two fixed palettes on each call, so a new appearance is seen only by callers
 * that ask again.
 */
#include "update/screens/UpdatePalette.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>

namespace quorvel::update {

UpdatePalette UpdatePalette::light()
{
    return {.surface = QColor::fromRgba(0xFFFFFFFF),
            .backdrop = QColor::fromRgba(0xFFF5F5F7),
            .text = QColor::fromRgba(0xFF1C1C1E),
            .textSecondary = QColor::fromRgba(0xFF6C6C70),
            .border = QColor::fromRgba(0xFFD1D1D6),
            .accent = QColor::fromRgba(0xFF0A84FF),
            .danger = QColor::fromRgba(0xFFFF453A)};
}

UpdatePalette UpdatePalette::dark()
{
    return {.surface = QColor::fromRgba(0xFF2B2B2E),
            .backdrop = QColor::fromRgba(0xFF1E1E20),
            .text = QColor::fromRgba(0xFFF2F2F7),
            .textSecondary = QColor::fromRgba(0xFFAEAEB2),
            .border = QColor::fromRgba(0xFF48484A),
            .accent = QColor::fromRgba(0xFF0A84FF),
            .danger = QColor::fromRgba(0xFFFF453A)};
}

// Lightness runs from 0 to 255 and 128 splits it: a window colour of #1E1E20 has 31 and gives
// dark, #F5F5F7 has 246 and gives light.
UpdatePalette UpdatePalette::current()
{
    // Qt 6.4 has no colour-scheme query; the platform palette's window colour tells it.
    return QApplication::palette().color(QPalette::Window).lightness() < 128 ? dark() : light();
}

QFont updateFont(int size, int weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(size);
    font.setWeight(QFont::Weight(weight));
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

void styleLabel(QLabel *label, const QColor &colour, int size, int weight)
{
    label->setFont(updateFont(size, weight));
    QPalette palette = label->palette();
    // Both roles are set so that the colour holds whichever one the label paints with.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
    label->setWordWrap(true);
    // Markup in a text is shown as typed, not rendered.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

} // namespace quorvel::update
