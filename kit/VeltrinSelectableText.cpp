/*
 * Shows plain, wrapping, selectable text on top of QLabel. The constructor and each setProps call
 * finish in applyStyle, which resolves the stored style against the current theme and writes the
 * font and palette.
 */
#include "kit/VeltrinSelectableText.h"

#include "kit/VeltrinTheme.h"

namespace quorvel {

VeltrinSelectableText::VeltrinSelectableText(Props props, QWidget *parent) : QLabel(parent)
{
    // Text from the server is shown as it is, never read as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setContentsMargins(0, 0, 0, 0);
    setMargin(0);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    VeltrinTheme::follow(this, [this] { applyStyle(); });
    setProps(std::move(props));
}

void VeltrinSelectableText::setProps(Props props)
{
    // The label's own text is compared too, so text set directly on the QLabel is also replaced.
    // setText is skipped when nothing differs because it would drop the selection.
    const bool newText = props.textValue != m_props.textValue || text() != props.textValue;
    m_props = std::move(props);
    if (newText)
        setText(m_props.textValue);
    applyStyle();
}

void VeltrinSelectableText::applyStyle()
{
    const auto style = m_props.style.resolve();
    const auto &pal = VeltrinTheme::palette();
    setFont(style.font);
    QPalette qp = palette();
    // The disabled group is left out and keeps the colours it already had.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        qp.setColor(group, QPalette::WindowText, style.color);
        qp.setColor(group, QPalette::Text, style.color);
        qp.setColor(group, QPalette::Highlight, veltrinFaded(pal.accent, 0.3));
        qp.setColor(group, QPalette::HighlightedText, style.color);
    }
    setPalette(qp);
}

} // namespace quorvel
