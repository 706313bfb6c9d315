/*
 * Draws and drives a table whose rows stay with its owner: the table asks for ids, cells and sort
 * keys by row number and keeps the display order in m_order, which maps a place on screen (index)
 * to a row. New data enters through apply, which arranges the rows and then lays out the scroll
 * bar, header and key objects. Sorting runs inside a SortJob, either at once or on a pool thread,
 * and adopt takes a worker's result back on the UI thread. Folded keys are kept after a sort so
 * that the next one reads only new rows and can merge them in. Clicks and keys end in onSelect or
 * open; the selection itself changes when the owner hands a new set to apply. Any change of rows
 * must stop a running sort first, because the worker may be reading them.
 */
#include "kit/VeltrinTable.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinIcon.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinTheme.h"
#include "util/Clock.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QThreadPool>
#include <QToolTip>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numeric>

namespace quorvel {

namespace {

constexpr int chevronSize = 9;
constexpr int chevronGap = 4;

// Built on each call rather than kept, so the header takes its colour from the palette of the
// moment.
VeltrinTextStyle headerStyle()
{
    return VeltrinText::body(VeltrinTheme::palette().textSecondary, QFont::DemiBold).withSize(11);
}

// Both end and right map to the right edge, and everything else but center falls through to the
// left.
Qt::Alignment qtAlign(VeltrinAlign align)
{
    switch (align) {
    case VeltrinAlign::center:
        return Qt::AlignHCenter;
    case VeltrinAlign::end:
    case VeltrinAlign::right:
        return Qt::AlignRight;
    case VeltrinAlign::start:
        break;
    }
    return Qt::AlignLeft;
}

} // namespace

// The header row: sorting labels over the body's columns, then a hairline.
class TableHeader : public QWidget {
public:
    explicit TableHeader(VeltrinTable *table) : QWidget(table), m_table(table)
    {
        // The whole strip reacts to clicks, so one cursor serves every column.
        setCursor(Qt::PointingHandCursor);
        VeltrinTheme::follow(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &pal = VeltrinTheme::palette();
        QPainter p(this);
        p.fillRect(rect(), pal.bar);
        // The hairline lies at y = headerHeight, just below the labels, which is why relayout
        // makes this widget headerHeight + 1 high.
        p.fillRect(QRect(0, VeltrinTable::headerHeight, width(), 1), pal.separator);
        const auto style = headerStyle();
        const QFontMetricsF fm(style.font);
        // The same columnSpans call places the body's cells, so labels and cells line up as long
        // as both are given the same width.
        const auto spans = m_table->columnSpans(width());
        for (size_t i = 0; i < m_table->m_columns.size(); ++i) {
            const auto &column = m_table->m_columns[i];
            const QRectF cell(spans[i].first + VeltrinTable::cellPadding, 0,
                              spans[i].second - 2 * VeltrinTable::cellPadding, VeltrinTable::headerHeight);
            const bool sorted = m_table->m_sortColumn == column.id;
            // The sorted column gives up space for the chevron before its label is elided: a cell
            // 100 wide leaves 100 - 4 - 9 = 87 for the text. The max below keeps a very narrow
            // cell from asking for a negative width.
            const qreal room = cell.width() - (sorted ? chevronGap + chevronSize : 0);
            const QString text = fm.elidedText(column.label, Qt::ElideRight, std::max<qreal>(0, room));
            const qreal textWidth = std::min(fm.horizontalAdvance(text), std::max<qreal>(0, room));
            // Label and chevron are aligned as one block, so a centred or right-aligned label
            // shifts left when its column becomes the sorted one.
            const qreal blockWidth = textWidth + (sorted ? chevronGap + chevronSize : 0);
            qreal x = cell.left();
            const auto align = qtAlign(column.align);
            if (align & Qt::AlignHCenter)
                x = cell.center().x() - blockWidth / 2;
            else if (align & Qt::AlignRight)
                x = cell.right() - blockWidth;
            // The text is elided already and x holds the alignment, so it is painted from the
            // left; the extra pixel gives it a little slack.
            VeltrinLabel::paintElided(p, QRectF(x, 0, textWidth + 1, cell.height()), text, style,
                                      Qt::AlignLeft | Qt::AlignVCenter);
            if (sorted) {
                const QRectF chevron(x + textWidth + chevronGap, (cell.height() - chevronSize) / 2,
                                     chevronSize, chevronSize);
                paintVeltrinGlyph(p, chevron,
                                  m_table->m_ascending ? VeltrinGlyph::chevronUp : VeltrinGlyph::chevronDown,
                                  pal.textSecondary);
            }
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const qreal x = event->position().x();
        const auto spans = m_table->columnSpans(width());
        // Spans are half-open, so a release exactly on a boundary belongs to the column on its
        // right. Space beyond the last column does nothing.
        for (size_t i = 0; i < spans.size(); ++i) {
            if (x >= spans[i].first && x < spans[i].first + spans[i].second) {
                m_table->headerClicked(int(i));
                return;
            }
        }
    }

private:
    VeltrinTable *m_table;
};

// Where each of the rows before went among the rows now (-1: gone), the rows now that
// were not there before, and for a row gone the new row that came in its place (-1: none).
struct VeltrinTable::RowChanges {
    std::vector<int> moved;
    std::vector<int> added;
    std::vector<int> takenBy;
};

namespace {

// Walks both lists in step; none when they part for longer than a few rows at a time.
std::optional<std::pair<std::vector<int>, std::vector<int>>>
walkRows(int before, int now, const std::function<bool(int, int)> &same, std::vector<int> &takenBy)
{
    constexpr int reach = 32; // rows gone and added together at one place, at most
    // Every row counts as gone until a match is found, so rows left over at the end of the old
    // list need no step of their own.
    std::vector<int> moved(size_t(before), -1);
    std::vector<int> added;
    int i = 0;
    int j = 0;
    while (i < before && j < now) {
        if (same(i, j)) {
            // While the lists agree, each old row is paired with the new one and both sides
            // advance; pairs therefore keep their relative order, and a row that moved past others
            // counts as gone and added.
            moved[size_t(i++)] = j++;
            continue;
        }
        bool found = false;
        // Looks for the nearest place where the lists meet again, trying the smallest total of
        // gone and added rows first. From A B C to A X C the lists part at B and X; step 2 with
        // one gone and one added finds C, so X is added and takenBy[1] = 1. A mismatch costs at
        // most 560 comparisons before the walk gives up.
        for (int step = 1; step <= reach && !found; ++step) {
            for (int gone = 0; gone <= step && !found; ++gone) {
                const int came = step - gone;
                if (i + gone < before && j + came < now && same(i + gone, j + came)) {
                    for (int k = 0; k < came; ++k) {
                        added.push_back(j + k);
                        // Gone and added rows at one spot are paired from the top; added rows
                        // beyond the number gone replace nothing.
                        if (k < gone)
                            takenBy[size_t(i + k)] = j + k;
                    }
                    i += gone;
                    j += came;
                    found = true;
                }
            }
        }
        // No common row lies ahead within reach, which is also the case when only the last row was
        // replaced. The caller then reads every key afresh.
        if (!found)
            return std::nullopt;
    }
    // The old list is used up, so whatever remains of the new one was added at the end.
    for (; j < now; ++j)
        added.push_back(j);
    return std::pair{std::move(moved), std::move(added)};
}

} // namespace

// The header is a child of the table and not of the viewport, so it stays in place while the rows
// scroll.
VeltrinTable::VeltrinTable(QWidget *parent)
    : QAbstractScrollArea(parent), m_clock(&Clock::system()), m_header(new TableHeader(this))
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Reserves the strip above the viewport that the header and its hairline fill.
    setViewportMargins(0, headerHeight + 1, 0, 0);
    // Without tracking, moves arrive only while a button is down, and the hovered row would not
    // follow the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    VeltrinTheme::follow(this, [this] { viewport()->update(); });
}

void VeltrinTable::setClock(const Clock *clock)
{
    // The clock is borrowed, not owned: it has to stay alive for as long as the table may use it
    // to time clicks.
    m_clock = clock ? clock : &Clock::system();
}

void VeltrinTable::apply(std::vector<Column> columns, int rowCount, std::function<QString(int)> rowId,
                         std::function<void(int)> open, QSet<QString> selected,
                         std::function<void(const QSet<QString> &)> onSelect, const QString &initialSort,
                         bool initialAscending, int rowHeight, QString emptyText, bool multiSelect,
                         bool sortAside, const std::function<bool(int, int)> &sameAsBefore, bool appended)
{
    // A sort still running reads the rows before: it stops before they may go.
    cancelSort();
    m_multiSelect = multiSelect;
    m_sortAside = sortAside;
    // Columns are compared by id and in order, so reordering them counts as a change. This and the
    // label check must come before the exchange below, which empties the incoming list.
    const bool columnsChanged = columns.size() != m_columns.size() ||
                                !std::equal(columns.begin(), columns.end(), m_columns.begin(),
                                            [](const Column &a, const Column &b) { return a.id == b.id; });
    // A column that keeps its id but gets another label is taken to hold other values, so its
    // cached sort keys are not reused.
    const bool labelsChanged =
        columnsChanged || !std::equal(columns.begin(), columns.end(), m_columns.begin(),
                                      [](const Column &a, const Column &b) { return a.label == b.label; });
    const int rowsBefore = m_rowCount;
    // The replaced columns and functions are parked in m_retired instead of being destroyed here,
    // since they may hold the old rows; letGo decides on which thread they go.
    m_retired.columns = std::exchange(m_columns, std::move(columns));
    m_rowCount = rowCount;
    m_retired.rowId = std::exchange(m_rowId, std::move(rowId));
    m_retired.open = std::exchange(m_open, std::move(open));
    m_selected = std::move(selected);
    m_onSelect = std::move(onSelect);
    // The row height divides scroll positions throughout, so it is never allowed to be zero.
    m_rowHeight = std::max(1, rowHeight);
    m_emptyText = std::move(emptyText);
    if (!m_sortTaken) {
        // The sort state is taken once; later props do not move it.
        m_sortTaken = true;
        if (!initialSort.isEmpty())
            m_sortColumn = initialSort;
        m_ascending = initialAscending;
    }
    // Header key objects follow the set of columns and are rebuilt only when the ids differ;
    // syncKeys gives them their rectangles, which relayout calls below.
    if (columnsChanged) {
        for (auto *key : m_headerKeys)
            delete key;
        m_headerKeys.clear();
        for (const auto &column : m_columns) {
            auto *key = new VeltrinTableKey(this);
            key->setObjectName(QStringLiteral("col-") + column.id);
            key->m_surface = m_header;
            m_headerKeys.push_back(key);
        }
    }
    // The owner states that rows were only added at the end, so no walk is needed and sameAsBefore
    // is not consulted.
    if (appended) {
        arrangeAppended(rowsBefore, !labelsChanged);
        relayout();
        m_header->update();
        return;
    }
    // Unsorted rows are shown as they come: where each went does not matter.
    std::optional<RowChanges> changes;
    // rowsBefore is the old count and m_rowCount the new one; the comparison receives an old row
    // number first and a new one second.
    if (sameAsBefore && sortedColumn() >= 0) {
        std::vector<int> takenBy(size_t(rowsBefore), -1);
        if (auto walked = walkRows(rowsBefore, m_rowCount, sameAsBefore, takenBy))
            changes = RowChanges{std::move(walked->first), std::move(walked->second), std::move(takenBy)};
    }
    arrange(rowsBefore, changes ? &*changes : nullptr, !labelsChanged);
    relayout();
    m_header->update();
}

// Gives -1 both when nothing is sorted and when the sorted id is no longer among the columns; rows
// then show in the owner's order, and the remembered id takes effect again if the column returns.
int VeltrinTable::sortedColumn() const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_sortColumn && m_columns[i].id == *m_sortColumn)
            return int(i);
    }
    return -1;
}

