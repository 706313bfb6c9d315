/*
 * Shows plain text in a wrapping QLabel whose text can be selected, and presents it to screen
 * readers as static text they can read and select. setProps stores the new inputs, replaces the
 * label's text when it differs and then restyles; a theme callback reaches the same styling step.
 * The accessible object keeps no copy of the text or selection: it reads and changes the label
 * itself, so mouse and screen reader share one selection.
 */
#include "kit/VeltrinSelectableText.h"

#include "kit/VeltrinTheme.h"

#include <QAccessibleWidget>

#include <algorithm>

namespace quorvel {

namespace {

class SelectableTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit SelectableTextAccessible(VeltrinSelectableText *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The object has two polymorphic bases, so the cast must pick the text interface before
        // the pointer becomes void; a bare `this` could point at the wrong base.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            // A given name replaces the text as the name, and the text itself stays reachable
            // through Value.
            const QString given = label()->accessibleName();
            return given.isEmpty() ? label()->text() : given;
        }
        case QAccessible::Value:
            return label()->text();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.selectableText = true;
        return s;
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // A label holds at most one selection, so 0 is the one valid index; otherwise both offsets
        // stay 0.
        if (selectionIndex != 0 || !label()->hasSelectedText())
            return;
        *startOffset = label()->selectionStart();
        *endOffset = *startOffset + int(label()->selectedText().size());
    }
    int selectionCount() const override { return label()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            label()->setSelection(0, 0);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        // Offsets may come reversed or out of range. For a text of 5 characters, 9 and 2 give
        // start 2 and end 5, so three characters are selected.
        const int start = std::clamp(std::min(startOffset, endOffset), 0, characterCount());
        const int end = std::clamp(std::max(startOffset, endOffset), 0, characterCount());
        label()->setSelection(start, end - start);
    }
    int cursorPosition() const override
    {
        return label()->hasSelectedText() ? label()->selectionStart() + int(label()->selectedText().size())
                                          : 0;
    }
    void setCursorPosition(int position) override
    {
        label()->setSelection(std::clamp(position, 0, characterCount()), 0);
    }
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = label()->text();
        const int start = std::clamp(startOffset, 0, int(all.size()));
        // A negative end means the end of the text, and an end before the start gives an empty
        // result: for "hello", 1 and -1 give "ello", 3 and 1 give nothing.
        const int end = endOffset < 0 ? int(all.size()) : std::clamp(endOffset, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(label()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        // One run without attributes of its own over the whole text.
        *startOffset = offset < 0 || offset > characterCount() ? -1 : 0;
        *endOffset = *startOffset < 0 ? -1 : characterCount();
        return {};
    }

private:
    // The cast holds because the constructor accepts nothing but a VeltrinSelectableText, which is
    // a QLabel.
    QLabel *label() const { return static_cast<QLabel *>(widget()); }
};

} // namespace

QAccessibleInterface *VeltrinSelectableText::createAccessible()
{
    return new SelectableTextAccessible(this);
}

VeltrinSelectableText::VeltrinSelectableText(Props props, QWidget *parent) : QLabel(parent)
{
    // Text from the server is shown as it is, never read as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // Without these flags QLabel keeps no selection, and the accessible selection calls would have
    // no effect.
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
    // The label's own text is checked too, so a setText made directly on the label is overwritten
    // by the next setProps.
    const bool newText = props.textValue != m_props.textValue || text() != props.textValue;
    m_props = std::move(props);
    if (newText) {
        // Must be read before setText, since the event reports the old text as replaced from
        // position 0.
        const QString before = text();
        setText(m_props.textValue);
        QAccessibleTextUpdateEvent event(this, 0, before, m_props.textValue);
        QAccessible::updateAccessibility(&event);
    }
    applyStyle();
}

void VeltrinSelectableText::applyStyle()
{
    const auto style = m_props.style.resolve();
    const auto &pal = VeltrinTheme::palette();
    setFont(style.font);
    QPalette qp = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        qp.setColor(group, QPalette::WindowText, style.color);
        qp.setColor(group, QPalette::Text, style.color);
        qp.setColor(group, QPalette::Highlight, veltrinFaded(pal.accent, 0.3));
        qp.setColor(group, QPalette::HighlightedText, style.color);
    }
    setPalette(qp);
}

} // namespace quorvel
