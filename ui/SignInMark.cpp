#include "ui/SignInMark.h"

#include "kit/VeltrinIcon.h"
#include "kit/VeltrinScaffold.h"
#include "kit/VeltrinTheme.h"

namespace quorvel::ui {

QWidget *signInMark()
{
    return new VeltrinIcon({.icon = VeltrinGlyph::lock, .size = 44, .color = VeltrinColor::accent});
}

QWidget *signInFrame(QWidget *body)
{
    auto *scaffold = new VeltrinScaffold;
    // Set again on every switch of appearance: the colour is a value, not a role.
    VeltrinTheme::follow(scaffold, [scaffold, body] {
        scaffold->setProps({.bodyContent = body, .backgroundColor = VeltrinTheme::palette().bar});
    });
    return scaffold;
}

} // namespace quorvel::ui