// A sort, on the UI thread or a worker: reads the keys of `toRead` into `keys`, then
// orders every row, merging into the kept order when `merge` (rows before in `order`,
// `moved` saying where each went, `toRead` the rows added).
struct VeltrinTable::SortJob {
    std::function<VeltrinSortKey(int)> sortKey;
    // Keeps the rows alive while a worker reads them; set only for jobs that go to the pool.
    std::shared_ptr<const void> rowsOwner;
    // Has one place per row now. Keys carried over from the last sort are already in it, and
    // readKeys fills the rest.
    std::vector<VeltrinSortKey> keys;
    std::vector<int> toRead;
    bool merge = false;
    std::vector<int> order;
    // Used only when merging: the old order speaks in old row numbers, and this translates them
    // into new ones.
    std::vector<int> moved;
    QString column;
    bool ascending = true;

    // A worker's: the table drops the job when it cancels or goes, and the worker lets go
    // of the rows (its copy of sortKey holds them) before it orders.
    VeltrinTable *table = nullptr;
    // Set under the mutex but also read without it, so a long read can notice it without locking
    // for each row.
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable readingDone;
    // True only while the worker may touch the owner's rows; cancelSort waits for it to drop. The
    // check of cancelled and the setting of this flag share one lock, so a job either sees the
    // cancel or is waited for.
    bool reading = false;

