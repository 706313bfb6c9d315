/*
 * Shows the app registry and the access matrix under one bar, and puts a holders page or an access
 * review in their place when one is opened. Changes of the store, the tab or the filters lead to
 * render(), which sets the bar and draws just the page in view; the registry is rebuilt only when
 * marked stale, the matrix only when its rows or shape differ. The holders page and the review
 * share one set of holder records, dropped together with both pages when the workspace scope
 * changes. A review may switch on disabled people in the store, and closing it or the screen takes
 * that back.
 */
#include "ui/apps/AppsScreen.h"

#include "kit/KitAccessible.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinCheckbox.h"
#include "kit/VeltrinEmpty.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinScaffold.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinSegmented.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinTable.h"
#include "kit/VeltrinTextField.h"
#include "state/AppsStore.h"
#include "state/HolderRecords.h"
#include "state/SessionController.h"
#include "state/Workspace.h"
#include "state/WorkspaceScope.h"
#include "ui/apps/GrantSheet.h"
#include "ui/apps/MatrixCells.h"
#include "ui/apps/MatrixExport.h"
#include "ui/apps/ReviewPage.h"
#include "ui/common/Details.h"
#include "ui/common/FollowStores.h"
#include "ui/common/Layout.h"
#include "ui/common/Navigation.h"
#include "ui/common/Notes.h"
#include "ui/common/ScreenTasks.h"
#include "ui/common/SectionFrame.h"
#include "util/Dates.h"
#include "util/Labels.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel::ui {

