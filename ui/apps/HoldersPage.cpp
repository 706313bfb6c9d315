/*
 * Shows who holds a role, or any role, in one application, as a sortable table with the details of
 * each grant. The rows come from AppsStore; the grant details come per person from the shared
 * HolderRecords, which renderNow() asks to read and whose arrivals redraw the table. Drawing has
 * two levels: render() gathers requests into one queued renderNow(), which sets the title, finds
 * the holders and starts the reading, while renderTable() alone serves arrivals and the flag
 * filter. Holders point into the store's rows, so the page keeps hold of the rows the table was
 * last filled from.
 */
#include "ui/apps/HoldersPage.h"

#include "api/Time.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinTable.h"
#include "state/HolderRecords.h"
#include "state/WorkspaceScope.h"
#include "ui/apps/MatrixCells.h"
#include "ui/apps/ReviewFlags.h"
#include "ui/common/Layout.h"
#include "ui/common/Navigation.h"
#include "ui/common/Notes.h"
#include "util/Clock.h"
#include "util/Dates.h"
#include "util/Labels.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <tuple>

namespace quorvel::ui {

namespace {

// The longest the rows wait for the page's first frame.
constexpr int firstRowsLatest = 50;

// Whole days from `then` to `now`, as a grant's age reads.
QString age(const google::protobuf::Timestamp &then, const QDateTime &now)
{
    // A time that cannot be turned into an instant leaves the cell empty.
    const auto at = api::instant(then);
    if (!at)
        return {};
    // daysTo() counts midnights, not spans of 24 hours: from 23:55 to 00:05 the next day is "1
    // day". A time on the same day or in the future reads "today".
    const qint64 days = at->daysTo(now);
    return days <= 0   ? QStringLiteral("today")
           : days == 1 ? QStringLiteral("1 day")
                       : QString::number(days) + QStringLiteral(" days");
}

// Whether the holder's record has not answered yet.
bool pending(const state::HolderRecords &records, const Holder &holder)
{
    // An answer is either a record or a failure, so a failed read is no longer pending and its
    // cells stop showing "…".
    const QString username = text(holder.row->person().username());
    return !records.record(username) && !records.failure(username);
}

// An unset protobuf timestamp reads as 0 and therefore sorts before real dates when ascending.
qint64 seconds(const google::protobuf::Timestamp &at)
{
    return at.seconds();
}

} // namespace

// Makes one holder per role, not per person, and an empty role id takes every role. A person with
// roles "a" and "b" and the scoped role "c" gives three holders without a role id, and for "c"
// just one, with the last field true. The holders keep plain pointers into `rows`, which has to
// outlive them.
std::vector<Holder> holdersOf(const state::AppsStore::Rows &rows, const HoldersScope &scope)
{
    const std::string appId = scope.appId.toStdString();
    const std::string roleId = scope.roleId.toStdString();
    std::vector<Holder> holders;
    for (const auto &row : rows) {
        for (const auto &entry : row->apps()) {
            if (entry.app_id() != appId)
                continue;
            for (const auto &role : entry.roles())
                if (roleId.empty() || role == roleId)
                    holders.push_back({row.get(), appId, role, false});
            for (const auto &role : entry.scoped_roles())
                if (roleId.empty() || role == roleId)
                    holders.push_back({row.get(), appId, role, true});
        }
    }
    return holders;
}

// Finds the first grant of the holder's app and role that has not ended; ended ones are passed
// over, so a role given again after an end shows its running grant. Null means that the record is
// not in, that its read failed, or that it lists no such grant; pending() tells the first from the
// others. The pointer leads into the record and is not kept by the callers here.
const v1::Grant *grantOf(const state::HolderRecords &records, const Holder &holder)
{
    const auto *record = records.record(text(holder.row->person().username()));
    if (!record)
        return nullptr;
    for (const auto &grant : record->grants()) {
        if (grant.app_id() == holder.appId && grant.role() == holder.roleId && !grant.has_ended_at())
            return &grant;
    }
    return nullptr;
}

// Adds a row with the back button, title and "Show" choice, and a status line below it. Title and
// choice start empty and are filled by the page through the returned pointers; the widgets
// themselves belong to the column's parent. With the prefix "holders" the names are
// "holders-back", "holders-title" and "holders-show", while `statusId` is used whole.
PageHeading addPageHeading(QVBoxLayout *column, const QString &prefix, const QString &backLabel,
                           std::function<void()> back, const QString &statusId)
{
    auto *heading = new QWidget;
    auto *headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    auto *backButton = new VeltrinButton({.label = backLabel, .onPressed = std::move(back)});
    backButton->setObjectName(prefix + QStringLiteral("-back"));
    auto *title = new VeltrinLabel(
        {.text = QString(), .style = {.role = VeltrinTextRole::body, .weight = QFont::DemiBold, .size = 15}});
    title->setObjectName(prefix + QStringLiteral("-title"));
    auto *show = new VeltrinSelect(VeltrinSelectProps<QString>{});
    show->setObjectName(prefix + QStringLiteral("-show"));
    show->setAccessibleName(QStringLiteral("Show"));
    headingRow->addWidget(backButton);
    headingRow->addWidget(title, 1);
    headingRow->addWidget(show);
    column->addWidget(heading);
    auto *status = caption(QString(), statusId);
    column->addWidget(status);
    return {backButton, title, show, status};
}

// Builds the frame of the page with an empty table and schedules the first rows. The records are
// shared and may outlast the page, so the connection to them has the page as its context and ends
// with it.
HoldersPage::HoldersPage(ScreenContext context, HoldersScope scope,
                         std::shared_ptr<state::HolderRecords> records, QWidget *parent)
    : QWidget(parent), m_context(context), m_scope(std::move(scope)), m_records(std::move(records))
{
    setObjectName(QStringLiteral("holders"));
    auto *column = columnLayout(this, 8);
    column->setContentsMargins(16, 12, 16, 12);

    const auto heading = addPageHeading(
        column, QStringLiteral("holders"), QStringLiteral("Back"), [this] { emit closed(); },
        QStringLiteral("holders-progress"));
    m_back = heading.back;
    m_title = heading.title;
    m_show = heading.show;
    m_progress = heading.status;

    m_table = new VeltrinTable(VeltrinTableProps<Holder>{.initialSortColumn = QStringLiteral("name")});
    m_table->setObjectName(QStringLiteral("holders-table"));
    column->addWidget(m_table, 1);
    column->addWidget(caption(QStringLiteral("Return or a double-click opens the person in People."),
                              QStringLiteral("holders-note")));

    // Records come in eight at a time; the table is drawn again a few times a second while
    // they come, not for each, and at once when the last is in.
    m_redraw = new QTimer(this);
    m_redraw->setSingleShot(true);
    m_redraw->setInterval(150);
    connect(m_redraw, &QTimer::timeout, this, [this] { renderTable(); });
    connect(m_records.get(), &state::HolderRecords::arrived, this, [this] {
        // The last arrival draws at once and stops the timer, which would otherwise draw the same
        // rows a second time.
        if (!m_records->reading()) {
            m_redraw->stop();
            renderTable();
        } else if (!m_redraw->isActive()) {
            // Started just when idle, never restarted: arrivals at 0, 40 and 80 ms share one
            // drawing at 150 ms, and a steady stream cannot keep pushing it back.
            m_redraw->start();
        }
    });
    // The page is drawn first, empty; its rows follow on a later turn of the loop, so that
    // neither the first frame nor the rows keep the UI thread long. A page not drawn soon
    // (hidden) gets them all the same.
    m_progress->setText(QStringLiteral("Loading…"));
    // Set before anything is queued, so that calls to render() before the first rows join this
    // drawing. Either the first paint or the timer below sets it going, whichever comes first.
    m_renderQueued = true;
    QTimer::singleShot(firstRowsLatest, this, [this] { queueRender(); });
}

void HoldersPage::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // The first paint alone can queue a drawing. When the timer has already brought the rows, the
    // flag is down and nothing more happens.
    if (!std::exchange(m_drawn, true) && m_renderQueued)
        queueRender();
}

