#pragma once

#include <QColor>

namespace quorvel {

enum class VeltrinBrightness { light, dark };

// The colour roles of the palette, for controls that keep a role rather than a
// colour so that they can follow an appearance switch.
enum class VeltrinColor {
    bar,
    sidebar,
    background,
    card,
    control,
    separator,
    text,
    textSecondary,
    textTertiary,
    accent,
    onAccent,
    hover,
    selection,
    pressed,
    danger,
    success,
    warning,
};

enum class VeltrinTone { neutral, accent, success, warning, danger };

struct VeltrinPalette {
    VeltrinBrightness brightness;
    QColor bar;
    QColor sidebar;
    QColor background;
    QColor card;
    QColor control;
    QColor separator;
    QColor text;
    QColor textSecondary;
    QColor textTertiary;
    QColor accent;
    QColor onAccent;
    QColor hover;
    QColor selection;
    QColor pressed;
    QColor danger;
    QColor success;
    QColor warning;
    // Colours the controls draw with beyond the roles above.
    QColor menu; // pop-up menu panel
    QColor menuShadow;
    QColor thumb; // the segmented control's chosen segment
    QColor thumbShadow;
    QColor barrier;       // under a sheet or an alert
    QColor sheetShadow;   // sheets and alerts
    QColor accentHover;   // laid over an accent fill under the pointer
    QColor accentPressed; // laid over an accent fill while pressed

    static const VeltrinPalette &light();
    static const VeltrinPalette &dark();

    QColor color(VeltrinColor role) const;
    QColor tone(VeltrinTone tone) const;
    bool isDark() const { return brightness == VeltrinBrightness::dark; }
};

// The palette role that a tone stands for.
VeltrinColor veltrinToneRole(VeltrinTone tone);

// `color` with its alpha multiplied by `factor` (0..1).
QColor veltrinFaded(QColor color, qreal factor);

} // namespace quorvel
