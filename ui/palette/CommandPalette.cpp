/*
 * Shows a search field over a list of results and closes with the entry the user picks. Each
 * change of the text refreshes the list at once from the fixed entries and the people found so
 * far, and restarts a timer that starts the search for people when typing pauses. The answer goes
 * into m_people and the list is refreshed again. The keyboard focus stays in the field, so
 * eventFilter() passes the arrow and page keys on to the list. Row i of the list is always entry i
 * of m_shown, which choose() relies on.
 */
#include "ui/palette/CommandPalette.h"

#include "api/ApiError.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinTextField.h"
#include "kit/VeltrinTheme.h"
#include "state/PeopleStore.h"
#include "state/WorkspaceScope.h"
#include "ui/common/Layout.h"
#include "ui/people/PeopleScreen.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::ui {

namespace {

// Holds the kind's label on each item: refresh() writes it and the delegate's paint() reads it.
constexpr int kindRole = Qt::UserRole + 1;

// A result's label on the left and its kind, quieter, on the right.
class ResultDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The kind is measured first and the label is cut to what remains. In a row 500 wide the text
    // area is 480; a kind 50 wide takes 66 with its gap, which leaves 414 for the label. The
    // painter is shared with the view, so its state is saved and restored.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto &palette = VeltrinTheme::palette();
        const bool current = option.state & QStyle::State_Selected;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (current) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette.accent);
            painter->drawRoundedRect(QRectF(option.rect).adjusted(2, 1, -2, -1), 5, 5);
        }
        const QRect text = option.rect.adjusted(10, 0, -10, 0);
        painter->setFont(option.font);
        painter->setPen(current ? palette.onAccent : palette.textSecondary);
        const QString kind = index.data(kindRole).toString();
        painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, kind);
        const int kindWidth = option.fontMetrics.horizontalAdvance(kind) + 16;
        painter->setPen(current ? palette.onAccent : palette.text);
        const QString label = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                            Qt::ElideRight, text.width() - kindWidth);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, label);
        painter->restore();
    }

    // The constant height is what makes setUniformItemSizes() valid and lets the constructor size
    // the list for ten rows: 30 * 10 + 4 = 304.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 30};
    }
};

QString shownText(const PaletteEntry &entry)
{
    return entry.detail.isEmpty() ? entry.label : entry.label + QStringLiteral("  ·  ") + entry.detail;
}

} // namespace

// Creates the content widget up front, because the base class needs it before any member exists
// and the other constructor's body needs the same pointer to fill it.
CommandPalette::CommandPalette(ScreenContext context, std::vector<PaletteEntry> fixed,
                               SheetHandle<PaletteEntry> sheet)
    : CommandPalette(context, std::move(fixed), std::move(sheet), new QWidget)
{
}

CommandPalette::CommandPalette(ScreenContext context, std::vector<PaletteEntry> fixed,
                               SheetHandle<PaletteEntry> sheet, QWidget *content)
    : VeltrinSheet({.title = QStringLiteral("Go to"), .content = content, .width = 560}), m_context(context),
      m_fixed(std::move(fixed)), m_sheet(std::move(sheet)), m_text(new VeltrinTextController({}, this)),
      m_peopleTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("palette"));
    auto *column = columnLayout(content, 8);
    m_field = new VeltrinSearchField(
        {.controller = m_text, .placeholder = QStringLiteral("Section, command or person"), .width = 520});
    m_field->setObjectName(QStringLiteral("palette-search"));
    m_field->setAccessibleLabel(QStringLiteral("Go to"),
                                QStringLiteral("Arrow keys choose a result, Return opens it"));
    // Key presses in the editor pass through eventFilter() before the editor sees them.
    m_field->editor()->installEventFilter(this);
    m_results = new QListWidget;
    m_results->setObjectName(QStringLiteral("palette-results"));
    // A view does not own its delegate, so the list is made the parent to have it deleted along
    // with the list.
    m_results->setItemDelegate(new ResultDelegate(m_results));
    m_results->setFrameShape(QFrame::NoFrame);
    m_results->setUniformItemSizes(true);
    m_results->setFixedHeight(30 * 10 + 4);
    // The field keeps the focus; the list follows its arrow keys.
    m_results->setFocusPolicy(Qt::NoFocus);
    m_results->viewport()->setAutoFillBackground(false);
    m_results->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    // The click has already made its item the current one, which is what choose() reads.
    connect(m_results, &QListWidget::itemClicked, this, [this] { choose(); });
    m_status =
        new VeltrinLabel({.style = {.role = VeltrinTextRole::caption, .color = VeltrinColor::textSecondary}});
    m_status->setObjectName(QStringLiteral("palette-status"));
    column->addWidget(m_field);
    column->addWidget(m_results);
    column->addWidget(m_status);

    // Each change starts the timer afresh, so a search goes out only after the text has been left
    // alone for the whole delay.
    m_peopleTimer->setSingleShot(true);
    m_peopleTimer->setInterval(PeopleScreen::searchDelay);
    connect(m_peopleTimer, &QTimer::timeout, this, [this] { searchPeople(); });
    // The timer has to start before refresh(), which looks at isActive() to show "Searching
    // people…" instead of "Nothing matches".
    connect(m_text, &VeltrinTextController::changed, this, [this] {
        m_peopleTimer->start();
        refresh();
    });
    refresh();
    // Runs once control is back in the event loop. With the editor as context object, the call is
    // dropped if the editor is destroyed first.
    QTimer::singleShot(0, m_field->editor(), [editor = m_field->editor()] { editor->setFocus(); });
}

