#pragma once

// VeltrinTable: the kit's list of records.
//
// The body is one custom-painted viewport over the rows' values: only the rows in view
// are painted, and a cell is a value (text or badge), not a widget. Keys for tests and
// automation are small QObjects, children of the table, kept only for what is in view:
// a VeltrinTableKey named "col-" + column id for each header label and "row-" + row id
// for each visible row. Each tells the widget to click on (surface()) and where (rect()):
//
//     auto *key = table->findChild<VeltrinTableKey *>("row-alice");
//     QTest::mouseClick(key->surface(), Qt::LeftButton, {}, key->rect().center());

#include "kit/KitAccessible.h"
#include "kit/VeltrinIcon.h"
#include "kit/VeltrinPalette.h"
#include "kit/VeltrinRows.h"
#include "kit/VeltrinSortKey.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class Clock;

// A small sign after a cell's value; its name is read with the cell and shown as its tooltip.
struct VeltrinCellMark {
    VeltrinGlyph glyph = VeltrinGlyph::info;
    QString name{};
    VeltrinTone tone = VeltrinTone::warning;
};

// One cell's value: text (one line, cut with an ellipsis) or a badge, and its marks.
struct VeltrinCell {
    QString text{};
    std::optional<VeltrinTone> badge{};   // set: drawn as a badge of this tone
    QString description{};                // the tooltip, and what a screen reader adds to the text
    std::vector<VeltrinCellMark> marks{}; // read with the text, and listed in the tooltip

    VeltrinCell() = default;
    VeltrinCell(QString t) : text(std::move(t)) {} // NOLINT: a plain text cell reads best
    static VeltrinCell badgeOf(QString text, VeltrinTone tone)
    {
        VeltrinCell cell(std::move(text));
        cell.badge = tone;
        return cell;
    }
};

enum class VeltrinAlign { start, center, end, right };

template <typename T> struct VeltrinColumn {
    QString id{};
    QString label{};
    std::function<VeltrinCell(const T &)> cell{};
    std::function<VeltrinSortKey(const T &)> sortKey{};
    std::optional<int> width{}; // fixed width; none: a share of what is left
    int flex = 1;
    VeltrinAlign align = VeltrinAlign::start;
    // A shared column is never narrower while the others can give way (a short header such
    // as "User name" stays readable in a wide table); when they cannot, without vanishing,
    // every shared column takes its plain share.
    int minWidth = 0;
};

template <typename T> struct VeltrinTableProps {
    std::vector<VeltrinColumn<T>> columns{};
    // Rows that compare equal (==) to rows given before, with the same columns (ids and
    // labels), keep the sort keys read from them then: only the rows that changed are read
    // and placed, so that a large list changed in a few places is not sorted again.
    std::vector<T> rows{};
    // In place of `rows`, when not empty: rows in pages that never move. Rows that begin
    // with the pages given before (the same list, grown) add only their new rows: nothing
    // before them is compared, moved or read again, so a page costs what it holds.
    VeltrinRows<T> pagedRows{};
    std::function<QString(const T &)> rowId{};
    QSet<QString> selected{};
    std::function<void(const QSet<QString> &)> onSelect{};
    std::function<void(const T &)> onOpen{}; // none: rows do not open
    QString initialSortColumn{};
    bool initialAscending = true;
    int rowHeight = 28;
    QString emptyText{};
    // Shift and Command extend the selection (click, arrows), Command+A takes every row.
    bool multiSelect = false;
    // Set when every sortKey and the rows' == read only the rows and what they hold, which
    // stay unchanged while these props are shown, and the rows and columns may be let go of
    // on any thread: a sort of more than sortAsideFrom rows then reads keys and orders on a
    // worker thread. Until it is done the rows keep the
    // order they had, a row that took the place of another keeps that place, and new
    // rows come last; the table tells sorted() when the order is in.
    bool sortAside = false;
    // Held while these rows are shown or sorted: what rows that are pointers point into,
    // which a sort aside may still read after the screen let go of it.
    std::shared_ptr<const void> rowsOwner{};
};

// Where a key's thing is: the widget to click on and the rectangle in it.
class VeltrinTableKey : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    QWidget *surface() const { return m_surface; }
    QRect rect() const { return m_rect; }

private:
    friend class VeltrinTable;
    QPointer<QWidget> m_surface;
    QRect m_rect;
};

