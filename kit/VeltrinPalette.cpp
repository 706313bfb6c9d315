/*
 * Holds the light and dark colour tables and the lookups that turn a role or a tone into a colour.
 * Callers share one table per appearance by reference, and a lookup reads the table it is called
 * on, so the same role gives a different colour after a switch. A tone goes first to a role and
 * then through color(). The menu, thumb, barrier, sheet shadow and accent overlay colours have no
 * role, so callers read those fields directly.
 */
#include "kit/VeltrinPalette.h"

namespace quorvel {

namespace {

// The value is laid out as 0xAARRGGBB. fromRgba() keeps the alpha byte, which the QColor
// constructor taking a QRgb would ignore: 0x1F000000 must stay black at alpha 31 of 255, about
// 12%, not turn solid.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

} // namespace

const VeltrinPalette &VeltrinPalette::light()
{
    // Built on the first call and kept until the program exits, so the returned reference stays
    // valid. The initialisers must follow the order of the fields in the struct.
    static const VeltrinPalette palette{
        .brightness = VeltrinBrightness::light,
        .bar = argb(0xFFECECEC),
        .sidebar = argb(0xFFE3E3E5),
        .background = argb(0xFFFFFFFF),
        .card = argb(0xFFF6F6F7),
        .control = argb(0xFFFFFFFF),
        .separator = argb(0x1F000000),
        .text = argb(0xFF1D1D1F),
        .textSecondary = argb(0x99000000),
        .textTertiary = argb(0x4D000000),
        .accent = argb(0xFF0A60FF),
        .onAccent = argb(0xFFFFFFFF),
        .hover = argb(0x0F000000),
        .selection = argb(0x290A60FF),
        .pressed = argb(0x1F000000),
        .danger = argb(0xFFD70015),
        .success = argb(0xFF248A3D),
        .warning = argb(0xFFB25000),
        .menu = argb(0xFFF7F7F7),
        .menuShadow = argb(0x40000000),
        .thumb = argb(0xFFFFFFFF),
        .thumbShadow = argb(0x1E000000),
        .barrier = argb(0x66000000),
        .sheetShadow = argb(0x55000000),
        .accentHover = argb(0x1A000000),
        .accentPressed = argb(0x33000000),
    };
    return palette;
}

const VeltrinPalette &VeltrinPalette::dark()
{
    // Hover, pressed and separator are translucent white here, to lighten a dark surface, where
    // the light table uses black. The accent overlays stay black in both, so they darken the
    // accent fill.
    static const VeltrinPalette palette{
        .brightness = VeltrinBrightness::dark,
        .bar = argb(0xFF2A2A2C),
        .sidebar = argb(0xFF323235),
        .background = argb(0xFF1E1E1E),
        .card = argb(0xFF2C2C2E),
        .control = argb(0xFF3A3A3C),
        .separator = argb(0x26FFFFFF),
        .text = argb(0xFFF5F5F7),
        .textSecondary = argb(0x99FFFFFF),
        .textTertiary = argb(0x4DFFFFFF),
        .accent = argb(0xFF0A84FF),
        .onAccent = argb(0xFFFFFFFF),
        .hover = argb(0x14FFFFFF),
        .selection = argb(0x4D0A84FF),
        .pressed = argb(0x26FFFFFF),
        .danger = argb(0xFFFF453A),
        .success = argb(0xFF32D74B),
        .warning = argb(0xFFFF9F0A),
        .menu = argb(0xFF3A3A3C),
        .menuShadow = argb(0x40000000),
        .thumb = argb(0xFF636366),
        .thumbShadow = argb(0x3C000000),
        .barrier = argb(0x66000000),
        .sheetShadow = argb(0x55000000),
        .accentHover = argb(0x1A000000),
        .accentPressed = argb(0x33000000),
    };
    return palette;
}

QColor VeltrinPalette::color(VeltrinColor role) const
{
    // There is no default case, so a compiler that checks enum switches can point out a role added
    // without a colour. The return below covers only values outside the enum.
    switch (role) {
    case VeltrinColor::bar:
        return bar;
    case VeltrinColor::sidebar:
        return sidebar;
    case VeltrinColor::background:
        return background;
    case VeltrinColor::card:
        return card;
    case VeltrinColor::control:
        return control;
    case VeltrinColor::separator:
        return separator;
    case VeltrinColor::text:
        return text;
    case VeltrinColor::textSecondary:
        return textSecondary;
    case VeltrinColor::textTertiary:
        return textTertiary;
    case VeltrinColor::accent:
        return accent;
    case VeltrinColor::onAccent:
        return onAccent;
    case VeltrinColor::hover:
        return hover;
    case VeltrinColor::selection:
        return selection;
    case VeltrinColor::pressed:
        return pressed;
    case VeltrinColor::danger:
        return danger;
    case VeltrinColor::success:
        return success;
    case VeltrinColor::warning:
        return warning;
    }
    return text;
}

VeltrinColor veltrinToneRole(VeltrinTone tone)
{
    switch (tone) {
    case VeltrinTone::neutral:
        return VeltrinColor::textSecondary;
    case VeltrinTone::accent:
        return VeltrinColor::accent;
    case VeltrinTone::success:
        return VeltrinColor::success;
    case VeltrinTone::warning:
        return VeltrinColor::warning;
    case VeltrinTone::danger:
        return VeltrinColor::danger;
    }
    return VeltrinColor::textSecondary;
}

QColor VeltrinPalette::tone(VeltrinTone tone) const
{
    return color(veltrinToneRole(tone));
}

QColor veltrinFaded(QColor color, qreal factor)
{
    // The colour is a copy, so the caller's own is untouched. An alpha of 0.4 with a factor of 0.5
    // becomes 0.2.
    color.setAlphaF(color.alphaF() * factor);
    return color;
}

} // namespace quorvel
