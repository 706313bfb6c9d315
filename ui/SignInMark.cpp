#include "ui/SignInMark.h"

#include "kit/VeltrinIcon.h"

namespace quorvel::ui {

QWidget *signInMark()
{
    return new VeltrinIcon({.icon = VeltrinGlyph::lock, .size = 44, .color = VeltrinColor::accent});
}

} // namespace quorvel::ui