    void readKeys()
    {
        int n = 0;
        for (const int row : toRead) {
            // Looks at the flag once every 256 rows. Stopping here leaves some keys unread, which
            // does no harm because run returns before sorting a cancelled job.
            if ((++n & 255) == 0 && cancelled.load(std::memory_order_relaxed))
                break;
            keys[size_t(row)] = veltrinFoldedSortKey(sortKey(row));
        }
        // Both references must go before reading is cleared: once cancelSort returns, the worker
        // then holds nothing of the owner's rows.
        sortKey = nullptr;
        rowsOwner.reset();
    }
    void sort()
    {
        std::optional<std::vector<int>> merged;
        // Merging takes toRead as the list of added rows and uses it up, so keys must have been
        // read first.
        if (merge)
            merged = veltrinReorder(order, moved, std::move(toRead), keys, ascending);
        // Numbers beside texts: every key is at hand, only the order is made again.
        order = merged ? std::move(*merged) : veltrinSortOrder(keys, ascending);
    }
    // On a worker thread; the order reaches the table on the UI thread.
    static void run(const std::shared_ptr<SortJob> &job)
    {
        {
            std::scoped_lock lock(job->mutex);
            // A job cancelled while still queued ends here without touching a row.
            if (job->cancelled)
                return;
            job->reading = true;
        }
        job->readKeys();
        {
            std::scoped_lock lock(job->mutex);
            job->reading = false;
        }
        job->readingDone.notify_all();
        // A cancel during the read lands here. One that comes later lets the sort finish, but that
        // works only on the job's own vectors and its result is dropped below.
        if (job->cancelled)
            return;
        job->sort();
        // Posted to the application object rather than to the table, which may be gone by then.
        // The flag is tested on the UI thread, where cancelSort also runs, so the table cannot
        // disappear between the test and adopt.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [job] {
                if (!job->cancelled)
                    job->table->adopt(*job);
            },
            Qt::QueuedConnection);
    }
};

VeltrinTable::~VeltrinTable()
{
    // The job holds a plain pointer to this table; cancelling keeps a result already posted from
    // using it.
    cancelSort();
}

void VeltrinTable::letGo(bool aside, std::shared_ptr<const void> rows, std::shared_ptr<const void> owner)
{
    // Emptied in either case. Without a move to the pool, the retired functions are destroyed on
    // this thread when the method returns.
    auto retired = std::exchange(m_retired, {});
    // The task's body is empty because its captures are the work: they are released on a pool
    // thread, so freeing a large set of rows does not hold up the UI.
    if (aside && rows)
        QThreadPool::globalInstance()->start(
            [retired = std::move(retired), rows = std::move(rows), owner = std::move(owner)] {});
}

void VeltrinTable::cancelSort()
{
    // Only sorts on a worker are kept in m_job, so after a sort done at once, or none, there is
    // nothing to stop.
    const auto job = std::exchange(m_job, nullptr);
    if (!job)
        return;
    // Waits only while the worker reads rows, which a screen may free once it gave new ones.
    std::unique_lock lock(job->mutex);
    job->cancelled = true;
    job->readingDone.wait(lock, [&] { return !job->reading; });
}

void VeltrinTable::adopt(SortJob &job)
{
    // The posted call still holds the job, so the reference stays valid after the table lets go of
    // its own.
    m_job.reset();
    m_order = std::move(job.order);
    m_keys = std::move(job.keys);
    // Setting the column marks the keys as usable again; it was cleared when the sort began.
    m_keysColumn = job.column;
    m_keysAscending = job.ascending;
    // Other rows may now stand at the visible places, so the key objects need new names before
    // anyone hears of the new order.
    syncKeys();
    viewport()->update();
    emit sorted();
}

