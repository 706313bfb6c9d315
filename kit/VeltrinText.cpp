/*
 * Builds the kit's text styles. Each named style starts from body and changes size, weight, colour
 * or spacing on a copy, and VeltrinTextFormat::resolve picks one by role and then applies its
 * overrides. Colours are read from the theme's palette at the call, so a style must be built again
 * to pick up another palette.
 */
#include "kit/VeltrinText.h"

#include "kit/VeltrinTheme.h"

#include <QGuiApplication>

namespace quorvel {

VeltrinTextStyle VeltrinTextStyle::withColor(QColor c) const
{
    auto s = *this;
    s.color = c;
    return s;
}

VeltrinTextStyle VeltrinTextStyle::withWeight(QFont::Weight weight) const
{
    auto s = *this;
    s.font.setWeight(weight);
    return s;
}

VeltrinTextStyle VeltrinTextStyle::withSize(int pixelSize) const
{
    auto s = *this;
    s.font.setPixelSize(pixelSize);
    return s;
}

namespace VeltrinText {

VeltrinTextStyle body(std::optional<QColor> color, std::optional<QFont::Weight> weight)
{
    // The family is the platform's UI font; sizes are logical pixels everywhere.
    QFont font(QGuiApplication::font().family());
    // Only the family comes from the application font; its size and weight are not used.
    font.setPixelSize(13);
    // Absolute spacing does not scale with the size, and withSize leaves it alone, so captions and
    // headlines keep it.
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.1);
    font.setWeight(weight.value_or(QFont::Normal));
    return {font, color.value_or(VeltrinTheme::palette().text), 1.25};
}

VeltrinTextStyle caption(std::optional<QColor> color)
{
    return body(color.value_or(VeltrinTheme::palette().textSecondary)).withSize(11);
}

VeltrinTextStyle headline()
{
    return body({}, QFont::DemiBold).withSize(15);
}

VeltrinTextStyle title()
{
    auto s = body({}, QFont::Bold).withSize(22);
    // Replaces the tighter spacing inherited from body.
    s.font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    return s;
}

VeltrinTextStyle secondary()
{
    return body(VeltrinTheme::palette().textSecondary);
}

QFont monospaced(int pixelSize)
{
    QFont font(QStringLiteral("Menlo"));
    font.setStyleHint(QFont::Monospace);
    // The families are tried in order; the style hint guides the fallback if none is installed.
    font.setFamilies(
        {QStringLiteral("Menlo"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace VeltrinText

VeltrinTextStyle VeltrinTextFormat::resolve() const
{
    VeltrinTextStyle s;
    switch (role) {
    case VeltrinTextRole::body:
        s = VeltrinText::body();
        break;
    case VeltrinTextRole::caption:
        s = VeltrinText::caption();
        break;
    case VeltrinTextRole::headline:
        s = VeltrinText::headline();
        break;
    case VeltrinTextRole::title:
        s = VeltrinText::title();
        break;
    case VeltrinTextRole::secondary:
        s = VeltrinText::secondary();
        break;
    }
    // Overrides follow the switch because each role assigns the whole style. A caption with size
    // 14 keeps the caption's colour but is 14 pixels high.
    if (color)
        s.color = VeltrinTheme::palette().color(*color);
    if (weight)
        s.font.setWeight(*weight);
    if (size)
        s.font.setPixelSize(*size);
    return s;
}

} // namespace quorvel
