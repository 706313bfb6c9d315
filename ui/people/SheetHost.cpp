/*
 * Holds one sheet in a column layout, swaps it for the next on request and passes its size hint on
 * as its own.
 */
#include "ui/people/SheetHost.h"

#include "ui/common/Layout.h"

namespace quorvel::ui {

SheetHost::SheetHost(QWidget *parent) : QWidget(parent)
{
    columnLayout(this, 0);
}

QSize SheetHost::sizeHint() const
{
    return m_shown ? m_shown->sizeHint() : QSize();
}

void SheetHost::show(VeltrinSheet *sheet)
{
    if (m_shown) {
        delete layout()->replaceWidget(m_shown, sheet); // the old sheet's layout item is ours
        delete m_shown;
    } else {
        layout()->addWidget(sheet);
    }
    m_shown = sheet;
    // Makes the parent layout ask sizeHint() again.
    updateGeometry();
}

} // namespace quorvel::ui
