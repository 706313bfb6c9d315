#pragma once

#include "update/screens/UpdatePalette.h"

#include <QLabel>
#include <QScrollArea>

namespace quorvel::update {

// A text row of the update screens that screen readers hear when it reports a problem.
class UpdateText : public QLabel {
    Q_OBJECT

public:
    UpdateText(const char *key, QWidget *parent = nullptr);
    // Shows `text` (hides the row when empty); an alert row announces a new text.
    void present(const QString &text, const QColor &colour, int size = 13, int weight = 400,
                 bool alert = false);
};

// Release notes that scroll once they are taller than `maxHeight`.
class UpdateNotes : public QScrollArea {
    Q_OBJECT

public:
    UpdateNotes(int maxHeight, int width, QWidget *parent = nullptr);
    void present(const QString &notes, const UpdatePalette &palette);

private:
    QLabel *m_label;
    int m_maxHeight;
    int m_width;
};

} // namespace quorvel::update
