#include "ui/common/ScrollingList.h"

#include <QApplication>
#include <QSet>
#include <QVBoxLayout>

namespace quorvel::ui {

namespace {

// The name of the focused control inside `column`, or of its nearest named ancestor there
// (the focus may be on an editor inside a kit field).
QString focusedName(const QWidget *column)
{
    for (const QWidget *w = QApplication::focusWidget(); w && w != column; w = w->parentWidget()) {
        if (!column->isAncestorOf(w))
            return {};
        if (!w->objectName().isEmpty())
            return w->objectName();
    }
    return {};
}

} // namespace

ScrollingList::ScrollingList(int margin, int spacing, QWidget *parent) : QScrollArea(parent)
{
    setFocusPolicy(Qt::NoFocus); // Tab goes to the controls, which scroll into view
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column = new QWidget;
    auto *layout = new QVBoxLayout(m_column);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    layout->addStretch(1);
    setWidget(m_column);
    viewport()->setAutoFillBackground(false);
    m_column->setAutoFillBackground(false);
}

void ScrollingList::setItems(std::vector<QWidget *> items)
{
    const QString focused = focusedName(m_column);
    auto *layout = static_cast<QVBoxLayout *>(m_column->layout());
    const QSet<QWidget *> kept(items.begin(), items.end());
    // The old items leave the layout at once; the stretch at the end stays. An item that is
    // given again is moved, not made anew.
    while (layout->count() > 1) {
        QLayoutItem *item = layout->takeAt(0);
        if (QWidget *old = item->widget(); old && !kept.contains(old)) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    int at = 0;
    for (QWidget *item : items) {
        layout->insertWidget(at++, item);
        // Shown now rather than on the layout's next pass, so that the focus can move to it.
        item->show();
    }
    if (focused.isEmpty())
        return;
    for (QWidget *item : items) {
        QWidget *match = item->objectName() == focused ? item : item->findChild<QWidget *>(focused);
        if (match && match->focusPolicy() != Qt::NoFocus) {
            match->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void ScrollingList::appendItems(std::vector<QWidget *> items)
{
    auto *layout = static_cast<QVBoxLayout *>(m_column->layout());
    for (QWidget *item : items) {
        layout->insertWidget(layout->count() - 1, item);
        item->show();
    }
}

} // namespace quorvel::ui
