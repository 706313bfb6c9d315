// The table as screen readers see it: its rows and columns, the header of each column,
// and the cells of the rows in view as children (every row's cells through cellAt).
#include "kit/KitAccessibleBase.h"
#include "kit/VeltrinTable.h"

namespace quorvel {

namespace {

// Nothing about the rows is stored here: each answer is read from the table when asked, so it
// follows sorting, scrolling and new props. Rows are positions in shown order, not row ids, so
// after a sort the same position can name another record. Headers and cells are parts told apart
// by one int key, and the part methods below turn that key back into a row and a column.
class TableAccessible : public KitWidgetAccessible, public QAccessibleTableInterface, public KitPartOwner {
public:
    explicit TableAccessible(VeltrinTable *table)
        : KitWidgetAccessible(table, QAccessible::Table,
                              [table] {
                                  QStringList labels;
                                  for (int c = 0; c < table->columnCount(); ++c)
                                      labels << table->columnLabel(c);
                                  return labels.join(QStringLiteral(", "));
                              }),
          m_table(table)
    {
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // The cast comes before the conversion to void * because the table interface is a second
        // base: its address differs from that of this object, and the caller gets no other chance
        // to adjust the pointer.
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return KitWidgetAccessible::interface_cast(t);
    }

    // A part's key: (row + 1) × stride + column, with row −1 for the header.
    static constexpr int stride = 1024;
    // Row 2, column 3 gives 3 × 1024 + 3 = 3075; back again, 3075 / 1024 − 1 = 2 and 3075 % 1024 =
    // 3. Header keys are the plain column numbers. A column must stay below the stride, or its key
    // would read as one in the next row.
    static int keyOf(int row, int column) { return (row + 1) * stride + column; }
    static int rowOf(int key) { return key / stride - 1; }
    static int columnOf(int key) { return key % stride; }

