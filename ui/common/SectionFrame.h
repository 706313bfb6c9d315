#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace quorvel {
class VeltrinButton;
class VeltrinNavBar;
} // namespace quorvel

namespace quorvel::ui {

// What the section screens share around their content.

// Fills `screen` with a scaffold: `bar` above `body`.
void frameSection(QWidget *screen, VeltrinNavBar *bar, QWidget *body);

// The refresh button of a section's bar (identifier `id`): an icon without text, which
// reloads, disabled while the store is loading.
VeltrinButton *refreshButton(const QString &id);
void showRefresh(VeltrinButton *button, bool loading, std::function<void()> reload);

} // namespace quorvel::ui
