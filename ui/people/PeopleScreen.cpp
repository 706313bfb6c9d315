/*
 * Shows the list of people beside a pane for one person or for several chosen ones, and turns
 * typing, filter choices and requests from other screens into reloads of the people store. The
 * store holds filters, people and selection: the controls write to it, its notices call render(),
 * and render() puts its state back into the widgets. Typing waits for a timer before searchNow()
 * runs, while a filter choice reloads directly. renderTable() compares a small snapshot first, so
 * a notice about something else leaves the table alone. The coroutines hold the store by shared
 * pointer and check that the screen still exists after a wait.
 */
#include "ui/people/PeopleScreen.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinScaffold.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinSpinner.h"
#include "kit/VeltrinSplit.h"
#include "kit/VeltrinTable.h"
#include "kit/VeltrinTextField.h"
#include "state/PeopleStore.h"
#include "state/SessionController.h"
#include "state/WorkspaceScope.h"
#include "ui/common/Details.h"
#include "ui/common/FollowStores.h"
#include "ui/common/Layout.h"
#include "ui/common/Navigation.h"
#include "ui/common/ScreenTasks.h"
#include "ui/common/SectionFrame.h"
#include "ui/people/BulkPane.h"
#include "ui/people/CreatePersonSheet.h"
#include "ui/people/PeopleExport.h"
#include "ui/people/PeopleRules.h"
#include "ui/people/PersonDetail.h"
#include "util/Dates.h"
#include "util/Labels.h"

#include <QLineEdit>
#include <QStackedWidget>

#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

namespace {

using PersonRow = PeopleScreen::Row;

// A person without a sign-in time has 0 seconds and 0 nanos in the row, and so comes out here as
// the zero timestamp.
google::protobuf::Timestamp lastSignIn(const PersonRow &row)
{
    google::protobuf::Timestamp ts;
    ts.set_seconds(row.lastSignInSeconds);
    ts.set_nanos(row.lastSignInNanos);
    return ts;
}

// Only the cells format; sorting uses the raw values, so the last sign-in sorts by its seconds and
// the state by its enum number, not by their texts. The state cell keeps a reference to `clock`,
// which must therefore outlive the columns given to the table.
std::vector<VeltrinColumn<PersonRow>> personColumns(const Clock &clock)
{
    return {
        {.id = QStringLiteral("name"),
         .label = QStringLiteral("Name"),
         .cell = [](const PersonRow &row) { return VeltrinCell(row.name); },
         .sortKey = [](const PersonRow &row) { return VeltrinSortKey(row.name); },
         .flex = 3},
        {.id = QStringLiteral("user"),
         .label = QStringLiteral("User name"),
         .cell = [](const PersonRow &row) { return VeltrinCell(row.username); },
         .sortKey = [](const PersonRow &row) { return VeltrinSortKey(row.username); },
         .flex = 2},
        {.id = QStringLiteral("state"),
         .label = QStringLiteral("State"),
         .cell =
             [&clock](const PersonRow &row) {
                 auto cell = VeltrinCell::badgeOf(personStateLabel(row.state), personStateTone(row.state));
                 // The time is read when the cell is made, not when the columns are, so a lock
                 // that has run out by then gives no mark.
                 cell.marks = PeopleScreen::statusMarks(row, clock.now());
                 return cell;
             },
         .sortKey = [](const PersonRow &row) { return VeltrinSortKey(qint64(row.state)); },
         .width = 150,
         .flex = 1},
        {.id = QStringLiteral("last"),
         .label = QStringLiteral("Last sign-in"),
         .cell = [](const PersonRow &row) { return VeltrinCell(fmtTs(lastSignIn(row))); },
         .sortKey = [](const PersonRow &row) { return VeltrinSortKey(row.lastSignInSeconds); },
         .flex = 2},
    };
}

} // namespace

std::vector<VeltrinCellMark> PeopleScreen::statusMarks(const Row &row, const QDateTime &now)
{
    if (row.state == v1::PERSON_STATE_OFFBOARDED)
        return {};
    std::vector<VeltrinCellMark> marks;
    if (row.lockedUntilSeconds > 0) {
        // The end is compared strictly: with a lock until 12:00:00 the mark is there at 11:59:59
        // and gone at 12:00:00.
        const auto until = QDateTime::fromSecsSinceEpoch(row.lockedUntilSeconds, Qt::UTC);
        if (until > now)
            marks.push_back({.glyph = VeltrinGlyph::lock,
                             .name = QStringLiteral("Sign-in locked until ") + fmtDateTime(until),
                             .tone = VeltrinTone::danger});
    }
    if (!row.secondFactorEnrolled)
        marks.push_back({.glyph = VeltrinGlyph::key, .name = QStringLiteral("No second factor")});
    if (row.mustChangePassword)
        marks.push_back({.glyph = VeltrinGlyph::warning, .name = QStringLiteral("Must change password")});
    return marks;
}