void VeltrinTable::arrange(int rowsBefore, const RowChanges *changes, bool keysKept)
{
    cancelSort();
    // Without a sorted column the order is simply 0, 1, 2 and so on, and cached keys are dropped
    // because nothing would keep them in step with the rows.
    const int column = sortedColumn();
    if (column < 0) {
        m_keys.clear();
        m_keysColumn.reset();
        m_order.resize(size_t(m_rowCount));
        std::iota(m_order.begin(), m_order.end(), 0);
        return;
    }
    const bool orderKept = m_order.size() == size_t(rowsBefore);
    // Old keys are reusable only if the labels held, it is known where each row went, and they
    // were read for the column sorted now. The size checks guard the indexing by old row number
    // below.
    const bool keysHold = keysKept && changes && orderKept && m_keysColumn && m_keysColumn == m_sortColumn &&
                          m_keys.size() == size_t(rowsBefore);
    auto job = std::make_shared<SortJob>();
    job->keys.resize(size_t(m_rowCount));
    if (keysHold) {
        // Keys travel to their rows' new numbers; those of rows that went are left behind and
        // cleared below.
        for (int i = 0; i < rowsBefore; ++i) {
            if (changes->moved[size_t(i)] >= 0)
                job->keys[size_t(changes->moved[size_t(i)])] = std::move(m_keys[size_t(i)]);
        }
    }
    // What is shown until sorted: the rows before in their order, a row that came in the
    // place of one gone in that place, then the other new rows.
    std::vector<int> shown;
    shown.reserve(size_t(m_rowCount));
    if (changes && orderKept) {
        std::vector<bool> placed(size_t(m_rowCount), false);
        // With the order 2 0 1 and row 0 gone, moved is -1 0 1 and the result is 1 0: the rest
        // keep their places relative to each other.
        for (const int row : m_order) {
            int now = changes->moved[size_t(row)];
            if (now < 0)
                now = changes->takenBy[size_t(row)];
            if (now >= 0) {
                shown.push_back(now);
                placed[size_t(now)] = true;
            }
        }
        // Rows that took a gone row's place were shown already; placed keeps them from appearing
        // twice.
        for (const int row : changes->added) {
            if (!placed[size_t(row)])
                shown.push_back(row);
        }
    } else {
        shown.resize(size_t(m_rowCount));
        std::iota(shown.begin(), shown.end(), 0);
    }
    m_keys.clear();
    // Until the sort ends no keys are at hand. If another change comes before then, the empty
    // column makes it read all keys instead of trusting moved-out ones.
    m_keysColumn.reset();
    job->column = *m_sortColumn;
    job->ascending = m_ascending;
    if (keysHold) {
        job->toRead = changes->added;
        // A second click on the same header keeps the keys but turns the direction, so nothing is
        // read and the order is made anew. Simply reversing it would also reverse rows with equal
        // keys.
        job->merge = m_keysAscending == m_ascending;
    } else {
        job->toRead.resize(size_t(m_rowCount));
        std::iota(job->toRead.begin(), job->toRead.end(), 0);
    }
    if (job->merge && job->toRead.empty()) {
        // Rows only went: the kept order holds.
        m_order = std::move(shown);
        m_keys = std::move(job->keys);
        m_keysColumn = job->column;
        m_keysAscending = job->ascending;
        return;
    }
    if (job->merge) {
        // Copied while m_order still holds the old order; startSort replaces it.
        job->order = m_order;
        job->moved = changes->moved;
    }
    job->sortKey = m_columns[size_t(column)].sortKey;
    startSort(job, std::move(shown));
}

// Relies on the first rowsBefore rows being the same rows under the same numbers, so the new count
// must not be smaller. It then differs from arrange in moving the keys over as a whole.
void VeltrinTable::arrangeAppended(int rowsBefore, bool keysKept)
{
    cancelSort();
    const int column = sortedColumn();
    const bool orderKept = m_order.size() == size_t(rowsBefore);
    if (column >= 0 &&
        !(keysKept && orderKept && m_keysColumn == m_sortColumn && m_keys.size() == size_t(rowsBefore))) {
        // The keys before are not at hand (a sort was stopped, or the columns changed).
        RowChanges same{std::vector<int>(size_t(rowsBefore)), {}, std::vector<int>(size_t(rowsBefore), -1)};
        // Describes the append as changes in which every old row stays put, so arrange still shows
        // the kept order followed by the new rows while it reads all keys.
        std::iota(same.moved.begin(), same.moved.end(), 0);
        for (int row = rowsBefore; row < m_rowCount; ++row)
            same.added.push_back(row);
        arrange(rowsBefore, &same, keysKept);
        return;
    }
    if (orderKept && m_rowCount == rowsBefore)
        return; // the same rows (another selection, say): order and keys hold
    // Reached only with no sorted column, since a sorted table without a kept order went to
    // arrange above.
    if (!orderKept) {
        m_order.resize(size_t(rowsBefore));
        std::iota(m_order.begin(), m_order.end(), 0);
    }
    // Until sorted, the new rows follow the order before.
    std::vector<int> shown = m_order;
    for (int row = rowsBefore; row < m_rowCount; ++row)
        shown.push_back(row);
    if (column < 0) {
        m_order = std::move(shown);
        return;
    }
    auto job = std::make_shared<SortJob>();
    // Every row before keeps its index, and so its key: the keys move over whole.
    job->keys = std::move(m_keys);
    job->keys.resize(size_t(m_rowCount));
    m_keys.clear();
    m_keysColumn.reset();
    job->column = *m_sortColumn;
    job->ascending = m_ascending;
    // If the direction differs from that of the kept order, the old keys still serve but every row
    // is ordered again.
    job->merge = m_keysAscending == m_ascending;
    for (int row = rowsBefore; row < m_rowCount; ++row)
        job->toRead.push_back(row);
    if (job->merge) {
        job->order = m_order;
        job->moved.resize(size_t(rowsBefore));
        std::iota(job->moved.begin(), job->moved.end(), 0);
    }
    job->sortKey = m_columns[size_t(column)].sortKey;
    startSort(job, std::move(shown));
}