class VeltrinTable : public QAbstractScrollArea, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    QAccessibleInterface *createAccessible() override;
    static constexpr int headerHeight = 26;
    static constexpr int cellPadding = 8;
    static constexpr qreal markSize = 13;
    static constexpr qreal markGap = 4;
    static constexpr auto doubleClickWindow = std::chrono::microseconds(350000);

    static constexpr int sortAsideFrom = 5000;

    template <typename T>
    explicit VeltrinTable(VeltrinTableProps<T> props, QWidget *parent = nullptr) : VeltrinTable(parent)
    {
        setProps(std::move(props));
    }
    ~VeltrinTable() override;

    template <typename T> void setProps(VeltrinTableProps<T> props);

    // The clock that times double clicks (tests pass their own).
    void setClock(const Clock *clock);

    QString sortColumn() const { return m_sortColumn.value_or(QString()); }
    // Whether a sort runs on a worker thread; the rows are in its order once sorted() came.
    bool sorting() const { return m_job != nullptr; }
    bool isAscending() const { return m_ascending; }
    std::optional<QString> currentId() const { return m_currentId; }
    int rowCount() const { return m_rowCount; }
    // What the table says while it has no rows.
    const QString &emptyText() const { return m_emptyText; }
    // Ids of the rows in view, top first, and where a row in view is (in viewport coordinates).
    QStringList visibleRowIds() const;
    QRect rowRect(const QString &id) const;
    // Where a column's header label is (in the header's coordinates), and the header itself.
    QRect headerRect(const QString &columnId) const;
    QWidget *header() const { return m_header; }
    // The row id at sorted position `index`.
    QString idAt(int index) const { return m_rowId(m_order[index]); }

    // What screen readers read: columns, the text of the cell at a sorted position, the
    // positions in view (first, last; last < first when none) and where cells are, in the
    // table's own coordinates.
    int columnCount() const { return int(m_columns.size()); }
    QString columnLabel(int column) const;
    QString cellText(int index, int column) const;
    QString cellDescription(int index, int column) const;
    // The tooltip of the cell under `pos` (viewport coordinates): its description, then the
    // names of its marks, one a line.
    QString tooltipAt(QPoint pos) const;
    bool isSelectedAt(int index) const;
    std::pair<int, int> visibleRange() const;
    QRect cellRect(int index, int column) const;
    QRect headerCellRect(int column) const;
    // Selects the row at a sorted position as the keyboard does, and sorts as a header click does.
    void selectIndex(int index);
    // Adds the row at a sorted position to the selection, or takes it out, as Command+click
    // does; a table of one selected row selects it instead and cannot take it out. False
    // when nothing could change.
    bool setSelectedAt(int index, bool selected);
    void sortByColumn(int column);