// Makes each widget once, several with empty props, and leaves their contents to render().
// followStores() and the last render() come after the widgets because render() writes to them.
PeopleScreen::PeopleScreen(ScreenContext context, QWidget *parent)
    : QWidget(parent), m_context(context), m_tasks(new ScreenTasks(this)), m_searchTimer(new QTimer(this))
{
    // The controls start from the store's filters, which outlive this screen: what they show
    // is what the list is filtered by, on every visit.
    m_search = new VeltrinTextController(people().query(), this);
    m_filterKey = filterKeyFor(people().states());
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(searchDelay);
    connect(m_searchTimer, &QTimer::timeout, this, [this] { searchNow(); });
    // Each change starts the timer again, so a search waits for a pause of 300 ms: keys pressed at
    // 0, 200 and 400 ms give one search, at about 700 ms. The text controller got its first text
    // before this connection was made, so opening the screen does not start a search.
    connect(m_search, &VeltrinTextController::changed, this, [this] {
        m_searchTimer->start();
        showSearching();
    });

    m_refresh = refreshButton(QStringLiteral("people-refresh"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    // The list is made when the export asks for it, not here, so it comes from the store and its
    // filters as they are then.
    m_export = new ListExport(
        m_context.files, QStringLiteral("people-export"),
        [this] {
            return peopleCsvList(std::static_pointer_cast<state::PeopleStore>(people().shared_from_this()));
        },
        this);
    std::vector<QWidget *> actions{m_refresh, m_export->button()};
    // Whether the user is an admin is looked at once, here. For others m_newPerson stays null, and
    // both the shortcut below and the actions in render() test it.
    if (m_context.controller.permissions().isAdmin()) {
        m_newPerson = new VeltrinButton({.label = QStringLiteral("New person…"),
                                         .icon = VeltrinGlyph::plus,
                                         .onPressed = [this] { showCreatePerson(this, people()); },
                                         .kind = VeltrinButtonKind::primary});
        m_newPerson->setObjectName(QStringLiteral("new-person"));
        actions.push_back(m_newPerson);
    }
    m_bar = new VeltrinNavBar({.title = QStringLiteral("People"), .actions = actions});

    m_searchField = new VeltrinSearchField(
        {.controller = m_search, .placeholder = QStringLiteral("Search name or user name"), .width = 240});
    m_searchField->setObjectName(QStringLiteral("people-search"));
    m_searching = new VeltrinSpinner({.radius = 7});
    m_searching->setObjectName(QStringLiteral("people-searching"));
    m_searching->setAccessibleName(QStringLiteral("Searching"));
    m_searching->setToolTip(QStringLiteral("Searching"));
    m_searching->setVisible(false);
    m_filter = new VeltrinSelect(VeltrinSelectProps<QString>{});
    m_filter->setObjectName(QStringLiteral("people-filter"));
    m_filter->setAccessibleName(QStringLiteral("Show"));
    m_error = new VeltrinBanner({.tone = VeltrinTone::danger});
    m_error->setObjectName(QStringLiteral("people-error"));

    m_table = new VeltrinTable(VeltrinTableProps<PersonRow>{});
    m_table->setObjectName(QStringLiteral("people-table"));
    m_table->setAccessibleName(QStringLiteral("People"));
    m_more = new VeltrinButton;
    m_more->setObjectName(QStringLiteral("people-more"));
    auto *list = new QWidget;
    auto *listColumn = columnLayout(list, 0);
    listColumn->addWidget(m_table, 1);
    auto *moreRow = buttonRow({m_more}, Qt::AlignHCenter);
    moreRow->layout()->setContentsMargins(0, 8, 0, 8);
    listColumn->addWidget(moreRow);
    m_more->setVisible(false);
    moreRow->setVisible(false);

    m_detail = new PersonDetail(m_context);
    m_bulk = new BulkPane(m_context);
    m_detailStack = new QStackedWidget;
    m_detailStack->addWidget(m_detail);
    m_detailStack->addWidget(m_bulk);
    auto *split = new VeltrinSplitPane(
        {.main = list, .detail = m_detailStack, .detailWidth = 520, .minDetailWidth = 320});

    auto *body = new QWidget;
    auto *column = columnLayout(body, 0);
    column->addWidget(new FilterBar({m_searchField, m_searching, m_filter}));
    column->addWidget(m_export->progressRow());
    column->addWidget(new BatchProgressRow(m_context));
    auto *errorBox = new QWidget;
    auto *errorLayout = columnLayout(errorBox, 0);
    errorLayout->setContentsMargins(12, 8, 12, 0);
    errorLayout->addWidget(m_error);
    column->addWidget(errorBox);
    column->addWidget(split, 1);

    frameSection(this, m_bar, body);

    followStores(
        this, m_context, [this] { return std::vector<const state::BaseStore *>{&people()}; },
        [this] { render(); });
    // The request is only looked at here and taken in openPending(), so a hidden screen leaves it
    // where it is.
    connect(&m_context.navigation, &Navigation::changed, this, [this] {
        if (m_context.navigation.person() && isVisible())
            openPending();
    });

    m_tasks->bindWhileShown(m_context.commands, Cmd::refresh, [this] { reload(); });
    m_tasks->bindWhileShown(m_context.commands, Cmd::find, [this] {
        m_searchField->editor()->setFocus(Qt::ShortcutFocusReason);
        m_searchField->editor()->selectAll();
    });
    if (m_newPerson)
        m_tasks->bindWhileShown(m_context.commands, Cmd::newItem,
                                [this] { showCreatePerson(this, people()); });
    m_tasks->loadAfterFirstFrame([this] {
        openPending();
        // Grants name their app and role, and privileged roles change what a reset asks.
        loadRegistryOnce(m_context);
    });
    render();
}

state::PeopleStore &PeopleScreen::people() const
{
    return m_context.scope.store<state::PeopleStore>();
}

void PeopleScreen::reload()
{
    people().reload();
    people().reloadDetail({.quiet = true});
}

// Reloads the list whether or not a person was asked for, which also makes it the first load of
// the screen. The person is selected only once the reload is over, in a list that no old filter
// narrows.
QCoro::Task<> PeopleScreen::openPending()
{
    const auto person = m_context.navigation.takePerson();
    if (person) {
        // A search left from an earlier visit could hide the person asked for.
        m_filterKey = QStringLiteral("all");
        m_search->setText(QString());
        // Has to come after setText(): a text change starts the search timer, and a second reload
        // would then follow 300 ms later.
        m_searchTimer->stop();
        people().setFilters({.query = QString(), .states = statesFor(m_filterKey)});
    }
    QPointer<PeopleScreen> self(this);
    auto store = std::static_pointer_cast<state::PeopleStore>(people().shared_from_this());
    auto reloaded = store->reload();
    co_await std::move(reloaded);
    if (!self || !person)
        co_return;
    auto selected = store->select(*person);
    co_await std::move(selected);
}

// Sends the states without a query, the counterpart of searchNow(), which sends the query without
// states; openPending() gives both. The key is stored first, so that a render caused by the store
// already shows the new choice.
void PeopleScreen::chooseFilter(const QString &key)
{
    m_filterKey = key;
    people().setFilters({.query = {}, .states = statesFor(key)});
    people().reload();
}

// Takes the text as it is after the pause, so the store gets the last text of a burst of typing
// and none of those before it.
QCoro::Task<> PeopleScreen::searchNow()
{
    QPointer<PeopleScreen> self(this);
    auto store = std::static_pointer_cast<state::PeopleStore>(people().shared_from_this());
    store->setFilters({.query = m_search->text(), .states = {}});
    // A count and not a flag, since a second search can start while the first still waits: the
    // count goes to 2, the first to finish brings it to 1 and the spinner stays, the second brings
    // it to 0.
    ++m_searchesRunning;
    showSearching();
    auto reloaded = store->reload({.quiet = true});
    co_await std::move(reloaded);
    if (!self)
        co_return;
    --m_searchesRunning;
    showSearching();
}

// There is no gap between the two waits: the single-shot timer is no longer active when it fires,
// but searchNow() raises the count before it calls this.
void PeopleScreen::showSearching()
{
    m_searching->setVisible(m_searchTimer->isActive() || m_searchesRunning > 0);
}

void PeopleScreen::render()
{
    auto &store = people();
    std::vector<QWidget *> actions{m_refresh, m_export->button()};
    if (m_newPerson)
        actions.push_back(m_newPerson);
    m_bar->setProps({.title = QStringLiteral("People"),
                     .subtitle = store.loaded()
                                     ? QString::number(store.people().size()) + QStringLiteral(" shown")
                                     : QString(),
                     .actions = actions});
    showRefresh(m_refresh, store.loading(), [this] { reload(); });

    VeltrinOptions<QString> options;
    for (const auto &filter : peopleFilters())
        options.emplace_back(filter.key, filter.label);
    m_filter->setProps(
        VeltrinSelectProps<QString>{.options = options,
                                    .value = m_filterKey,
                                    .onChanged = [this](const QString &key) { chooseFilter(key); },
                                    .placeholder = QStringLiteral("Choose"),
                                    .width = 170});

    const bool failed = store.error().has_value();
    m_error->setProps({.text = failed ? store.error()->message() : QString(), .tone = VeltrinTone::danger});
    // Hides the box around the banner, whose margins would otherwise leave an empty strip when
    // there is no error.
    m_error->parentWidget()->setVisible(failed);

    renderTable();

    const bool more = store.nextPageToken().has_value();
    m_more->setProps({.label = QStringLiteral("Load more"),
                      .onPressed = [this] { people().loadMore(); },
                      .kind = VeltrinButtonKind::secondary,
                      .busy = store.loading()});
    m_more->parentWidget()->setVisible(more);
    m_more->setVisible(more);
}

void PeopleScreen::renderTable()
{
    auto &store = people();
    const auto &list = store.people();
    // A reload replaces the store's list and a page extends it, so its generation and size
    // tell whether it changed; most notifications are about the detail alone. The loading
    // flag matters only to an empty table, which then reads "Loading…".
    const ShownList shown{list.size(), store.loading() && list.isEmpty(), store.selected(), store.chosen(),
                          store.listGeneration()};
    // Several people chosen: the pane of their changes in place of one person's detail.
    m_detailStack->setCurrentWidget(store.chosen().isEmpty() ? static_cast<QWidget *>(m_detail) : m_bulk);
    // A new m_shownList has size and generation -1, and a list's size is at least 0, so the first
    // call always gets past this.
    if (shown == m_shownList)
        return;
    // Must be worked out before the next line overwrites the old snapshot.
    const bool sameList = shown.list == m_shownList.list;
    m_shownList = shown;
    // Chosen people win over the single selection, as in the choice of pane above.
    const QSet<QString> selected = !store.chosen().isEmpty() ? store.chosen()
                                   : store.selected()        ? QSet<QString>{*store.selected()}
                                                             : QSet<QString>{};
    // A page appended to the list adds a page of rows after those made before it, which
    // neither move nor are given again; a list replaced by a reload is made afresh, and
    // the table then compares its rows with those it had.
    if (!sameList || qsizetype(m_rows.size()) > list.size())
        m_rows = {};
    // Only the people beyond the rows already made are converted: with 50 rows and a list now 80
    // long, those at 50 to 79. When just the selection changed, the sizes are equal and the page
    // stays empty.
    std::vector<PersonRow> page;
    page.reserve(size_t(list.size() - qsizetype(m_rows.size())));
    for (auto i = qsizetype(m_rows.size()); i < list.size(); ++i) {
        const auto &person = list[i];
        page.push_back({QString::fromStdString(person.display_name()),
                        QString::fromStdString(person.username()), person.state(),
                        person.last_sign_in_at().seconds(), person.last_sign_in_at().nanos(),
                        person.version(), person.locked_until().seconds(), person.must_change_password(),
                        person.second_factor_enrolled()});
    }
    m_rows.append(std::move(page));
    // Row ids are user names, and the store's selection is matched against them. A click goes to
    // the store through choose(), and what the table marks as selected comes back from the store
    // with a later render.
    m_table->setProps(VeltrinTableProps<PersonRow>{
        .columns = personColumns(m_context.clock),
        .pagedRows = m_rows,
        .rowId = [](const PersonRow &row) { return row.username; },
        .selected = selected,
        .onSelect = [this](const QSet<QString> &ids) { people().choose(ids); },
        .initialSortColumn = QStringLiteral("name"),
        .initialAscending = true,
        .rowHeight = 28,
        .emptyText = shown.loading ? QStringLiteral("Loading…") : QStringLiteral("Nobody matches"),
        .multiSelect = true,
        .sortAside = true});
}

} // namespace quorvel::ui
