#pragma once

#include "kit/VeltrinPalette.h"

#include <QColor>
#include <QFont>

#include <optional>

namespace quorvel {

// A resolved text style: sizes are logical pixels.
struct VeltrinTextStyle {
    QFont font{};
    QColor color{};
    qreal lineHeight = 1.25;

    // The distance between the baselines of two wrapped lines.
    qreal lineSpacing() const { return font.pixelSize() * lineHeight; }
    VeltrinTextStyle withColor(QColor c) const;
    VeltrinTextStyle withWeight(QFont::Weight weight) const;
    VeltrinTextStyle withSize(int pixelSize) const;
};

// The kit's text styles, on the platform's default UI font and the current palette.
namespace VeltrinText {

VeltrinTextStyle body(std::optional<QColor> color = {}, std::optional<QFont::Weight> weight = {});
VeltrinTextStyle caption(std::optional<QColor> color = {});
VeltrinTextStyle headline();
VeltrinTextStyle title();
VeltrinTextStyle secondary();
// The monospaced face ("Menlo", or the platform's fixed-width font where it is missing).
QFont monospaced(int pixelSize);

} // namespace VeltrinText

// A text style kept as roles, so that it can be resolved again after an appearance switch.
enum class VeltrinTextRole { body, caption, headline, title, secondary };

struct VeltrinTextFormat {
    VeltrinTextRole role = VeltrinTextRole::body;
    std::optional<VeltrinColor> color{};
    std::optional<QFont::Weight> weight{};
    std::optional<int> size{};

    VeltrinTextStyle resolve() const;
};

} // namespace quorvel