// Returns when a drawing is already due. On a page not painted yet it just leaves the flag up, and
// the first paintEvent() queues the drawing, so a hidden page does no repeated work.
void HoldersPage::render()
{
    // The store notifies in bursts: one drawing for a burst, on the next turn of the loop.
    if (std::exchange(m_renderQueued, true) || !m_drawn)
        return;
    queueRender();
}

// Puts the drawing in the event queue, which keeps it out of paintEvent(). Calling this twice does
// no harm: the first run takes the flag and the second finds it down. With `this` as context the
// call is dropped if the page has gone.
void HoldersPage::queueRender()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is lowered before drawing, so a change reported during the drawing can
            // queue another.
            if (std::exchange(m_renderQueued, false))
                renderNow();
        },
        Qt::QueuedConnection);
}

void HoldersPage::renderNow()
{
    auto &apps = m_context.scope.store<state::AppsStore>();
    const v1::App *app = apps.app(m_scope.appId);
    // The id stands in when the app is not registered or has no display name.
    const QString appTitle = app && !app->display_name().empty() ? text(app->display_name()) : m_scope.appId;
    const QString title = m_scope.roleId.isEmpty()
                              ? QStringLiteral("Who holds a role in ") + appTitle
                              : QStringLiteral("Who holds ") + roleName(app, m_scope.roleId.toStdString()) +
                                    QStringLiteral(" in ") + appTitle;
    m_title->setText(title);
    m_title->setAccessibleName(title);
    m_table->setAccessibleName(title);

    auto holders = holdersOf(apps.rows(), m_scope);
    QStringList people;
    people.reserve(qsizetype(holders.size()));
    for (const auto &holder : holders)
        people << text(holder.row->person().username());
    // A person with several roles in the app is several holders but has one record, so each name
    // is asked for once.
    people.removeDuplicates();
    auto read = m_records->read(people);
    Q_UNUSED(read); // runs on its own; arrivals redraw the table
    // The holders just found are handed over, which saves a second walk through all rows.
    renderTable(std::move(holders));
}

