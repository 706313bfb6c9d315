#pragma once

class QWidget;

namespace quorvel::ui {

// The lock-and-shield mark above the sign-in forms: 44 points, in the accent colour.
QWidget *signInMark();

} // namespace quorvel::ui