void VeltrinTable::startSort(const std::shared_ptr<SortJob> &job, std::vector<int> shown)
{
    // Small tables sort at once so the new order shows without an interim one; larger ones show
    // the provisional order and get the final one through adopt. Only that second way emits
    // sorted.
    if (m_sortAside && m_rowCount > sortAsideFrom) {
        job->rowsOwner = m_rowsOwner;
        m_order = std::move(shown);
        job->table = this;
        m_job = job;
        QThreadPool::globalInstance()->start([job] { SortJob::run(job); });
        return;
    }
    // Here the keys are read and sorted before returning, so the provisional order in shown is not
    // used.
    job->readKeys();
    job->sort();
    m_order = std::move(job->order);
    m_keys = std::move(job->keys);
    m_keysColumn = job->column;
    m_keysAscending = job->ascending;
}

void VeltrinTable::relayout()
{
    const int content = m_rowCount * m_rowHeight;
    const int page = viewport()->height();
    // With 100 rows of 20 and a page of 500 the range is 0 to 1500, which puts the last row at the
    // bottom edge. Rows that all fit give the range 0 to 0.
    verticalScrollBar()->setRange(0, std::max(0, content - page));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(m_rowHeight);
    m_header->setGeometry(0, 0, viewport()->width(), headerHeight + 1);
    syncKeys();
    viewport()->update();
}

std::vector<std::pair<qreal, qreal>> VeltrinTable::columnSpans(qreal width) const
{
    qreal fixed = 0;
    int flex = 0;
    for (const auto &c : m_columns) {
        if (c.width)
            fixed += *c.width;
        else
            flex += std::max(0, c.flex);
    }
    // Shared columns whose share falls below their least width take that width, and the
    // others share what is left, until every share holds.
    std::vector<bool> atLeast(m_columns.size(), false);
    qreal room = std::max<qreal>(0, width - fixed);
    qreal share = flex > 0 ? room / flex : 0;
    // Take a width of 400, one column fixed at 100 and two with flex 1 and least widths 200 and
    // 50. The first share is 150, so the first shared column takes 200; the other then gets the
    // remaining 100, and a second pass finds that this holds. Each pass but the last settles at
    // least one column, so the loop ends.
    for (bool settled = false; !settled && flex > 0;) {
        settled = true;
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            const auto &c = m_columns[i];
            if (c.width || atLeast[i] || share * std::max(0, c.flex) >= c.minWidth)
                continue;
            atLeast[i] = true;
            room = std::max<qreal>(0, room - c.minWidth);
            flex -= std::max(0, c.flex);
            settled = false;
        }
        share = flex > 0 ? room / flex : 0;
    }
    // Least widths that would squeeze the other shared columns to nearly nothing give way:
    // every column stays in sight, shared as its flex says.
    constexpr qreal leastLeft = 32;
    bool squeezed = false;
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        squeezed |= !m_columns[i].width && !atLeast[i] && m_columns[i].flex > 0 &&
                    share * m_columns[i].flex < leastLeft;
    // With a width of 300 and two flex 1 columns of least widths 280 and 10, the second would keep
    // only 20, below 32. The least widths are then dropped and both get 150.
    if (squeezed && std::find(atLeast.begin(), atLeast.end(), true) != atLeast.end()) {
        std::fill(atLeast.begin(), atLeast.end(), false);
        int all = 0;
        for (const auto &c : m_columns)
            all += c.width ? 0 : std::max(0, c.flex);
        share = all > 0 ? std::max<qreal>(0, width - fixed) / all : 0;
    }
    std::vector<std::pair<qreal, qreal>> spans;
    qreal x = 0;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const auto &c = m_columns[i];
        const qreal w = c.width ? *c.width : atLeast[i] ? qreal(c.minWidth) : share * std::max(0, c.flex);
        spans.emplace_back(x, w);
        x += w;
    }
    return spans;
}

// Keeps a small set of key objects in step with what is on screen, so rows can be looked up by
// name. Must run after any change of order, scroll position or size.
void VeltrinTable::syncKeys()
{
    const auto spans = columnSpans(viewport()->width());
    for (size_t i = 0; i < m_headerKeys.size() && i < spans.size(); ++i)
        m_headerKeys[i]->m_rect = QRectF(spans[i].first, 0, spans[i].second, headerHeight).toRect();

    const int top = verticalScrollBar()->value();
    const int first = top / m_rowHeight;
    // The last pixel in view is at top + height - 1. With rows of 20, top 30 and height 50, first
    // is 1 and last is 79 / 20 = 3.
    const int last = std::min(m_rowCount - 1, (top + viewport()->height() - 1) / m_rowHeight);
    size_t used = 0;
    for (int index = first; index <= last && m_rowCount > 0; ++index, ++used) {
        // Key objects are reused from the top and added only when more rows fit than before, so
        // scrolling does not create new ones.
        if (used == m_rowKeys.size())
            m_rowKeys.push_back(new VeltrinTableKey(this));
        auto *key = m_rowKeys[used];
        key->setObjectName(QStringLiteral("row-") + idAt(index));
        key->m_surface = viewport();
        key->m_rect = QRect(0, index * m_rowHeight - top, viewport()->width(), m_rowHeight);
    }
    // Keys of rows that left the view lose their names, so lookups find only rows in view.
    for (size_t i = used; i < m_rowKeys.size(); ++i)
        m_rowKeys[i]->setObjectName(QString());
}

QString VeltrinTable::columnLabel(int column) const
{
    return column >= 0 && column < columnCount() ? m_columns[column].label : QString();
}

QString VeltrinTable::cellText(int index, int column) const
{
    if (index < 0 || index >= m_rowCount || column < 0 || column >= columnCount())
        return {};
    // The index is a place on screen; m_order turns it into the owner's row number. Mark names are
    // appended because the marks are drawn as glyphs only.
    const VeltrinCell cell = m_columns[column].cell(m_order[index]);
    QString text = cell.text;
    for (const auto &mark : cell.marks)
        text += QStringLiteral(", ") + mark.name;
    return text;
}

