#pragma once

class QWidget;

namespace quorvel::ui {

// The lock-and-shield mark above the sign-in forms: 44 points, in the accent colour.
QWidget *signInMark();

// The frame of a whole sign-in screen around `body`: drawn on the bar colour.
QWidget *signInFrame(QWidget *body);

} // namespace quorvel::ui