namespace {

namespace v1 = veltrin::identity::v1;
// The screen keeps the store's rows alive (MatrixView::shownFrom) while a table shows them.
using Row = const v1::AccessMatrixRow *;

// Whether the person's name or user name holds the typed text, case aside.
bool matches(const v1::Person &person, const QString &search)
{
    // An empty search lets everyone through. The two names are tested one by one, so text that
    // runs from one into the other finds nobody.
    return search.isEmpty() || text(person.display_name()).contains(search, Qt::CaseInsensitive) ||
           text(person.username()).contains(search, Qt::CaseInsensitive);
}

// A role held for one operator counts like a plain one. An app entry with neither kind does not
// make the person a holder.
bool holdsAnyIn(const v1::AccessMatrixRow &row, const std::string &appId)
{
    for (const auto &entry : row.apps()) {
        if (entry.app_id() == appId && (entry.roles_size() > 0 || entry.scoped_roles_size() > 0))
            return true;
    }
    return false;
}

// Opens the holders of an app (no role) or of one of its roles.
using ShowHolders = std::function<void(const HoldersScope &)>;

// The handler copies the scope and the callback, since it runs long after the caller's variables
// are gone.
VeltrinButton *holdersButton(const QString &id, const QString &of, HoldersScope scope,
                             const ShowHolders &show)
{
    auto *button = new VeltrinButton({.label = QStringLiteral("Who holds this…"),
                                      .onPressed = [show, scope] { show(scope); },
                                      .compact = true});
    button->setObjectName(id);
    button->setAccessibleName(QStringLiteral("Who holds ") + of + QStringLiteral("…"));
    return button;
}

// "Review access…", for identity-admins (`review` set).
std::vector<QWidget *> scopeActions(const QString &id, const QString &of, const HoldersScope &scope,
                                    const ShowHolders &show, const ShowHolders &review)
{
    std::vector<QWidget *> actions{holdersButton(QStringLiteral("holders-") + id, of, scope, show)};
    if (review) {
        auto *button = new VeltrinButton({.label = QStringLiteral("Review access…"),
                                          .onPressed = [review, scope] { review(scope); },
                                          .compact = true});
        button->setObjectName(QStringLiteral("review-") + id);
        button->setAccessibleName(QStringLiteral("Review access to ") + of + QStringLiteral("…"));
        // Review goes in front, so the buttons come as "Review access…", "Who holds this…". An
        // empty `review` callback is how callers leave the first one out.
        actions.insert(actions.begin(), button);
    }
    return actions;
}

QWidget *roleLine(const v1::App &app, const v1::AppRole &role, const ShowHolders &show,
                  const ShowHolders &review)
{
    QString detail = text(role.help());
    // Lists the ids this role itself names. A conflict declared only on the other role is not
    // added here.
    if (role.incompatible_with_size() > 0) {
        QStringList ids;
        for (const auto &id : role.incompatible_with())
            ids << text(id);
        detail += QStringLiteral("\nCannot be held together with: ") + ids.join(QStringLiteral(", "));
    }
    VeltrinBadge *badge = nullptr;
    if (role.privileged())
        badge = new VeltrinBadge(
            {.text = QStringLiteral("Privileged: needs a second person"), .tone = VeltrinTone::warning});
    // App and role are joined because role ids may repeat between apps. App "ledger" with role
    // "editor" gives "ledger-editor", from which come "holders-ledger-editor",
    // "review-ledger-editor" and "role-ledger-editor".
    const QString id = text(app.id()) + QLatin1Char('-') + text(role.id());
    return new Line(
        {.title = roleName(role),
         .detail = detail,
         .actions = scopeActions(id, roleName(role), {text(app.id()), text(role.id())}, show, review),
         .badge = badge,
         .id = QStringLiteral("role-") + text(app.id()) + QLatin1Char('-') + text(role.id())});
}

QWidget *appBlock(const v1::App &app, const ShowHolders &show, const ShowHolders &review)
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("app-") + text(app.id()));
    auto *column = columnLayout(block, 6);

    auto *heading = new QWidget;
    auto *headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(8);
    auto *name =
        new VeltrinLabel({.text = appName(app),
                          .style = {.role = VeltrinTextRole::body, .weight = QFont::DemiBold, .size = 15}});
    name->setAccessibleName(name->text());
    // Anything other than enforced, an integration value not known here included, is shown as
    // merely recorded, so that the screen does not promise more than is certain.
    const bool enforced = app.integration() == v1::APP_INTEGRATION_ENFORCED;
    headingRow->addWidget(name);
    headingRow->addWidget(new VeltrinBadge(
        enforced ? VeltrinBadgeProps{.text = QStringLiteral("Enforced"), .tone = VeltrinTone::success}
                 : VeltrinBadgeProps{.text = QStringLiteral("Recorded, not enforced"),
                                     .tone = VeltrinTone::neutral}));
    headingRow->addStretch(1);
    // A scope with an empty role stands for the whole app, where roleLine() fills in both ids.
    for (auto *action : scopeActions(text(app.id()), appName(app), {text(app.id()), {}}, show, review))
        headingRow->addWidget(action);
    column->addWidget(heading);

    auto *description =
        new VeltrinLabel({.text = text(app.description()),
                          .style = {.role = VeltrinTextRole::body, .color = VeltrinColor::textSecondary},
                          .wrap = true});
    description->setAccessibleName(description->text());
    column->addWidget(description);
    if (!enforced)
        column->addWidget(new RecordedNote(appName(app)));

    std::vector<QWidget *> lines;
    for (const auto &role : app.roles())
        lines.push_back(roleLine(app, role, show, review));
    column->addWidget(new VeltrinSection({.rows = lines}));
    return block;
}

