/*
 * Lays out a titled box of rows with a footnote, and a form row that puts a label beside a field.
 * Both constructors build the fixed parts with empty texts and then run setProps, which also
 * serves every later change. Widgets handed in are taken over: a row missing from the next props
 * is deleted, and so is a field that another replaces.
 */
#include "kit/VeltrinSection.h"

#include "kit/KitAccessible.h"
#include "kit/KitPainting.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinTheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {

namespace {

// The rows' box: card fill, hairline border, and a hairline between consecutive rows.
class SectionBox : public QWidget {
public:
    explicit SectionBox(QWidget *parent) : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        VeltrinTheme::follow(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &pal = VeltrinTheme::palette();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintVeltrinBox(p, rect(), 8, pal.card, pal.separator);
        auto *column = layout();
        // Starts at 1 because each hairline lies along the top edge of its row and the first row
        // has the box's border there. The line begins 12 in, level with the row padding, and runs
        // to the right edge.
        for (int i = 1; i < column->count(); ++i) {
            const int y = column->itemAt(i)->geometry().top();
            p.fillRect(QRect(12, y, width() - 12, 1), pal.separator);
        }
    }
};

} // namespace

VeltrinSection::VeltrinSection(Props props, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    // No automatic spacing, so the two explicit spacers are the only gaps and can be collapsed.
    column->setSpacing(0);
    m_title = new VeltrinLabel({.text = {},
                                .style = {.role = VeltrinTextRole::body,
                                          .color = VeltrinColor::textSecondary,
                                          .weight = QFont::DemiBold}},
                               this);
    m_title->setContentsMargins(4, 0, 0, 0);
    column->addWidget(m_title);
    column->addSpacing(6);
    m_box = new SectionBox(this);
    column->addWidget(m_box);
    column->addSpacing(4);
    m_footnote =
        new VeltrinLabel({.text = {}, .style = {.role = VeltrinTextRole::caption}, .wrap = true}, this);
    m_footnote->setContentsMargins(4, 0, 0, 0);
    column->addWidget(m_footnote);
    setProps(std::move(props));
}

void VeltrinSection::setProps(Props props)
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->setContentsMargins(props.margin);
    m_title->setText(props.sectionTitle);
    m_title->setVisible(!props.sectionTitle.isEmpty());
    // Item 1 is the gap between title and box, item 3 the one above the footnote, so the order in
    // the constructor must stay. Hiding a label does not remove its spacer, which therefore
    // shrinks to 0 by hand.
    column->itemAt(1)->spacerItem()->changeSize(0, props.sectionTitle.isEmpty() ? 0 : 6);
    m_footnote->setText(props.footnote);
    m_footnote->setVisible(!props.footnote.isEmpty());
    column->itemAt(3)->spacerItem()->changeSize(0, props.footnote.isEmpty() ? 0 : 4);
    // Resizing a spacer does not tell the layout, so its cached sizes have to be dropped here.
    column->invalidate();

    // The same pointers in the same order leave the wrappers and their layout alone.
    if (props.rows != m_rows) {
        auto *boxColumn = static_cast<QVBoxLayout *>(m_box->layout());
        // Looks in the old list, which is why m_rows is replaced only after both loops.
        const auto kept = [&](QWidget *row) { return std::ranges::find(m_rows, row) != m_rows.end(); };
        // Rows sit in padded wrappers. A row that stays keeps its own (showing a new one lays
        // it out again); deleting the wrapper of a row that goes deletes the row.
        while (auto *item = boxColumn->takeAt(0)) {
            QWidget *wrapper = item->widget();
            // Taking an item hands over the layout item alone; its widget remains a child of the
            // box until deleted or added again.
            delete item;
            // Going from rows A, B to B, C deletes A with its wrapper, keeps B in its own and
            // wraps C anew. Testing kept first means only rows that were already here count as
            // owners of a wrapper.
            if (std::ranges::none_of(
                    props.rows, [&](QWidget *row) { return kept(row) && row->parentWidget() == wrapper; }))
                delete wrapper;
        }
        for (auto *row : props.rows) {
            QWidget *wrapper = kept(row) ? row->parentWidget() : nullptr;
            if (!wrapper) {
                wrapper = new QWidget(m_box);
                auto *pad = new QHBoxLayout(wrapper);
                pad->setContentsMargins(rowPadX, rowPadY, rowPadX, rowPadY);
                // Reparents the row to the wrapper, which is what lets parentWidget() find it at
                // the next change.
                pad->addWidget(row);
            }
            // Kept wrappers are added again too, so the box follows the order of the new list.
            boxColumn->addWidget(wrapper);
        }
        m_rows = std::move(props.rows);
    }
    m_box->update();
}

VeltrinFormRow::VeltrinFormRow(Props props, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 5, 0, 5);
    row->setSpacing(10);
    m_label =
        new VeltrinLabel({.text = {},
                          .style = {.role = VeltrinTextRole::body, .color = VeltrinColor::textSecondary},
                          .wrap = false,
                          .align = Qt::AlignRight | Qt::AlignVCenter},
                         this);
    auto *labelColumn = new QVBoxLayout;
    labelColumn->setContentsMargins(0, 5, 0, 0);
    labelColumn->addWidget(m_label);
    // Holds the label at the top when the field beside it is taller.
    labelColumn->addStretch(1);
    row->addLayout(labelColumn);
    m_fieldColumn = new QVBoxLayout;
    m_fieldColumn->setSpacing(3);
    m_help = new VeltrinLabel({.text = {}, .style = {.role = VeltrinTextRole::caption}, .wrap = true}, this);
    m_fieldColumn->addWidget(m_help);
    row->addLayout(m_fieldColumn, 1);
    setProps(std::move(props));
}

void VeltrinFormRow::setProps(Props props)
{
    m_label->setText(props.label);
    m_label->setFixedWidth(props.labelWidth);
    m_help->setText(props.help);
    m_help->setVisible(!props.help.isEmpty());
    if (props.field != m_field) {
        // A different pointer, null included, deletes the former field; passing the same one keeps
        // it.
        delete m_field;
        m_field = props.field;
        // Index 0 puts the field above the help text, which has been in the column since
        // construction.
        if (m_field)
            m_fieldColumn->insertWidget(0, m_field);
    }
    // Screen readers name the field by the label a sighted person reads beside it.
    nameVeltrinControl(m_field, props.label, props.help);
}

} // namespace quorvel
