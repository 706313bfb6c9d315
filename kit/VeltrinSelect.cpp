/*
 * Draws a closed drop-down field and opens a menu of its options below it. Clicks, the opening
 * keys and the accessible actions all lead to open, while typed text chooses an option directly.
 * Either way the choice goes out through the callback in m_choice, and the shown text changes when
 * apply brings in the new state.
 */
#include "kit/VeltrinSelect.h"

#include "kit/KitAccessibleBase.h"
#include "kit/KitPainting.h"
#include "kit/VeltrinIcon.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinMenu.h"
#include "kit/VeltrinTheme.h"

#include <QKeyEvent>
#include <QPainter>

namespace quorvel {

namespace {

constexpr int padX = 8;
constexpr int chevron = 11;

} // namespace

VeltrinSelect::VeltrinSelect(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Focus arrives by Tab and not by a click, so a mouse user sees no focus border from clicking.
    setFocusPolicy(Qt::TabFocus);
    VeltrinTheme::follow(this);
}

void VeltrinSelect::apply(ErasedChoice choice, QString placeholder, int width)
{
    m_choice = std::move(choice);
    m_placeholder = std::move(placeholder);
    // The caller gives the width; the height is one line of body text plus 10.
    setFixedSize(width, VeltrinLabel::lineHeight(VeltrinText::body()) + 10);
    update();
}

QString VeltrinSelect::shownText() const
{
    // The placeholder is tested first because at() needs a valid index.
    return showsPlaceholder() ? m_placeholder : m_choice.labels.at(m_choice.current);
}

QSize VeltrinSelect::sizeHint() const
{
    // apply fixes the size, so the present size is also the hint.
    return size();
}

void VeltrinSelect::paintEvent(QPaintEvent *)
{
    const auto &pal = VeltrinTheme::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintVeltrinBox(p, rect(), 6, pal.control, hasFocus() ? pal.accent : pal.separator, hasFocus() ? 2 : 1);
    const qreal chevronX = width() - padX - chevron;
    // The text ends 6 before the chevron: at width 200 the chevron starts at 181, leaving 181 - 6
    // - 8 = 167 for the text, and longer labels are elided.
    VeltrinLabel::paintElided(p, QRectF(padX, 0, chevronX - 6 - padX, height()), shownText(),
                              VeltrinText::body(showsPlaceholder() ? pal.textTertiary : pal.text),
                              Qt::AlignLeft | Qt::AlignVCenter);
    paintVeltrinGlyph(p, QRectF(chevronX, (height() - chevron) / 2.0, chevron, chevron),
                      VeltrinGlyph::chevronDown, pal.textSecondary);
}

void VeltrinSelect::open()
{
    std::vector<VeltrinMenuItem> items;
    for (int i = 0; i < m_choice.labels.size(); ++i) {
        std::optional<VeltrinGlyph> mark;
        if (i == m_choice.current)
            mark = VeltrinGlyph::check;
        // Each item carries its own copy of the callback and its index, so it does not read
        // m_choice when picked.
        items.push_back({.label = m_choice.labels.at(i),
                         .onSelected = [choose = m_choice.choose, i] { choose(i); },
                         .icon = mark});
    }
    // In the window's coordinates, 2 below the field's lower edge; the menu is given the field's
    // width.
    const QPoint below = mapTo(window(), QPoint(0, height() + 2));
    showVeltrinMenu(this, std::move(items), below, width());
}

void VeltrinSelect::mouseReleaseEvent(QMouseEvent *event)
{
    // Pressing and then dragging off the field before release opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        open();
}

void VeltrinSelect::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void VeltrinSelect::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

// Type-ahead gets the key before the opening keys do. Shift may be held, so capitals count as
// typing; text with another modifier goes on to the checks below.
void VeltrinSelect::keyPressEvent(QKeyEvent *event)
{
    // Typing chooses the option it begins, without opening the menu.
    if (m_typeAhead.takes(event->text()) && !(event->modifiers() & ~Qt::ShiftModifier)) {
        const int index = m_typeAhead.type(m_choice.labels, m_choice.current, event->text());
        if (index >= 0 && index != m_choice.current)
            choose(index);
        // The key is used up even when no option matches or the match is already chosen.
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down ||
        key == Qt::Key_Up) {
        open();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

class SelectAccessible : public ChoiceAccessible {
public:
    // The placeholder serves as the label text, and the options get no rectangle because the
    // closed field does not show them.
    explicit SelectAccessible(VeltrinSelect *select)
        : ChoiceAccessible(select, QAccessible::ComboBox, QAccessible::ListItem,
                           [select] { return select->placeholder(); },
                           {.labels = [select] { return select->labels(); },
                            .current = [select] { return select->currentIndex(); },
                            .choose = [select](int i) { select->choose(i); },
                            .rect = {}}),
          m_select(select)
    {
    }

    QStringList actionNames() const override
    {
        // Puts press and show menu ahead of the actions the base class offers; doAction treats the
        // two alike.
        return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        if (name == showMenuAction() || name == pressAction())
            m_select->open();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    VeltrinSelect *m_select;
};

} // namespace

QAccessibleInterface *VeltrinSelect::createAccessible()
{
    return new SelectAccessible(this);
}

} // namespace quorvel