// The registry's scrolling list. It takes the focus so that the keyboard can scroll it
// (nothing in it does), and is a class of its own so that it reads as a pane, not as
// the nameless client area of a plain scroll area.
class RegistryList : public QScrollArea {
    Q_OBJECT

public:
    explicit RegistryList(QWidget *list)
    {
        setObjectName(QStringLiteral("registry"));
        setVeltrinAccessibleRole(this, QAccessible::Pane);
        setAccessibleName(QStringLiteral("Registry"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setWidget(list);
        viewport()->setAutoFillBackground(false);
        // Has to come after setWidget(), which turns the list's background filling on.
        list->setAutoFillBackground(false);
    }
};

} // namespace

// The bar, filters and tables are made once here and get their contents from render(), which sets
// their props again and so keeps the widgets and their focus. Only the registry list, the holders
// page and the review are made anew.
AppsScreen::AppsScreen(ScreenContext context, QWidget *parent)
    : QWidget(parent), m_context(context), m_tasks(new ScreenTasks(this))
{
    m_refresh = refreshButton(QStringLiteral("apps-refresh"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    m_grant = new VeltrinButton;
    m_grant->setObjectName(QStringLiteral("apps-grant"));
    m_navBar = new VeltrinNavBar({.title = QStringLiteral("Apps")});
    m_export = new ListExport(
        m_context.files, QStringLiteral("matrix-export"),
        [this] {
            // Runs when an export starts, so it takes the filter and the store of that moment. The
            // store is passed as a shared pointer, which lets the export hold on to it if the
            // scope moves to another one.
            auto apps = std::static_pointer_cast<state::AppsStore>(store().shared_from_this());
            return matrixCsvList(apps, m_appFilter, apps->includeInactive());
        },
        this);

    m_tabs = new VeltrinSegmented(VeltrinSegmentedProps<QString>{});
    m_tabs->setObjectName(QStringLiteral("apps-tab"));
    m_tabs->setAccessibleName(QStringLiteral("View"));
    m_appSelect = new VeltrinSelect(VeltrinSelectProps<QString>{});
    m_appSelect->setObjectName(QStringLiteral("matrix-app"));
    m_appSelect->setAccessibleName(QStringLiteral("App"));
    m_inactive = new VeltrinCheckbox;
    m_inactive->setObjectName(QStringLiteral("matrix-inactive"));
    // The matrix holds every row already: the search narrows them as it is typed.
    m_search = new VeltrinTextController(QString(), this);
    connect(m_search, &VeltrinTextController::changed, this, [this] { render(); });
    m_searchField = new VeltrinSearchField(
        {.controller = m_search, .placeholder = QStringLiteral("Search name or user name"), .width = 220});
    m_searchField->setObjectName(QStringLiteral("matrix-search"));

    auto *body = new QWidget;
    auto *column = columnLayout(body, 0);
    m_filterBar = new FilterBar({m_tabs, m_searchField, m_appSelect, m_inactive});
    column->addWidget(m_filterBar);
    m_export->progressRow()->layout()->setContentsMargins(16, 10, 16, 0); // as the banner below
    column->addWidget(m_export->progressRow());
    m_errorBox = new QWidget;
    auto *errorLayout = new QVBoxLayout(m_errorBox);
    errorLayout->setContentsMargins(16, 10, 16, 0);
    m_error = new VeltrinBanner({.tone = VeltrinTone::danger});
    m_error->setObjectName(QStringLiteral("apps-error"));
    errorLayout->addWidget(m_error);
    column->addWidget(m_errorBox);

    m_registryPage = new QWidget;
    // renderRegistry() fetches this layout again and casts it to a vertical box, so the page has
    // to keep this kind of layout.
    columnLayout(m_registryPage, 0);
    column->addWidget(m_registryPage, 1);

    m_matrixPage = new QWidget;
    auto *matrixColumn = columnLayout(m_matrixPage, 8);
    matrixColumn->setContentsMargins(16, 12, 16, 12);
    // One table serves the view of every app and one the view of a single app, each with the shape
    // and rows it last showed. renderMatrix() shows the one that fits the filter and hides the
    // other.
    for (auto *view : {&m_everyApp, &m_oneApp}) {
        // A table takes its first sort from the first props it is given.
        view->table = new VeltrinTable(VeltrinTableProps<Row>{.initialSortColumn = QStringLiteral("person")});
        matrixColumn->addWidget(view->table, 1);
    }
    m_oneApp.table->hide();
    matrixColumn->addWidget(
        caption(QStringLiteral("Double-click a person to open them. Apps marked recorded are "
                               "not enforced yet: the app's own store still decides."),
                QStringLiteral("matrix-note")));
    column->addWidget(m_matrixPage, 1);
    // Kept so that the holders page and the review can be added beside the two tab pages later.
    m_body = column;

    frameSection(this, m_navBar, body);

    // The registry page is built again only after the store notified.
    // The matrix is read while this screen exists, from whichever store the scope holds.
    auto showMatrix = [this] {
        // Asked again for each new store; the assignment lets go of what the former store
        // returned.
        m_matrixShown = store().showMatrix();
        // Records read through the workspace that went are not this one's.
        m_records.reset();
        closeHolders();
        closeReview();
    };
    connect(&m_context.scope, &state::WorkspaceScope::changed, this, showMatrix);
    // The signal tells of later changes only, so the first store is taken up by hand. Closing
    // pages that do not exist yet does nothing.
    showMatrix();
    followStores(
        this, m_context, [this] { return std::vector<const state::BaseStore *>{&store()}; },
        [this] {
            // Marked before render(), which would otherwise keep the old registry list.
            m_registryStale = true;
            if (m_holders) // the holders it shows may have changed; the page draws its own
                m_holders->render();
            if (m_review)
                m_review->storeChanged();
            render();
        });
    m_tasks->loadAfterFirstFrame([this] { store().reload(); });
    m_tasks->bindWhileShown(m_context.commands, Cmd::refresh, [this] { store().reload(); });
    m_tasks->bindWhileShown(m_context.commands, Cmd::find, [this] {
        // The search is hidden on the registry tab and behind an open page; there the command does
        // nothing.
        if (m_searchField->isVisible())
            m_searchField->editor()->setFocus(Qt::ShortcutFocusReason);
    });
    render();
}

// The store is looked up at each call because the scope can change it. A reference from here must
// not be kept past the current step; handlers that run later call store() again.
state::AppsStore &AppsScreen::store() const
{
    return m_context.scope.store<state::AppsStore>();
}

void AppsScreen::render()
{
    auto &apps = store();
    const bool admin = m_context.controller.permissions().isAdmin();

    std::vector<QWidget *> actions{m_refresh};
    showRefresh(m_refresh, apps.loading(), [this] { store().reload(); });
    const bool matrix = m_tab == QLatin1String("matrix");
    // The matrix as filtered, to a file. Always among the actions (the bar deletes those it
    // is no longer given), shown on the matrix only.
    m_export->button()->setVisible(matrix);
    actions.push_back(m_export->button());
    m_grant->setVisible(admin);
    if (admin) {
        // Until the registry holds an app there is nothing to grant, and the button stays without
        // a handler.
        m_grant->setProps({.label = QStringLiteral("Grant a role…"),
                           .onPressed = apps.apps().isEmpty()
                                            ? std::function<void()>()
                                            : std::function<void()>([this] { openGrantSheet(); }),
                           .kind = VeltrinButtonKind::primary});
        actions.push_back(m_grant);
    }
    // The count waits for the first load, so that the bar does not claim "0 apps" while nothing is
    // known yet.
    m_navBar->setProps({.title = QStringLiteral("Apps"),
                        .subtitle = apps.loaded()
                                        ? QString::number(apps.apps().size()) + QStringLiteral(" apps")
                                        : QString(),
                        .actions = actions});

    m_tabs->setProps(VeltrinSegmentedProps<QString>{
        .options = {{QStringLiteral("registry"), QStringLiteral("Registry")},
                    {QStringLiteral("matrix"), QStringLiteral("Access matrix")}},
        .value = m_tab,
        .onChanged = [this](const QString &tab) {
            m_tab = tab;
            render();
        }});

    m_appSelect->setVisible(matrix);
    m_searchField->setVisible(matrix);
    m_inactive->setVisible(matrix);
    if (matrix) {
        // The empty id means every app here, in m_appFilter and in renderMatrix(); a real app
        // therefore cannot have an empty id.
        VeltrinOptions<QString> options{{QString(), QStringLiteral("Every app")}};
        for (const auto &app : apps.apps())
            options.emplace_back(text(app.id()), appName(app));
        m_appSelect->setProps(VeltrinSelectProps<QString>{.options = std::move(options),
                                                          .value = m_appFilter,
                                                          .onChanged =
                                                              [this](const QString &appId) {
                                                                  m_appFilter = appId;
                                                                  render();
                                                              },
                                                          .placeholder = QStringLiteral("Choose"),
                                                          .width = 200});
        m_inactive->setProps({.value = apps.includeInactive(),
                              .onChanged =
                                  [this](bool include) {
                                      m_inactiveForReview.clear(); // chosen now, it stays
                                      // The store has to know the new setting before it reads
                                      // again. The render() after it updates the checkbox without
                                      // waiting for the answer.
                                      store().setIncludeInactive(include);
                                      store().reload({.quiet = true});
                                      render();
                                  },
                              .label = QStringLiteral("Include disabled and offboarded")});
    }

    const QString error = apps.error() ? apps.error()->message() : QString();
    m_error->setProps({.text = error, .tone = VeltrinTone::danger});
    m_errorBox->setVisible(!error.isEmpty());

    // The holders and review pages keep themselves current.
    const bool page = m_holders || (m_review && m_reviewShown);
    // A review behind a holders page, or hidden by the user, is only made invisible: its decisions
    // live on until closeReview().
    if (m_review)
        m_review->setVisible(m_reviewShown && !m_holders);
    m_filterBar->setVisible(!page);
    m_registryPage->setVisible(!page && !matrix);
    m_matrixPage->setVisible(!page && matrix);
    // Only the page in view is drawn. What changed while it was out of sight is caught up here on
    // return, through the stale mark or the comparison in renderMatrix().
    if (!page && matrix)
        renderMatrix();
    else if (!page)
        renderRegistry();
}

void AppsScreen::renderRegistry()
{
    // Rendering for a typed letter or a change of tab stops here, which keeps the list's widgets
    // and its scroll position. The second test covers the first call, when no list exists.
    if (!m_registryStale && m_registry)
        return;
    m_registryStale = false;
    auto &apps = store();
    QWidget *next;
    if (!apps.loaded()) {
        next = new VeltrinEmpty({.message = QStringLiteral("Loading…"), .loading = true});
    } else {
        auto *list = new QWidget;
        auto *column = columnLayout(list, 22);
        column->setContentsMargins(20, 16, 20, 20);
        // The right is read as the list is built, and an empty callback is what leaves the review
        // buttons out of every block.
        const bool admin = m_context.controller.permissions().isAdmin();
        for (const auto &app : apps.apps())
            column->addWidget(appBlock(
                app, [this](const HoldersScope &scope) { openHolders(scope); },
                admin ? ShowHolders([this](const HoldersScope &scope) { openReview(scope); })
                      : ShowHolders()));
        column->addStretch(1);
        next = new RegistryList(list);
    }
    auto *column = static_cast<QVBoxLayout *>(m_registryPage->layout());
    replaceVeltrinChild(m_registry, next, column, 0, 1);
}

// Works out the columns and texts first and compares them with what the table shows; columns and
// filtered rows are built only when something differs. The search and the app filter are part of
// that comparison, so typing gets through although the store's rows are the same.
void AppsScreen::renderMatrix()
{
    auto &apps = store();
    const auto &rows = apps.rows();

    // These pointers lead into the store's list and are used within this call only; what the
    // columns need later is copied into them.
    std::vector<const v1::App *> shown;
    for (const auto &app : apps.apps()) {
        if (m_appFilter.isEmpty() || text(app.id()) == m_appFilter)
            shown.push_back(&app);
    }
    const QString search = m_search->text().trimmed();
    // Loading is tested first, so that a search typed early is not told that nobody matches before
    // the rows have come.
    const QString emptyText = apps.loading()      ? QStringLiteral("Loading…")
                              : !search.isEmpty() ? QStringLiteral("Nobody matches the search")
                                                  : QStringLiteral("Nobody holds a role here");
    // The empty text is seen only without rows; a load starting over rows changes nothing.
    MatrixShape shape{.filter = m_appFilter,
                      .search = search,
                      .columns = {},
                      .emptyText = rows.isEmpty() ? emptyText : QString()};
    // Both id and name go into the shape, so an app that was renamed redraws its column although
    // its id stayed.
    for (const auto *app : shown)
        shape.columns << text(app->id()) << appName(*app);

    // Only the table in view has a name: lookups by name and screen readers find that one.
    MatrixView &view = m_appFilter.isEmpty() ? m_everyApp : m_oneApp;
    MatrixView &other = m_appFilter.isEmpty() ? m_oneApp : m_everyApp;
    other.table->hide();
    other.table->setObjectName(QString());
    other.table->setAccessibleName(QString());
    view.table->setObjectName(QStringLiteral("matrix-table"));
    view.table->setAccessibleName(QStringLiteral("Access matrix"));
    view.table->show();

    // A refresh that changed nothing repeats every row of the answer before it, and the
    // reader shares those rows: the table has them already.
    const bool sameRows =
        view.shownFrom.size() == rows.size() && std::equal(rows.begin(), rows.end(), view.shownFrom.cbegin());
    // The rows are compared as pointers, not by their contents, which stays cheap with thousands
    // of them. The sizes are compared first because std::equal gets no end for the second list and
    // would read past a shorter one.
    if (sameRows && view.shape == shape)
        return;
    view.shape = shape;

    std::vector<VeltrinColumn<Row>> columns;
    columns.push_back(
        {.id = QStringLiteral("person"),
         .label = QStringLiteral("Person"),
         .cell =
             [](const Row &row) {
                 return VeltrinCell(text(row->person().display_name()) + QStringLiteral(" (") +
                                    text(row->person().username()) + QLatin1Char(')'));
             },
         .sortKey = [](const Row &row) { return VeltrinSortKey(text(row->person().display_name())); },
         .flex = 3});
    for (const auto *app : shown) {
        // Copied because the cell and sort functions outlive this call, while the app they come
        // from may be replaced by the next load.
        const std::string id = app->id();
        auto names = roleNamesOf(*app);
        columns.push_back(
            {.id = QStringLiteral("app-") + text(id),
             .label = appName(*app),
             .cell = [id, names](const Row &row) { return rolesIn(*row, id, *names); },
             .sortKey = [id,
                         names](const Row &row) { return VeltrinSortKey(rolesIn(*row, id, *names).text); },
             .flex = 3});
    }
    columns.push_back(
        {.id = QStringLiteral("expiry"),
         .label = QStringLiteral("Next expiry"),
         .cell =
             [](const Row &row) {
                 return VeltrinCell(row->has_next_expiry() ? fmtTs(row->next_expiry(), QString())
                                                           : QString());
             },
         .sortKey =
             [](const Row &row) {
                 // No expiry counts as 0, so in ascending order these people come before everyone
                 // whose grant ends, for instance at 1700000000.
                 return VeltrinSortKey(qint64(row->has_next_expiry() ? row->next_expiry().seconds() : 0));
             },
         .flex = 2});

    std::vector<Row> shownRows;
    shownRows.reserve(rows.size());
    // Converted once, so that the loop compares it with the stored ids without a conversion for
    // each row.
    const std::string filter = m_appFilter.toStdString();
    for (const auto &row : rows) {
        // With an app chosen, only those who hold something in it remain; with every app, the
        // search alone decides.
        if ((filter.empty() || holdsAnyIn(*row, filter)) && matches(row->person(), search))
            shownRows.push_back(row.get());
    }

    // The table gets bare pointers to the records. The copy of the row list passed as rowsOwner
    // shares their ownership, so they stay alive for the table even after the store has taken in a
    // new answer.
    view.table->setProps(VeltrinTableProps<Row>{
        .columns = std::move(columns),
        .rows = std::move(shownRows),
        .rowId = [](const Row &row) { return text(row->person().username()); },
        .onOpen =
            [this](const Row &row) {
                m_context.navigation.go(Section::people, text(row->person().username()));
            },
        .initialSortColumn = QStringLiteral("person"),
        .initialAscending = true,
        .rowHeight = 28,
        .emptyText = emptyText,
        .sortAside = true,
        .rowsOwner = std::make_shared<const state::AppsStore::Rows>(rows)});
    // The rows the table showed until now may be the last references to thousands of
    // records: letting go of them is left to a worker thread, as the store does.
    QThreadPool::globalInstance()->start([old = std::exchange(view.shownFrom, rows)] {});
}

void AppsScreen::openHolders(const HoldersScope &scope)
{
    auto *workspace = m_context.controller.workspace();
    if (!workspace)
        return;
    // Made at the first need and kept after the page closes, so that a holders page and a review
    // opened later use the records already read.
    if (!m_records)
        m_records = std::make_shared<state::HolderRecords>(workspace->api());
    // At most one holders page exists: opening another, say for a role from within the app,
    // replaces the one before.
    closeHolders();
    m_reviewShown = false; // an open review waits behind, in the View menu
    m_holders = new HoldersPage(m_context, scope, m_records);
    connect(m_holders, &HoldersPage::closed, this, [this] {
        closeHolders();
        render();
    });
    m_body->addWidget(m_holders, 1);
    render();
    // Comes last, since render() has by then hidden the page that was in view and may have had the
    // focus.
    m_holders->setFocus();
}

// The page may be closing from its own signal, so it is deleted once control is back in the event
// loop. The pointer is cleared at once, and the next render() already counts the page as gone.
void AppsScreen::closeHolders()
{
    if (m_holders)
        m_holders->deleteLater();
    m_holders.clear();
}

// Null when no review is open. One that is open but hidden is returned as well.
ReviewPage *AppsScreen::review() const
{
    return m_review;
}

// The scope is taken by value: the coroutine can pause for the user's answer, and a reference to
// the caller's scope could be gone when it goes on.
QCoro::Task<> AppsScreen::openReview(HoldersScope scope)
{
    auto *workspace = m_context.controller.workspace();
    if (!workspace)
        co_return;
    // Asked for the same app or role again, it brings the open review to the front with its
    // decisions instead of starting over.
    if (m_review && m_review->scope() == scope) {
        showReview();
        co_return;
    }
    if (m_review) {
        // One review at a time: the open one goes only when nothing of it would be lost.
        QPointer<AppsScreen> self(this);
        // Brought into view first, so that the user sees which review the question is about.
        showReview();
        auto asked = m_review->mayDiscard();
        const bool discard = co_await std::move(asked);
        // The screen can be destroyed while the question stands open, so `self` is tested before
        // any member is touched.
        if (!self || !discard)
            co_return;
        closeReview();
    }
    if (!m_records)
        m_records = std::make_shared<state::HolderRecords>(workspace->api());
    // Disabled and offboarded people still holding a role are what a review looks for.
    if (!store().includeInactive()) {
        store().setIncludeInactive(true);
        // Remembers the store only when the review itself changed the setting. If disabled people
        // were included already, nothing is noted and nothing is taken back at the end.
        m_inactiveForReview = &store();
        // The answer is not waited for: the review opens with the rows at hand and hears of newer
        // ones through storeChanged().
        auto reload = store().reload();
        Q_UNUSED(reload);
    }
    closeHolders();
    m_review = new ReviewPage(m_context, scope, m_records);
    // Hiding keeps the page and its decisions and only gives the place back to the tabs;
    // showRequested or the same scope opened again brings it back.
    connect(m_review, &ReviewPage::hidden, this, [this] {
        m_reviewShown = false;
        render();
    });
    connect(m_review, &ReviewPage::showRequested, this, &AppsScreen::showReview);
    connect(m_review, &ReviewPage::closed, this, [this] {
        closeReview();
        render();
    });
    m_body->addWidget(m_review, 1);
    showReview();
}

void AppsScreen::showReview()
{
    if (!m_review)
        return;
    // render() shows the review only when no holders page is open, so that one has to go first.
    closeHolders();
    m_reviewShown = true;
    render();
    m_review->setFocus();
}

// Undoes the setting a review made, because the store is shared and can go on after this screen.
// The child widgets are deleted by their parent.
AppsScreen::~AppsScreen()
{
    endInactiveForReview();
}

// Works on the store that was noted, not on the current one: when the scope has changed, store()
// already yields another. A setting that is off by now is left alone, which saves a reload.
void AppsScreen::endInactiveForReview()
{
    // What a review turned on for itself goes off with it.
    if (auto *apps = m_inactiveForReview.data(); apps && apps->includeInactive()) {
        apps->setIncludeInactive(false);
        auto reload = apps->reload({.quiet = true});
        Q_UNUSED(reload);
    }
    m_inactiveForReview.clear();
}

// Also called when no review exists, as at every change of scope; then only the mark and the flag
// are reset. The page is deleted later because it may be closing from its own signal.
void AppsScreen::closeReview()
{
    endInactiveForReview();
    if (m_review) {
        // It goes later; what it guarded and bound goes now.
        m_context.navigation.unguardLeaving(m_review);
        m_context.commands.unbind(Cmd::review, m_review);
        m_review->deleteLater();
    }
    // Cleared after the steps above, which need the pointer to find the guard and the binding.
    m_review.clear();
    m_reviewShown = false;
}

void AppsScreen::openGrantSheet()
{
    std::vector<GrantCandidate> candidates;
    for (const auto &row : store().rows()) {
        // The rows may include disabled and offboarded people, as the filter or a review asks for;
        // only active ones are offered a new role. The names are copied, so the sheet does not
        // depend on the rows.
        if (row->person().state() == v1::PERSON_STATE_ACTIVE)
            candidates.push_back({text(row->person().username()), text(row->person().display_name())});
    }
    showGrantSheet(this, m_context, {.candidates = candidates});
}

} // namespace quorvel::ui

#include "AppsScreen.moc"
