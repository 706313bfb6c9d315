#pragma once

#include <QVBoxLayout>
#include <QWidget>

#include <initializer_list>

namespace quorvel::ui {

// A row of controls with gaps of `gap`, pushed to the right (or left) end.
QWidget *buttonRow(std::initializer_list<QWidget *> controls, Qt::Alignment align = Qt::AlignRight,
                   int gap = 8);

// `column` at a fixed width, centred in the space it is given.
QWidget *centred(QWidget *column, int width);

// The same, inside a scroll area for columns taller than the window, with `margin` around.
QWidget *centredScrolling(QWidget *column, int width, int margin);

// A column layout on `widget`, without margins, with `spacing` between its items.
QVBoxLayout *columnLayout(QWidget *widget, int spacing);

// A fixed vertical gap.
QWidget *gap(int height);

} // namespace quorvel::ui