QString VeltrinTable::cellDescription(int index, int column) const
{
    if (index < 0 || index >= m_rowCount || column < 0 || column >= columnCount())
        return {};
    return m_columns[column].cell(m_order[index]).description;
}

bool VeltrinTable::isSelectedAt(int index) const
{
    // The empty check comes first so that no id has to be fetched when nothing is selected.
    return index >= 0 && index < m_rowCount && !m_selected.isEmpty() && m_selected.contains(idAt(index));
}

std::pair<int, int> VeltrinTable::visibleRange() const
{
    const int top = verticalScrollBar()->value();
    const int first = top / m_rowHeight;
    // With no rows this is -1, giving the pair 0 and -1, so a loop from first to last does not
    // run.
    const int last = std::min(m_rowCount - 1, (top + viewport()->height() - 1) / m_rowHeight);
    return {first, last};
}

QRect VeltrinTable::cellRect(int index, int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    const auto span = columnSpans(viewport()->width())[column];
    const QRectF cell(span.first, index * m_rowHeight - verticalScrollBar()->value(), span.second,
                      m_rowHeight);
    // Moves the rectangle from viewport to table coordinates, past the header strip. A row
    // scrolled out of view gives a rectangle outside the viewport.
    return cell.toRect().translated(viewport()->pos());
}

QRect VeltrinTable::headerCellRect(int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    const auto span = columnSpans(viewport()->width())[column];
    return QRectF(span.first, 0, span.second, headerHeight).toRect().translated(m_header->pos());
}

void VeltrinTable::selectIndex(int index)
{
    if (index >= 0 && index < m_rowCount)
        moveTo(index);
}

bool VeltrinTable::setSelectedAt(int index, bool selected)
{
    if (index < 0 || index >= m_rowCount)
        return false;
    // With single selection a row can be chosen but not cleared, so a request to deselect changes
    // nothing and returns false.
    if (!m_multiSelect) {
        if (selected)
            moveTo(index);
        return selected;
    }
    const QString id = idAt(index);
    // Works on a copy: the owner receives the wished-for set through chooseRows, and m_selected
    // stays as apply last set it.
    QSet<QString> ids = m_selected;
    if (selected)
        ids.insert(id);
    else
        ids.remove(id);
    m_currentId = id;
    m_anchorId = id;
    chooseRows(std::move(ids));
    return true;
}

void VeltrinTable::sortByColumn(int column)
{
    if (column >= 0 && column < columnCount())
        headerClicked(column);
}

QStringList VeltrinTable::visibleRowIds() const
{
    QStringList ids;
    for (auto *key : m_rowKeys) {
        // Unused key objects have empty names; mid(4) cuts the "row-" that syncKeys puts before
        // the id.
        if (!key->objectName().isEmpty())
            ids.append(key->objectName().mid(4));
    }
    return ids;
}

// Finds only rows in view, since the others have no named key; an empty rectangle means the row is
// off screen or unknown.
QRect VeltrinTable::rowRect(const QString &id) const
{
    for (auto *key : m_rowKeys) {
        if (key->objectName() == QStringLiteral("row-") + id)
            return key->rect();
    }
    return {};
}

QRect VeltrinTable::headerRect(const QString &columnId) const
{
    for (auto *key : m_headerKeys) {
        if (key->objectName() == QStringLiteral("col-") + columnId)
            return key->rect();
    }
    return {};
}

void VeltrinTable::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void VeltrinTable::scrollContentsBy(int, int)
{
    syncKeys();
    viewport()->update();
}

int VeltrinTable::indexAt(QPoint pos) const
{
    // Checked apart because integer division rounds toward zero: -5 / 20 would otherwise count as
    // row 0.
    if (pos.y() < 0)
        return -1;
    const int index = (pos.y() + verticalScrollBar()->value()) / m_rowHeight;
    return index < m_rowCount ? index : -1;
}

void VeltrinTable::paintCell(QPainter &p, const Column &column, int row, const QRectF &area,
                             const VeltrinPalette &pal) const
{
    // Takes the owner's row number and not a place on screen; callers go through m_order first.
    const VeltrinCell cell = column.cell(row);
    const auto align = qtAlign(column.align);
    // Marks follow a badge; after text they take the cell's right end.
    const qreal marksWidth = qreal(cell.marks.size()) * (markSize + markGap);
    // Each mark counts with one gap, and adding a gap here makes the last mark end exactly at the
    // cell's right edge, with one gap left between text and marks.
    qreal marksLeft = area.right() - marksWidth + markGap;
    if (cell.badge) {
        const QSize size = VeltrinBadge::sizeFor(cell.text);
        qreal x = area.left();
        if (align & Qt::AlignHCenter)
            x = area.center().x() - (size.width() + marksWidth) / 2.0;
        else if (align & Qt::AlignRight)
            x = area.right() - size.width() - marksWidth;
        p.save();
        // A badge keeps its own size however narrow the column is, so the clip stops it from
        // running into the next cell.
        p.setClipRect(area);
        VeltrinBadge::paint(p, QPointF(x, area.center().y() - size.height() / 2.0), cell.text, *cell.badge);
        p.restore();
        marksLeft = x + size.width() + markGap;
    } else {
        VeltrinLabel::paintElided(p, area.adjusted(0, 0, -marksWidth, 0), cell.text,
                                  VeltrinText::body(pal.text), align | Qt::AlignVCenter);
    }
    p.save();
    p.setClipRect(area);
    for (const auto &mark : cell.marks) {
        paintVeltrinGlyph(p, QRectF(marksLeft, area.center().y() - markSize / 2.0, markSize, markSize),
                          mark.glyph, pal.tone(mark.tone));
        marksLeft += markSize + markGap;
    }
    p.restore();
}

