#include "ui/common/Layout.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvel::ui {

QWidget *buttonRow(std::initializer_list<QWidget *> controls, Qt::Alignment align, int gap)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gap);
    if (align & Qt::AlignRight)
        layout->addStretch(1);
    for (QWidget *control : controls)
        layout->addWidget(control);
    if (align & Qt::AlignLeft)
        layout->addStretch(1);
    return row;
}

QVBoxLayout *columnLayout(QWidget *widget, int spacing)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget *centred(QWidget *column, int width)
{
    auto *box = new QWidget;
    auto *outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    column->setFixedWidth(width);
    row->addWidget(column);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    return box;
}

QWidget *centredScrolling(QWidget *column, int width, int margin)
{
    auto *inner = centred(column, width);
    inner->layout()->setContentsMargins(margin, margin, margin, margin);
    auto *scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the fields, which scroll into view
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(inner);
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    return scroll;
}

QWidget *gap(int height)
{
    auto *spacer = new QWidget;
    spacer->setFixedHeight(height);
    return spacer;
}

} // namespace quorvel::ui