// Rebuilds m_shown and the rows together, which keeps their order the same. Painting is off in
// between, so the emptied list is not seen.
void CommandPalette::refresh()
{
    const QString query = m_text->text();
    m_shown = paletteResults(query, m_fixed, m_people);
    m_results->setUpdatesEnabled(false);
    m_results->clear();
    for (const auto &entry : m_shown) {
        const QString kind = paletteKindLabel(entry.kind);
        auto *item = new QListWidgetItem(shownText(entry), m_results);
        item->setData(kindRole, kind);
        item->setData(Qt::AccessibleTextRole, shownText(entry) + QStringLiteral(", ") + kind);
        item->setData(Qt::AccessibleDescriptionRole, kind);
    }
    // Return can thus open the top result right away. Every refresh goes back to the first row,
    // also when people arrive later.
    if (!m_shown.empty())
        m_results->setCurrentRow(0);
    m_results->setUpdatesEnabled(true);
    const auto count = qsizetype(m_shown.size());
    m_results->setAccessibleName(count == 1 ? QStringLiteral("1 result")
                                            : QStringLiteral("%1 results").arg(count));

    // A failure comes first and stays until the next search starts. While a search is waiting or
    // running, "Nothing matches" is held back, as people may still turn up; a blank query shows no
    // text.
    QString status;
    if (!m_peopleFailure.isEmpty())
        status = m_peopleFailure;
    else if (m_searching || m_peopleTimer->isActive())
        status = query.trimmed().isEmpty() ? QString() : QStringLiteral("Searching people…");
    else if (m_shown.empty())
        status = QStringLiteral("Nothing matches");
    m_status->setText(status);
    m_status->setAccessibleName(status);
}

QCoro::Task<> CommandPalette::searchPeople()
{
    const QString query = m_text->text().trimmed();
    // Every run takes a new number, even one for an empty query, so that an older answer can be
    // told apart. If "an" runs as 4 and "ann" as 5, the answer to 4 finds m_generation at 5 and is
    // dropped.
    const int generation = ++m_generation;
    m_peopleFailure.clear();
    if (query.isEmpty()) {
        m_people.clear();
        m_searching = false;
        refresh();
        co_return;
    }
    m_searching = true;
    refresh();
    QPointer<CommandPalette> self(this);
    // The shared pointer keeps the store alive during the wait, even if its scope lets go of it.
    auto store = std::static_pointer_cast<state::PeopleStore>(
        m_context.scope.store<state::PeopleStore>().shared_from_this());
    std::optional<QList<veltrin::identity::v1::Person>> found;
    std::exception_ptr failure;
    try {
        auto search = store->search(query, peopleShown);
        found = co_await std::move(search);
    } catch (...) {
        failure = std::current_exception();
    }
    // self is tested first because m_generation can be read only while the palette exists. An
    // outdated answer leaves m_searching alone, as that now belongs to the newer search.
    if (!self || generation != m_generation)
        co_return;
    m_searching = false;
    // Emptied on failure too, so the message never stands beside people from an earlier query.
    m_people.clear();
    if (found) {
        for (const auto &person : *found)
            m_people.push_back({.kind = PaletteKind::person,
                                .id = QString::fromStdString(person.username()),
                                .label = QString::fromStdString(person.display_name()),
                                .detail = QString::fromStdString(person.username())});
    } else {
        m_peopleFailure = api::ApiError::from(failure).message();
    }
    refresh();
}

// With an empty list the current row is -1, so Return does nothing and the palette stays open.
void CommandPalette::choose()
{
    const int row = m_results->currentRow();
    if (row < 0 || row >= int(m_shown.size()))
        return;
    m_sheet.close(m_shown[size_t(row)]);
}

bool CommandPalette::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field->editor() || event->type() != QEvent::KeyPress)
        return VeltrinSheet::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // The list moves its current row as it would with the focus.
        QKeyEvent copy(QEvent::KeyPress, key->key(), Qt::NoModifier);
        // sendEvent() returns after the list has handled the key, so the current item read next is
        // the new one. As the focus never leaves the field, the choice is put in the field's
        // accessible description.
        QCoreApplication::sendEvent(m_results, &copy);
        if (auto *item = m_results->currentItem())
            m_field->editor()->setAccessibleDescription(item->data(Qt::AccessibleTextRole).toString());
        // Consumed, so the key does not also act on the editor.
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose();
        return true;
    default:
        return VeltrinSheet::eventFilter(watched, event);
    }
}

// The lambda holds its own copies of the context and the entries, so it does not refer to this
// function's parameters.
QCoro::Task<std::optional<PaletteEntry>> showCommandPalette(QWidget *over, ScreenContext context,
                                                            std::vector<PaletteEntry> fixed)
{
    auto shown = showSheet<PaletteEntry>(
        over, [context, fixed = std::move(fixed)](SheetHandle<PaletteEntry> sheet) -> QWidget * {
            return new CommandPalette(context, fixed, std::move(sheet));
        });
    co_return co_await std::move(shown);
}

} // namespace quorvel::ui