QString VeltrinTable::tooltipAt(QPoint pos) const
{
    const int index = indexAt(pos);
    if (index < 0)
        return {};
    const auto spans = columnSpans(viewport()->width());
    for (int c = 0; c < columnCount(); ++c) {
        if (pos.x() < spans[c].first || pos.x() >= spans[c].first + spans[c].second)
            continue;
        const VeltrinCell cell = m_columns[c].cell(m_order[index]);
        QStringList lines;
        if (!cell.description.isEmpty())
            lines << cell.description;
        for (const auto &mark : cell.marks)
            lines << mark.name;
        return lines.join(QLatin1Char('\n'));
    }
    return {};
}

void VeltrinTable::paintEvent(QPaintEvent *event)
{
    const auto &pal = VeltrinTheme::palette();
    QPainter p(viewport());
    if (hasFocus()) {
        // The focus ring runs just inside the body's edge, above everything painted below.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(pal.accent, 2));
        p.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
        p.restore();
        // Keeps the rows painted below from covering the ring.
        p.setClipRect(viewport()->rect().adjusted(2, 2, -2, -2));
    }
    if (m_rowCount == 0) {
        VeltrinLabel::paintElided(p, viewport()->rect(), m_emptyText, VeltrinText::secondary(),
                                  Qt::AlignCenter);
        return;
    }
    const int top = verticalScrollBar()->value();
    const QRect dirty = event->rect();
    // Only rows touched by the dirty area are painted. QRect::bottom is the last pixel inside, so
    // no 1 is subtracted as in visibleRange.
    const int first = (top + dirty.top()) / m_rowHeight;
    const int last = std::min(m_rowCount - 1, (top + dirty.bottom()) / m_rowHeight);
    const int hovered = m_pointer ? indexAt(*m_pointer) : -1;
    const bool focused = hasFocus();
    const auto spans = columnSpans(viewport()->width());
    const QColor zebra = veltrinFaded(pal.hover, 0.4);
    for (int index = first; index <= last; ++index) {
        const int row = m_order[index];
        const QRect band(0, index * m_rowHeight - top, viewport()->width(), m_rowHeight);
        // Selection wins over hover and hover over the stripe. Stripes go by place on screen, so
        // they still alternate after a sort.
        if (!m_selected.isEmpty() && m_selected.contains(m_rowId(row)))
            p.fillRect(band, focused ? pal.selection : pal.pressed);
        else if (index == hovered)
            p.fillRect(band, pal.hover);
        else if (index % 2 == 1)
            p.fillRect(band, zebra);
        for (size_t c = 0; c < m_columns.size(); ++c) {
            const QRectF area(spans[c].first + cellPadding, band.top(), spans[c].second - 2 * cellPadding,
                              m_rowHeight);
            if (area.width() > 0)
                paintCell(p, m_columns[c], row, area, pal);
        }
    }
}

// Searches by id because places change with every sort. If the current row is gone, the first
// selected row in display order stands in; -1 means neither exists.
int VeltrinTable::currentIndex() const
{
    if (m_currentId) {
        for (int i = 0; i < m_rowCount; ++i) {
            if (m_rowId(m_order[i]) == *m_currentId)
                return i;
        }
    }
    if (!m_selected.isEmpty()) {
        for (int i = 0; i < m_rowCount; ++i) {
            if (m_selected.contains(m_rowId(m_order[i])))
                return i;
        }
    }
    return -1;
}

void VeltrinTable::moveTo(int index)
{
    const QString id = idAt(index);
    m_currentId = id;
    // Scrolls before the screen reader is told, so the cell it is sent to is already in view.
    scrollToIndex(index);
    // A screen reader follows the keyboard to the row's first cell.
    if (QAccessible::isActive() && hasFocus() && !m_columns.empty()) {
        auto *table = QAccessible::queryAccessibleInterface(this);
        if (auto *cell =
                table && table->tableInterface() ? table->tableInterface()->cellAt(index, 0) : nullptr) {
            QAccessibleEvent event(cell, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
    }
    // The owner may rebuild the table from inside the callback: keep our own copy.
    auto onSelect = m_onSelect;
    if (onSelect)
        onSelect(QSet<QString>{id});
}

void VeltrinTable::scrollToIndex(int index)
{
    const int page = viewport()->height();
    if (page <= 0 || !isVisible())
        return;
    const int top = index * m_rowHeight;
    const int bottom = top + m_rowHeight;
    auto *bar = verticalScrollBar();
    // Scrolls no further than needed. With rows of 20 and a page of 100 at position 0, row 7 ends
    // at 160, so the bar moves to 60; a row fully in view moves nothing.
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + page)
        bar->setValue(bottom - page);
}

void VeltrinTable::keyPressEvent(QKeyEvent *event)
{
    if (m_rowCount == 0) {
        event->ignore();
        return;
    }
    const int current = currentIndex();
    std::optional<int> target;
    switch (event->key()) {
    case Qt::Key_Down:
        // Targets may overshoot, as they are clamped after the switch. With no current row (-1),
        // Down lands on row 0 and Page Down on row 9.
        target = current + 1;
        break;
    case Qt::Key_Up:
        target = std::max(current - 1, 0);
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = m_rowCount - 1;
        break;
    case Qt::Key_PageDown:
        target = current + 10;
        break;
    case Qt::Key_PageUp:
        target = current - 10;
        break;
    case Qt::Key_A:
        // The modifiers must be exactly Ctrl; other combinations, and tables with single
        // selection, leave the key to the parent.
        if (!m_multiSelect || event->modifiers() != Qt::ControlModifier) {
            event->ignore();
            return;
        }
        event->accept();
        {
            QSet<QString> all;
            for (int i = 0; i < m_rowCount; ++i)
                all.insert(idAt(i));
            chooseRows(std::move(all));
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current < 0) {
            event->ignore();
            return;
        }
        // Calls a copy, since the owner may replace m_open by applying new rows from inside it. It
        // is given the owner's row number, not the place on screen.
        if (auto open = m_open)
            open(m_order[current]);
        event->accept();
        return;
    default:
        event->ignore();
        return;
    }
    event->accept();
    const int index = std::clamp(*target, 0, m_rowCount - 1);
    if (m_multiSelect && (event->modifiers() & Qt::ShiftModifier)) {
        // The first Shift move fixes the anchor at the row it starts from, and later ones leave
        // it. From row 3, two Shift+Down select 3 to 5, and a Shift+Up after that shrinks the
        // range to 3 to 4.
        if (!m_anchorId && current >= 0)
            m_anchorId = idAt(current);
        m_currentId = idAt(index);
        scrollToIndex(index);
        chooseRows(rangeTo(index));
        return;
    }
    m_anchorId = idAt(index);
    moveTo(index);
}

QSet<QString> VeltrinTable::rangeTo(int index) const
{
    // With no anchor, or one whose row is gone, the range is just the target row.
    int anchor = index;
    if (m_anchorId)
        for (int i = 0; i < m_rowCount; ++i)
            if (idAt(i) == *m_anchorId)
                anchor = i;
    QSet<QString> ids;
    for (int i = std::min(anchor, index); i <= std::max(anchor, index); ++i)
        ids.insert(idAt(i));
    return ids;
}

void VeltrinTable::chooseRows(QSet<QString> ids)
{
    // A screen reader hears that the selection changed, and then reads its size.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::SelectionWithin);
        QAccessible::updateAccessibility(&event);
    }
    viewport()->update();
    // Copied because the owner may apply new props, and so replace m_onSelect, while it runs.
    auto onSelect = m_onSelect;
    if (onSelect)
        onSelect(ids);
}

