/*
 * Puts a section's bar and body into a scaffold without margins, and ties its refresh button to
 * the loading state.
 */
#include "ui/common/SectionFrame.h"

#include "kit/VeltrinButton.h"
#include "kit/VeltrinScaffold.h"

#include <QVBoxLayout>

namespace quorvel::ui {

void frameSection(QWidget *screen, VeltrinNavBar *bar, QWidget *body)
{
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new VeltrinScaffold({.navBar = bar, .bodyContent = body}));
}

VeltrinButton *refreshButton(const QString &id)
{
    auto *button = new VeltrinButton;
    button->setObjectName(id);
    return button;
}

void showRefresh(VeltrinButton *button, bool loading, std::function<void()> reload)
{
    // An empty function disables the button, so no press can start another reload during loading.
    // `reload` is moved from only when it is used.
    button->setProps({.icon = VeltrinGlyph::refresh,
                      .onPressed = loading ? std::function<void()>() : std::move(reload),
                      .kind = VeltrinButtonKind::secondary});
}

} // namespace quorvel::ui