    // Children: the column headers, then the cells of the rows in view.
    int childCount() const override
    {
        // With no rows in view last is less than first, and the max keeps the count at the headers
        // alone. Three columns with rows 10 to 14 in view give 3 × (1 + 5) = 18.
        const auto [first, last] = m_table->visibleRange();
        return columnCount() * (1 + std::max(0, last - first + 1));
    }
    QAccessibleInterface *child(int index) const override
    {
        const int columns = columnCount();
        if (index < 0 || columns == 0 || index >= childCount())
            return nullptr;
        if (index < columns)
            return part(keyOf(-1, index));
        const int first = m_table->visibleRange().first;
        // Body cells run row by row after the headers. With three columns and row 10 first in
        // view, child 7 is 7 − 3 = 4 cells in: row 10 + 4 / 3 = 11, column 4 % 3 = 1. partIndex()
        // is the inverse, and the two must change together.
        return part(keyOf(first + (index - columns) / columns, (index - columns) % columns));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        auto *p = dynamic_cast<const KitPartAccessible *>(child);
        // Another table's parts can carry the same keys, so the parent is compared before the key
        // is used.
        if (!p || child->parent() != this)
            return -1;
        return partIndex(p->key());
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            auto *c = child(i);
            if (c && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }

    // QAccessibleTableInterface
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        // Row −1 has to be refused here, since its key would be that of a column header.
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return nullptr;
        return part(keyOf(row, column));
    }
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        for (int row : selectedRows())
            for (int c = 0; c < columnCount(); ++c)
                cells.append(cellAt(row, c));
        return cells;
    }
    QString columnDescription(int column) const override { return m_table->columnLabel(column); }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return m_table->columnCount(); }
    int rowCount() const override { return m_table->rowCount(); }
    QList<int> selectedColumns() const override { return {}; }
    // Asks the table about every row, in view or not, so the cost grows with the row count; the
    // selected row and cell counts repeat this scan on each call.
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        for (int i = 0; i < rowCount(); ++i)
            if (m_table->isSelectedAt(i))
                rows.append(i);
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return m_table->isSelectedAt(row); }
    bool selectRow(int row) override { return m_table->setSelectedAt(row, true); }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override { return m_table->setSelectedAt(row, false); }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *) override {}

    // Parts: header and body cells.
    QAccessibleInterface *ownerInterface() const override { return const_cast<TableAccessible *>(this); }
    // Checked against the present counts, as a key can outlive the row or column it was made for.
    // Header keys stay valid in a table without rows.
    bool partValid(int key) const override
    {
        return columnOf(key) < columnCount() && rowOf(key) < rowCount() && rowOf(key) >= -1;
    }
    int partIndex(int key) const override
    {
        const int row = rowOf(key);
        const int columns = columnCount();
        if (row < 0)
            return columnOf(key);
        const auto [first, last] = m_table->visibleRange();
        // A cell reached through cellAt() may be out of view; it is then no child and has no
        // index. When nothing is in view, last < first makes this true for every row.
        if (row < first || row > last)
            return -1;
        return columns + (row - first) * columns + columnOf(key);
    }
    QAccessible::Role partRole(int key) const override
    {
        return rowOf(key) < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QString partText(int key, QAccessible::Text t) const override
    {
        // The key is checked before the table is asked, because a stale one would index past its
        // rows or columns.
        if ((t != QAccessible::Name && t != QAccessible::Description) || !partValid(key))
            return {};
        const int row = rowOf(key);
        if (t == QAccessible::Description)
            return row < 0 ? QString() : m_table->cellDescription(row, columnOf(key));
        return row < 0 ? m_table->columnLabel(columnOf(key)) : m_table->cellText(row, columnOf(key));
    }
    QAccessible::State partState(int key) const override
    {
        QAccessible::State s;
        const int row = rowOf(key);
        if (row >= 0) {
            s.selectable = true;
            s.selected = m_table->isSelectedAt(row);
            const auto [first, last] = m_table->visibleRange();
            // Cells out of view can still be held and read, so they are marked as not on screen
            // instead of being refused.
            s.invisible = s.offscreen = row < first || row > last;
        }
        return s;
    }
    QRect partRect(int key) const override
    {
        const int row = rowOf(key);
        const QRect local =
            row < 0 ? m_table->headerCellRect(columnOf(key)) : m_table->cellRect(row, columnOf(key));
        return local.isEmpty() ? QRect() : globalRect(m_table, local);
    }
    // A header sorts by its column; a cell selects its row.
    bool canPress(int key) const override { return partValid(key); }
    void press(int key) override
    {
        if (rowOf(key) < 0)
            m_table->sortByColumn(columnOf(key));
        else
            m_table->selectIndex(rowOf(key));
    }

    // Defined after TableCellAccessible, which has to be a complete type there.
    QAccessibleInterface *part(int key) const;

private:
    VeltrinTable *m_table;
    KitParts m_parts;
};

// One type serves header and body cells alike; row −1 in the key marks a header.
class TableCellAccessible : public KitPartAccessible, public QAccessibleTableCellInterface {
public:
    using KitPartAccessible::KitPartAccessible;

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        return KitPartAccessible::interface_cast(t);
    }

    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface *> columnHeaderCells() const override
    {
        if (TableAccessible::rowOf(m_key) < 0)
            return {};
        // The table's first children are its headers in column order, so a column number is also
        // its header's child index. A header itself has none.
        return {table()->child(columnIndex())};
    }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return TableAccessible::columnOf(m_key); }
    // A header's row of −1 is raised to 0, so it reports the same row index as the first body row.
    int rowIndex() const override { return std::max(0, TableAccessible::rowOf(m_key)); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return m_owner->ownerInterface(); }
};

QAccessibleInterface *TableAccessible::part(int key) const
{
    return m_parts.get<TableCellAccessible>(const_cast<TableAccessible *>(this), key);
}

} // namespace

QAccessibleInterface *VeltrinTable::createAccessible()
{
    return new TableAccessible(this);
}

} // namespace quorvel