void VeltrinTable::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = indexAt(event->position().toPoint());
    if (index >= 0)
        clickRow(index, event->modifiers());
}

void VeltrinTable::mouseDoubleClickEvent(QMouseEvent *)
{
    // Qt delivers a press before every double-click event; the press already counted.
}

void VeltrinTable::clickRow(int index, Qt::KeyboardModifiers modifiers)
{
    setFocus(Qt::MouseFocusReason);
    const int row = m_order[index];
    const QString id = m_rowId(row);
    // Shift takes the range from the anchor and wins over Ctrl; Ctrl toggles this one row and
    // makes it the anchor. Neither is remembered as half of a double click.
    if (m_multiSelect && (modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) {
        m_currentId = id;
        if (modifiers & Qt::ShiftModifier) {
            chooseRows(rangeTo(index));
            return;
        }
        QSet<QString> ids = m_selected;
        if (!ids.remove(id))
            ids.insert(id);
        m_anchorId = id;
        chooseRows(std::move(ids));
        return;
    }
    m_anchorId = id;
    m_currentId = id;
    auto onSelect = m_onSelect;
    // Taken together with row before onSelect runs, so the function and the number belong to the
    // same rows even if the callback applies new ones.
    auto open = m_open;
    // The callback may delete the table; the guarded pointer turns null then, and no member is
    // touched after that.
    QPointer<VeltrinTable> self(this);
    if (onSelect)
        onSelect(QSet<QString>{id});
    if (!self)
        return;

    const auto now = m_clock->steady();
    // Forget clicks too old to pair with anything.
    for (auto it = m_lastClicks.begin(); it != m_lastClicks.end();) {
        if (now - it.value() >= doubleClickWindow)
            it = m_lastClicks.erase(it);
        else
            ++it;
    }
    // Clicks pair by row id, so the second one counts even if the row has moved in between.
    auto earlier = m_lastClicks.find(id);
    if (earlier != m_lastClicks.end() && now - earlier.value() < doubleClickWindow) {
        // Forgetting the first click makes a quick third click start a new pair instead of opening
        // the row again.
        m_lastClicks.erase(earlier);
        if (open)
            open(row);
    } else {
        m_lastClicks.insert(id, now);
    }
}

void VeltrinTable::headerClicked(int column)
{
    const QString id = m_columns[column].id;
    // A click on the sorted column turns its direction; another column always starts ascending.
    if (m_sortColumn == id) {
        m_ascending = !m_ascending;
    } else {
        m_sortColumn = id;
        m_ascending = true;
    }
    // The same rows: every one is where it was, and its key still holds for its column.
    RowChanges same{std::vector<int>(size_t(m_rowCount)), {}, std::vector<int>(size_t(m_rowCount), -1)};
    std::iota(same.moved.begin(), same.moved.end(), 0);
    arrange(m_rowCount, &same, true);
    // For a sort on a worker this names the rows of the provisional order, and adopt does it again
    // for the final one.
    syncKeys();
    viewport()->update();
    m_header->update();
}

void VeltrinTable::mouseMoveEvent(QMouseEvent *event)
{
    const int before = m_pointer ? indexAt(*m_pointer) : -1;
    m_pointer = event->position().toPoint();
    // Repaints only when the pointer enters another row, not for every pixel it moves.
    if (indexAt(*m_pointer) != before)
        viewport()->update();
}

bool VeltrinTable::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave) {
        // Otherwise the row last under the pointer would stay highlighted after it left.
        m_pointer.reset();
        viewport()->update();
    }
    if (event->type() == QEvent::ToolTip) {
        const QString tip = tooltipAt(static_cast<QHelpEvent *>(event)->pos());
        // An empty tip must also hide the one still showing from the cell before.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), tip, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void VeltrinTable::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The ring and the colour of selected rows both depend on focus, so gaining it repaints the
    // whole body, as losing it does below.
    viewport()->update();
}

void VeltrinTable::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace quorvel
