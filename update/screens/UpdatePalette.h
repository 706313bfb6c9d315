#pragma once

#include <QColor>
#include <QFont>

class QLabel;

namespace quorvel::update {

// The update screens' own colours, apart from the kit's, so that they work above and
// independently of the rest of the console.
struct UpdatePalette {
    QColor surface;
    QColor backdrop;
    QColor text;
    QColor textSecondary;
    QColor border;
    QColor accent;
    QColor danger;

    static UpdatePalette light();
    static UpdatePalette dark();
    // Light or dark, as the platform's appearance is.
    static UpdatePalette current();
};

// The update text style: the system interface font, 13 unless given, weight 400.
QFont updateFont(int size = 13, int weight = 400);
void styleLabel(QLabel *label, const QColor &colour, int size = 13, int weight = 400);

} // namespace quorvel::update
