/*
 * Builds the update screens' text rows and release notes, which start hidden and which present()
 * restyles, fills and shows on each call, hiding them again when the text is empty.
 */
#include "update/screens/UpdateRows.h"

#include <QAccessible>

namespace quorvel::update {

UpdateText::UpdateText(const char *key, QWidget *parent) : QLabel(parent)
{
    if (key)
        setObjectName(QString::fromLatin1(key));
    setVisible(false);
}

void UpdateText::present(const QString &text, const QColor &colour, int size, int weight, bool alert)
{
    // Compared before setText() replaces the old text, so presenting the same problem again does
    // not announce it twice.
    const bool changed = text != this->text();
    styleLabel(this, colour, size, weight);
    setText(text);
    setVisible(!text.isEmpty());
    if (alert && changed && !text.isEmpty()) {
        QAccessibleEvent event(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
}

UpdateNotes::UpdateNotes(int maxHeight, int width, QWidget *parent)
    : QScrollArea(parent), m_label(new QLabel), m_maxHeight(maxHeight), m_width(width)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(m_label);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The notes themselves are the label's text a screen reader reads; the area around
    // them says what they are.
    setAccessibleName(QStringLiteral("Release notes"));
    setMaximumHeight(maxHeight);
    setVisible(false);
    viewport()->setAutoFillBackground(false);
    m_label->setAutoFillBackground(false);
}

void UpdateNotes::present(const QString &notes, const UpdatePalette &palette)
{
    styleLabel(m_label, palette.textSecondary);
    m_label->setText(notes);
    setVisible(!notes.isEmpty());
    // The label's height for m_width, capped at m_maxHeight: with a cap of 120, a height of 80
    // stays 80, while 300 becomes 120 and the rest scrolls.
    setFixedHeight(std::min(m_maxHeight, m_label->heightForWidth(m_width)));
}

} // namespace quorvel::update