signals:
    // A sort that ran on a worker thread is done and its order shown.
    void sorted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    friend class TableHeader;

    struct Column {
        QString id;
        QString label;
        std::function<VeltrinCell(int)> cell;
        std::function<VeltrinSortKey(int)> sortKey;
        std::optional<int> width;
        int flex;
        VeltrinAlign align;
        int minWidth;
    };

    struct SortJob;
    struct RowChanges;

    explicit VeltrinTable(QWidget *parent);
    void apply(std::vector<Column> columns, int rowCount, std::function<QString(int)> rowId,
               std::function<void(int)> open, QSet<QString> selected,
               std::function<void(const QSet<QString> &)> onSelect, const QString &initialSort,
               bool initialAscending, int rowHeight, QString emptyText, bool multiSelect, bool sortAside,
               const std::function<bool(int, int)> &sameAsBefore, bool appended);
    int sortedColumn() const;
    // Orders the rows now from those before: `changes` says where each went (null: all
    // are new), `keysKept` whether the keys read from them still hold. Reads only the keys
    // it lacks, and merges the new rows into the kept order where it can.
    void arrange(int rowsBefore, const RowChanges *changes, bool keysKept);
    // Orders the rows now when they are the rows before followed by new ones: only the
    // new rows' keys are read, and the order before is kept as it is until they are placed.
    void arrangeAppended(int rowsBefore, bool keysKept);
    // Runs the sort, on a worker thread when it is large and may, showing `shown` meanwhile.
    void startSort(const std::shared_ptr<SortJob> &job, std::vector<int> shown);
    void adopt(SortJob &job);
    void cancelSort();
    // Lets go of the rows of the props before and what holds them: on a worker thread when
    // they were given for sorting aside, as letting go of many rows takes a while.
    void letGo(bool aside, std::shared_ptr<const void> rows, std::shared_ptr<const void> owner);
    void relayout();
    void syncKeys();
    std::vector<std::pair<qreal, qreal>> columnSpans(qreal width) const;
    int indexAt(QPoint viewportPos) const;
    int currentIndex() const;
    void moveTo(int index);
    void scrollToIndex(int index);
    void clickRow(int index, Qt::KeyboardModifiers modifiers = {});
    // The rows from the anchor to `index`, in shown order; `index` alone without an anchor.
    QSet<QString> rangeTo(int index) const;
    void chooseRows(QSet<QString> ids);
    void headerClicked(int column);
    void paintCell(QPainter &p, const Column &column, int row, const QRectF &area,
                   const VeltrinPalette &pal) const;

    std::vector<Column> m_columns;
    int m_rowCount = 0;
    std::function<QString(int)> m_rowId;
    std::function<void(int)> m_open;
    QSet<QString> m_selected;
    std::function<void(const QSet<QString> &)> m_onSelect;
    int m_rowHeight = 28;
    QString m_emptyText;

    std::optional<QString> m_sortColumn; // taken once from the first props
    bool m_ascending = true;
    bool m_sortTaken = false;
    std::vector<int> m_order; // row indices in shown order
    // The sorted column's folded keys by row, with the column and direction they were read for.
    std::vector<VeltrinSortKey> m_keys;
    std::optional<QString> m_keysColumn;
    bool m_keysAscending = true;
    std::shared_ptr<const void> m_rowData; // the rows of the last props, to compare new ones with
    const std::type_info *m_rowType = nullptr;
    bool m_sortAside = false;
    struct Retired {
        std::vector<Column> columns;
        std::function<QString(int)> rowId;
        std::function<void(int)> open;
    } m_retired; // what read the rows before, until they are let go of
    std::shared_ptr<const void> m_rowsOwner;
    std::shared_ptr<SortJob> m_job; // the sort running on a worker thread

    bool m_multiSelect = false;
    std::optional<QString> m_currentId;
    std::optional<QString> m_anchorId; // where a Shift range starts
    std::optional<QPoint> m_pointer;
    QHash<QString, std::chrono::microseconds> m_lastClicks;
    const Clock *m_clock;

    QWidget *m_header;
    std::vector<VeltrinTableKey *> m_headerKeys;
    std::vector<VeltrinTableKey *> m_rowKeys;
};

template <typename T> void VeltrinTable::setProps(VeltrinTableProps<T> props)
{
    using Rows = VeltrinRows<T>;
    auto rows = std::make_shared<const Rows>(props.pagedRows.empty() ? Rows(std::move(props.rows))
                                                                     : std::move(props.pagedRows));
    std::vector<Column> columns;
    for (auto &c : props.columns) {
        auto cell = std::move(c.cell);
        auto key = std::move(c.sortKey);
        columns.push_back({c.id, c.label,
                           [rows, cell](int i) { return cell ? cell((*rows)[i]) : VeltrinCell(); },
                           [rows, key](int i) { return key ? key((*rows)[i]) : VeltrinSortKey(QString()); },
                           c.width, c.flex, c.align, c.minWidth});
    }
    auto rowId = [rows, id = std::move(props.rowId)](int i) {
        return id ? id((*rows)[i]) : QString::number(i);
    };
    std::function<void(int)> open;
    if (props.onOpen)
        open = [rows, onOpen = std::move(props.onOpen)](int i) { onOpen((*rows)[i]); };
    auto before = m_rowType == &typeid(T) ? std::static_pointer_cast<const Rows>(m_rowData)
                                          : std::shared_ptr<const Rows>();
    const bool appended = before && rows->startsWith(*before);
    std::function<bool(int, int)> sameAsBefore;
    if constexpr (std::equality_comparable<T>) {
        if (before && !appended) {
            sameAsBefore = [before, rows](int was, int now) { return (*before)[was] == (*rows)[now]; };
        }
    }
    auto rowsBefore = std::exchange(m_rowData, rows);
    m_rowType = &typeid(T);
    auto ownerBefore = std::exchange(m_rowsOwner, std::move(props.rowsOwner));
    const bool asideBefore = m_sortAside;
    apply(std::move(columns), int(rows->size()), std::move(rowId), std::move(open), std::move(props.selected),
          std::move(props.onSelect), props.initialSortColumn, props.initialAscending, props.rowHeight,
          std::move(props.emptyText), props.multiSelect, props.sortAside, sameAsBefore, appended);
    sameAsBefore = nullptr;
    before.reset();
    letGo(asideBefore, std::move(rowsBefore), std::move(ownerBefore));
}

} // namespace quorvel