// Fills the table, its filter and the status line. renderNow() passes the holders in; the redraw
// timer, the last arrival and the filter pass none, and they are then found again from the store's
// present rows. It starts no reading of records.
void HoldersPage::renderTable(std::optional<std::vector<Holder>> found)
{
    auto &apps = m_context.scope.store<state::AppsStore>();
    const auto &rows = apps.rows();
    // The app as the registry has it now, kept by the cells: a reload replaces the store's
    // while the table may still be painted from these.
    const auto registered =
        apps.app(m_scope.appId) ? std::make_shared<const v1::App>(*apps.app(m_scope.appId)) : nullptr;
    // Read once, so that ages and flags in all rows are measured from the same moment.
    const QDateTime now = m_context.clock.now();
    // The cell and sort functions below outlive this call, so they hold the records through their
    // own shared pointer and not through the page.
    auto records = m_records;
    // What deserves a look.
    auto flagsOf = [records, now, registered](const Holder &h) {
        // The grant may still be null here, so a row's flags can change when its record arrives.
        // Without a registered app there are no flags, and a flag filter then leaves no rows.
        return registered ? reviewFlagsOf(*h.row, *registered, h.roleId, grantOf(*records, h), now)
                          : ReviewFlags();
    };
    auto holders = found ? std::move(*found) : holdersOf(rows, m_scope);
    // Done before the status line is made, so the count there is of the rows shown, not of all
    // holders.
    if (m_flagFilter) {
        std::erase_if(holders, [&](const Holder &h) { return !flagsOf(h).testFlag(*m_flagFilter); });
    }

    // The first entry has an empty value and means no filter. A flag travels as its number in
    // text: a flag of value 4 becomes "4" and is turned back by toInt().
    VeltrinOptions<QString> show{{QString(), QStringLiteral("Every holder")}};
    for (const auto flag : everyReviewFlag)
        show.emplace_back(QString::number(int(flag)), reviewFlagLabel(flag));
    m_show->setProps(VeltrinSelectProps<QString>{
        .options = std::move(show),
        .value = m_flagFilter ? QString::number(int(*m_flagFilter)) : QString(),
        .onChanged =
            [this](const QString &value) {
                m_flagFilter = value.isEmpty() ? std::nullopt : std::optional(ReviewFlag(value.toInt()));
                // The table alone is drawn again: the filter changes neither the title nor which
                // records are needed.
                renderTable();
            },
        .placeholder = QStringLiteral("Every holder"),
        .width = 200});

    // While records come in this counts answers against people asked for; afterwards it counts
    // rows, so a person with two roles adds 2.
    const QString progress =
        records->reading()
            ? QStringLiteral("Reading grant details: ") + QString::number(records->answered()) +
                  QStringLiteral(" of ") + QString::number(records->asked())
            : QString::number(holders.size()) +
                  (holders.size() == 1 ? QStringLiteral(" holder") : QStringLiteral(" holders"));
    m_progress->setText(progress);
    m_progress->setAccessibleName(progress);

    // A grant column reads the grant once the record is in; "…" until then, empty when it failed.
    auto grantCell = [records](std::function<QString(const v1::Grant &)> show) {
        // Looks the grant up when the cell is asked for, not when the column is made, so the
        // column needs no grant pointer of its own.
        return [records, show = std::move(show)](const Holder &holder) {
            if (const auto *grant = grantOf(*records, holder))
                return VeltrinCell(show(*grant));
            return VeltrinCell(pending(*records, holder) ? QStringLiteral("…") : QString());
        };
    };
    // The counterpart of grantCell for sorting. A row without a grant gets an empty text as key,
    // also in columns whose other keys are numbers.
    auto grantKey = [records](std::function<VeltrinSortKey(const v1::Grant &)> key) {
        return [records, key = std::move(key)](const Holder &holder) {
            if (const auto *grant = grantOf(*records, holder))
                return key(*grant);
            return VeltrinSortKey(QString());
        };
    };

    std::vector<VeltrinColumn<Holder>> columns;
    columns.push_back(
        {.id = QStringLiteral("name"),
         .label = QStringLiteral("Name"),
         .cell = [](const Holder &h) { return VeltrinCell(text(h.row->person().display_name())); },
         .sortKey = [](const Holder &h) { return VeltrinSortKey(text(h.row->person().display_name())); },
         .flex = 3,
         .minWidth = 90});
    columns.push_back(
        {.id = QStringLiteral("username"),
         .label = QStringLiteral("User name"),
         .cell = [](const Holder &h) { return VeltrinCell(text(h.row->person().username())); },
         .sortKey = [](const Holder &h) { return VeltrinSortKey(text(h.row->person().username())); },
         .flex = 2,
         .minWidth = 96});
    // With one role in scope this column would say the same in every row, so it is there just for
    // the whole app.
    if (m_scope.roleId.isEmpty()) {
        columns.push_back(
            {.id = QStringLiteral("role"),
             .label = QStringLiteral("Role"),
             .cell =
                 [registered](const Holder &h) {
                     VeltrinCell cell(roleName(registered.get(), h.roleId));
                     cell.description = text(h.roleId);
                     return cell;
                 },
             .sortKey = [registered](
                            const Holder &h) { return VeltrinSortKey(roleName(registered.get(), h.roleId)); },
             .flex = 2,
             .minWidth = 70});
    }
    // Sorts by the number of the state, not by its label, so the order does not depend on the
    // wording.
    columns.push_back(
        {.id = QStringLiteral("state"),
         .label = QStringLiteral("State"),
         .cell = [](const Holder &h) { return VeltrinCell(personStateLabel(h.row->person().state())); },
         .sortKey = [](const Holder &h) { return VeltrinSortKey(qint64(h.row->person().state())); },
         .width = 88});
    columns.push_back(
        {.id = QStringLiteral("signin"),
         .label = QStringLiteral("Last sign-in"),
         .cell = [](const Holder &h) { return VeltrinCell(fmtTs(h.row->person().last_sign_in_at())); },
         .sortKey =
             [](const Holder &h) { return VeltrinSortKey(seconds(h.row->person().last_sign_in_at())); },
         .width = 140});
    // The key is the negated time of the grant: grants at 1000 and 2000 seconds give -1000 and
    // -2000, so the later one comes first.
    columns.push_back(
        {.id = QStringLiteral("age"),
         .label = QStringLiteral("Held for"),
         .cell = grantCell([now](const v1::Grant &g) { return age(g.granted_at(), now); }),
         // Ascending is the shortest held, that is the latest granted, first.
         .sortKey = grantKey([](const v1::Grant &g) { return VeltrinSortKey(-seconds(g.granted_at())); }),
         .width = 76});
    // A grant without an expiry has the key 0 and stands before the dated ones when ascending.
    columns.push_back(
        {.id = QStringLiteral("expiry"),
         .label = QStringLiteral("Expires"),
         .cell = grantCell([](const v1::Grant &g) { return fmtTs(g.expires_at(), QString()); }),
         .sortKey = grantKey([](const v1::Grant &g) { return VeltrinSortKey(seconds(g.expires_at())); }),
         .width = 128});
    // Who granted and who approved: a user name each, sorted as written.
    using Who = const std::string &(v1::Grant::*)() const;
    // The two columns differ in id, label, getter and least width. The getter is copied into the
    // lambdas, since the list ends with the loop while the columns live on.
    for (const auto &[id, label, who, least] :
         {std::tuple{QStringLiteral("grantedby"), QStringLiteral("Granted by"), Who(&v1::Grant::granted_by),
                     96},
          std::tuple{QStringLiteral("approvedby"), QStringLiteral("Approved by"),
                     Who(&v1::Grant::approved_by), 104}}) {
        columns.push_back(
            {.id = id,
             .label = label,
             .cell = grantCell([who](const v1::Grant &g) { return text((g.*who)()); }),
             .sortKey = grantKey([who](const v1::Grant &g) { return VeltrinSortKey(text((g.*who)())); }),
             .flex = 2,
             .minWidth = least});
    }
    // Also the place for a failed read: the failure's message appears here once per row, while the
    // other grant columns stay blank. It is checked first, and the full reason is set as the
    // cell's description too, which is why grantCell is not used.
    columns.push_back(
        {.id = QStringLiteral("reason"),
         .label = QStringLiteral("Reason"),
         .cell =
             [records](const Holder &h) {
                 const QString username = text(h.row->person().username());
                 if (const auto *failure = records->failure(username))
                     return VeltrinCell(failure->message());
                 if (const auto *grant = grantOf(*records, h)) {
                     VeltrinCell cell(text(grant->reason()));
                     cell.description = cell.text;
                     return cell;
                 }
                 return VeltrinCell(pending(*records, h) ? QStringLiteral("…") : QString());
             },
         .sortKey = grantKey([](const v1::Grant &g) { return VeltrinSortKey(text(g.reason())); }),
         .flex = 4});
    // Sorts by the whole set read as one number: flags of value 1 and 4 together make 5 and come
    // after 4 alone.
    columns.push_back(
        {.id = QStringLiteral("flags"),
         .label = QStringLiteral("Flags"),
         .cell =
             [flagsOf](const Holder &h) {
                 return VeltrinCell(reviewFlagLabels(flagsOf(h)).join(QStringLiteral(", ")));
             },
         .sortKey = [flagsOf](const Holder &h) { return VeltrinSortKey(qint64(flagsOf(h).toInt())); },
         .flex = 3});
    columns.push_back(
        {.id = QStringLiteral("reviewed"),
         .label = QStringLiteral("Last reviewed"),
         .cell = grantCell([](const v1::Grant &g) { return fmtTs(g.reviewed_at()); }),
         .sortKey = grantKey([](const v1::Grant &g) { return VeltrinSortKey(seconds(g.reviewed_at())); }),
         .width = 128});

    // The table gets its new rows before m_shownFrom is exchanged below: the old holders point
    // into the old rows, which must stay until the table has let go of them. An empty table says
    // "Loading…" while the store loads, so that it does not claim too early that nobody holds the
    // role.
    m_table->setProps(VeltrinTableProps<Holder>{
        .columns = std::move(columns),
        .rows = std::move(holders),
        .rowId =
            [](const Holder &h) {
                // The user name alone would not do, as a person with two roles in the app has two
                // rows.
                return text(h.row->person().username()) + QLatin1Char('-') + text(h.roleId);
            },
        .onOpen =
            [this](const Holder &h) {
                m_context.navigation.go(Section::people, text(h.row->person().username()));
            },
        .initialSortColumn = QStringLiteral("name"),
        .initialAscending = true,
        .rowHeight = 28,
        .emptyText = apps.loading() ? QStringLiteral("Loading…") : QStringLiteral("Nobody holds this")});
    // The rows shown until now may be the last references to many records: a worker lets go of them.
    QThreadPool::globalInstance()->start([old = std::exchange(m_shownFrom, rows)] {});
}

} // namespace quorvel::ui
