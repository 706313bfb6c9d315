/*
 * Shows the people chosen in the list, offers the changes that apply to them and carries one out
 * for many people at once. A change in the store leads through a timer to refresh(), which
 * compares the state with what is shown and either updates the widgets in place or rebuilds them
 * with render(). Pressing an offer runs the coroutine start(): it asks for what the change needs,
 * plans who gets it, runs a batch in the people store and shows the results, even if the pane has
 * gone by then. A separate row follows the same store's batch to show its progress and cancel it.
 */
#include "ui/people/BulkPane.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinDialog.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinOverlay.h"
#include "kit/VeltrinProgress.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinSheet.h"
#include "state/AppsStore.h"
#include "state/ChangeBatch.h"
#include "state/PeopleStore.h"
#include "state/SessionController.h"
#include "state/WorkspaceScope.h"
#include "ui/apps/GrantSheet.h"
#include "ui/common/Details.h"
#include "ui/common/Failure.h"
#include "ui/common/FollowStores.h"
#include "ui/common/Layout.h"
#include "ui/common/Notes.h"
#include "ui/common/SheetHandle.h"
#include "ui/common/Sheets.h"
#include "ui/people/BulkResults.h"
#include "util/Labels.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <ranges>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

namespace {

// So many people are named in the pane; the rest are counted.
constexpr int namedPeople = 20;

// Ids, not the names shown: start() copies them into the change and reads the role's holders by
// them.
struct RoleChoice {
    QString appId;
    QString role;
};

// The role to take back from many people: an app, then one of its roles.
class RoleChoiceSheet : public QWidget {
public:
    // The selects and the continue button are made empty here and get their props from render(),
    // which runs again after a choice and after a change of the store.
    RoleChoiceSheet(state::AppsStore &apps, const QString &forMany, SheetHandle<RoleChoice> handle)
        : m_apps(apps), m_handle(std::move(handle))
    {
        auto *body = new QWidget;
        auto *column = columnLayout(body, 8);
        m_app = new VeltrinSelect(VeltrinSelectProps<QString>{});
        m_app->setObjectName(QStringLiteral("revoke-app"));
        m_app->setAccessibleName(QStringLiteral("App"));
        m_role = new VeltrinSelect(VeltrinSelectProps<QString>{});
        m_role->setObjectName(QStringLiteral("revoke-role"));
        m_role->setAccessibleName(QStringLiteral("Role"));
        column->addWidget(
            new VeltrinFormRow({.label = QStringLiteral("App"), .field = m_app, .labelWidth = 70}));
        column->addWidget(
            new VeltrinFormRow({.label = QStringLiteral("Role"), .field = m_role, .labelWidth = 70}));
        auto *cancel = new VeltrinButton({.label = QStringLiteral("Cancel"),
                                          .onPressed = [handle = m_handle] { handle.dismiss(); },
                                          .kind = VeltrinButtonKind::secondary});
        cancel->setObjectName(QStringLiteral("revoke-cancel"));
        m_next = new VeltrinButton;
        m_next->setObjectName(QStringLiteral("revoke-continue"));
        columnLayout(this, 0)->addWidget(new VeltrinSheet({.title = QStringLiteral("Revoke a role"),
                                                           .subtitle = QStringLiteral("From ") + forMany,
                                                           .content = body,
                                                           .actions = {cancel, m_next},
                                                           .width = 480}));
        // Connected before the reload below, so that the apps it brings reach the selects. With
        // `this` as context the connection ends with the sheet.
        connect(&m_apps, &state::BaseStore::changed, this, [this] { render(); });
        render();
        if (!m_apps.loaded())
            m_apps.reload({.quiet = true});
    }

private:
    // Sets both selects and the button from the store and the two ids held here. The ids are the
    // choice; the widgets only show it.
    void render()
    {
        VeltrinOptions<QString> apps;
        // A blank display name would leave an empty row, so the id stands in for it. The roles
        // below do the same.
        for (const auto &app : m_apps.apps())
            apps.emplace_back(text(app.id()),
                              text(app.display_name().empty() ? app.id() : app.display_name()));
        m_app->setProps(VeltrinSelectProps<QString>{.options = std::move(apps),
                                                    .value = m_appId,
                                                    .onChanged =
                                                        [this](const QString &id) {
                                                            // A role id belongs to one app, so choosing another
                                                            // app drops it; otherwise the button would offer the
                                                            // old role with the new app. Choosing the same app
                                                            // again keeps the role.
                                                            if (m_appId != id)
                                                                m_roleId.reset();
                                                            m_appId = id;
                                                            render();
                                                        },
                                                    .placeholder = QStringLiteral("Choose"),
                                                    .width = 240});
        VeltrinOptions<QString> roles;
        // With no app chosen, or one the store does not find, the list of roles stays empty.
        if (const v1::App *app = m_appId ? m_apps.app(*m_appId) : nullptr)
            for (const auto &role : app->roles())
                roles.emplace_back(text(role.id()),
                                   text(role.display_name().empty() ? role.id() : role.display_name()));
        m_role->setProps(VeltrinSelectProps<QString>{
            .options = std::move(roles),
            .value = m_roleId,
            .onChanged =
                [this](const QString &id) {
                    m_roleId = id;
                    render();
                },
            .placeholder = m_appId ? QStringLiteral("Choose a role") : QStringLiteral("Choose an app first"),
            .width = 240});
        const bool ready = m_appId && m_roleId;
        // The handler is empty until both ids are set, which is why it can dereference both
        // optionals.
        m_next->setProps({.label = QStringLiteral("Continue…"),
                          .onPressed = ready ? std::function<void()>([this] {
                              m_handle.close({*m_appId, *m_roleId});
                          })
                                             : std::function<void()>(),
                          .kind = VeltrinButtonKind::primary});
    }

    // Held by reference, so the store must outlive the sheet.
    state::AppsStore &m_apps;
    SheetHandle<RoleChoice> m_handle;
    VeltrinSelect *m_app;
    VeltrinSelect *m_role;
    VeltrinButton *m_next;
    std::optional<QString> m_appId;
    std::optional<QString> m_roleId;
};

// Yields the role chosen, or nothing if the sheet was dismissed. `apps` stays a reference during
// the whole wait and must outlive the sheet; `forMany` is a copy, as the caller's string may be
// gone once the coroutine is suspended.
QCoro::Task<std::optional<RoleChoice>> chooseRole(QWidget *opener, state::AppsStore &apps, QString forMany)
{
    auto shown = showSheet<RoleChoice>(opener, [&apps, forMany](SheetHandle<RoleChoice> handle) -> QWidget * {
        return new RoleChoiceSheet(apps, forMany, std::move(handle));
    });
    co_return co_await std::move(shown);
}

// "Billing: Viewer", as the registry names them.
QString roleName(const state::AppsStore &apps, const QString &appId, const QString &roleId)
{
    // Each half falls back to its id on its own, when the entry is not found or has a blank name:
    // app "billing" without a name and role "Viewer" give "billing: Viewer".
    const v1::App *app = apps.app(appId);
    const v1::AppRole *role = apps.role(appId, roleId);
    return (app && !app->display_name().empty() ? text(app->display_name()) : appId) + QStringLiteral(": ") +
           (role && !role->display_name().empty() ? text(role->display_name()) : roleId);
}

// Shares ownership of a store that is at hand only as a reference. The store must already be owned
// by a shared_ptr, or shared_from_this() throws.
std::shared_ptr<state::PeopleStore> holdOn(state::PeopleStore &people)
{
    return std::static_pointer_cast<state::PeopleStore>(people.shared_from_this());
}

} // namespace

// The scroll area is made once; later rebuilds replace only the column inside it. The closing
// render() fills the pane without waiting for the store to report a change.
BulkPane::BulkPane(ScreenContext context, QWidget *parent)
    : QWidget(parent), m_context(context), m_scroll(new QScrollArea), m_renderTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("bulk-pane"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    columnLayout(this, 0)->addWidget(m_scroll);
    // Built once for the notifications of one change, and never inside a handler of its own.
    m_renderTimer->setSingleShot(true);
    m_renderTimer->setInterval(0);
    connect(m_renderTimer, &QTimer::timeout, this, &BulkPane::refresh);
    // The state is compared before the timer starts, so a notification that alters nothing shown
    // here costs no refresh. Passing 0 to the timer matters: start() leaves a longer interval on
    // it after a batch.
    followStores(
        this, m_context, [this] { return std::vector<const state::BaseStore *>{&people()}; },
        [this] {
            // A refresh put off (after a batch) is not brought forward.
            if (!m_renderTimer->isActive() && shownState() != m_shownState)
                m_renderTimer->start(0);
        });
    render();
}

// Asked of the scope at each call instead of being kept. Code that needs the store across a wait
// takes a share of it with holdOn().
state::PeopleStore &BulkPane::people() const
{
    return m_context.scope.store<state::PeopleStore>();
}

// Copies the chosen people out of the store, in the store's order. start() relies on the copy: the
// plan, the versions sent and the names in the results all belong to the moment of the press, even
// if the list changes while questions are open.
std::vector<BulkTarget> BulkPane::targets() const
{
    const auto &chosen = people().chosenPeople();
    std::vector<BulkTarget> targets;
    targets.reserve(size_t(chosen.size()));
    for (const auto &person : chosen)
        targets.push_back(
            {text(person.username()), text(person.display_name()), person.state(), person.version()});
    return targets;
}

// The chosen names, sorted so that the same choice gives the same bytes in whatever order the
// store lists them, and closed by a zero byte. refresh() tests this as a prefix: without the zero,
// a pane built for "ann" alone would also seem to fit "ann" and "bob", whose joined names begin
// with "ann".
QByteArray BulkPane::chosenState() const
{
    const auto &store = people();
    QStringList chosen(store.chosen().begin(), store.chosen().end());
    chosen.sort();
    return chosen.join(QLatin1Char('\n')).toUtf8() + '\0';
}

// A fingerprint of what the pane shows. It must begin with chosenState(), as refresh() uses that
// prefix to tell a different choice from a change to the people already chosen.
QByteArray BulkPane::shownState() const
{
    const auto &store = people();
    QByteArray state = chosenState();
    // While a batch runs the pane offers nothing, so its answers do not build it again.
    if (store.batch())
        return state + (m_asking ? "running, asking" : "running");
    // Two people at versions 7 and 9, both with state value 1, add "7:1,9:1,". A new version alone
    // is therefore enough to cause a refresh, which plans again with the current states.
    for (const auto &person : store.chosenPeople())
        state += QByteArray::number(person.version()) + ':' + QByteArray::number(int(person.state())) + ',';
    state += '\0';
    state += QByteArray(1, store.batch() ? '1' : '0') + (m_asking ? '1' : '0');
    return state;
}

// Does the least that brings the pane up to date: nothing for an unchanged state, new props for
// the same people, a full rebuild for others. Updating in place keeps the existing widgets while
// only states change.
void BulkPane::refresh()
{
    const QByteArray state = shownState();
    if (state == m_shownState)
        return;
    // A different choice needs another title and other lines, so the column is built anew.
    // render() records the new state itself.
    if (!state.startsWith(m_builtFor)) {
        render();
        return;
    }
    // Recorded even when the lists are left alone below. The end of the question or batch changes
    // the string again, and that refresh catches up with what was passed over.
    m_shownState = state;
    // While a change is asked for or a batch runs the pane offers nothing: what it lists
    // stays as it is until the batch has ended.
    if (!m_asking && !people().batch()) {
        const auto targets = this->targets();
        // showOffers() pairs badges with targets by position. If the order changed, fewer targets
        // are left than badges, or a badge is gone, the pairing no longer holds and the pane is
        // rebuilt.
        const bool sameNamed = std::ranges::equal(m_named, targets | std::views::take(m_named.size()),
                                                  [](const Named &named, const BulkTarget &target) {
                                                      return named.badge && named.username == target.username;
                                                  });
        if (!sameNamed) {
            render();
            return;
        }
        showOffers(targets);
    }
    showBusy();
}

// Decides from a fresh plan which buttons are visible and which need a line about people skipped,
// then updates the badges. It only marks and prepares those lines; showRows() puts them in the
// section, so showBusy() has to follow.
void BulkPane::showOffers(const std::vector<BulkTarget> &targets)
{
    const QString me =
        m_context.controller.user() ? text(m_context.controller.user()->username()) : QString();
    for (auto &offer : m_offers) {
        const BulkAction &action = bulkAction(offer.kind);
        // Planned without holders, so for a revoke this is only a first estimate. start() plans
        // again once it has read who has the role.
        const BulkPlan plan = bulkPlan(offer.kind, targets, me);
        // Offered when it applies to one of them at least, as the pane of one person would.
        offer.button->setVisible(!plan.send.empty());
        offer.skipping = !plan.send.empty() && !plan.skip.empty();
        if (!offer.skipping)
            continue;
        // chopped(1) takes the last character off the label, so "Disable…" would begin this line
        // as "Disable: ".
        const QString says = action.label.chopped(1) + QStringLiteral(": ") +
                             peopleCount(qsizetype(plan.send.size())) + QStringLiteral(", skipping ") +
                             skipSummary(plan) + QLatin1Char('.');
        // An existing hint is kept and gets new text only if the words differ, so its row stays
        // the same widget and showRows() need not set the rows again for it.
        auto *skips = static_cast<Hint *>(offer.skips.data());
        if (!skips) {
            skips = new Hint(says);
            skips->setObjectName(action.id + QStringLiteral("-skips"));
            offer.skips = skips;
        } else if (skips->text() != says) {
            skips->setText(says);
        }
        skips->setAccessibleName(says);
    }
    // Indexing targets by i needs the first targets to be the people in m_named, in the same
    // order. render() builds them so, and refresh() checks it before calling.
    for (size_t i = 0; i < m_named.size(); ++i) {
        const auto state = targets[i].state;
        const VeltrinBadgeProps badge{.text = personStateLabel(state), .tone = personStateTone(state)};
        if (m_named[i].badge->props().text != badge.text || m_named[i].badge->props().tone != badge.tone) {
            m_named[i].badge->setProps(badge);
            m_named[i].badge->setAccessibleName(badge.text);
        }
    }
}

// Gives the buttons their handlers, or takes them away while a change is being asked for or a
// batch runs, and adds or drops the note about the batch. It ends in showRows(), so that the rows
// follow both this and showOffers().
void BulkPane::showBusy()
{
    const bool running = people().batch() != nullptr;
    for (const auto &offer : m_offers) {
        auto props = offer.button->props();
        // The handler holds only the kind, not the plan: start() reads the chosen people anew when
        // the button is pressed.
        props.onPressed = running || m_asking
                              ? std::function<void()>()
                              : std::function<void()>([this, kind = offer.kind] { start(kind); });
        offer.button->setProps(std::move(props));
    }
    // Without admin permission there is no actions section, so no note is made that nothing would
    // take in.
    if (running && !m_runningNote && m_actions)
        m_runningNote =
            new Hint(QStringLiteral("A batch of changes is under way; its progress is above the list."));
    else if (!running && m_runningNote)
        m_runningNote = nullptr; // the section deletes it as it lets go of the row
    showRows();
}

// Collects the rows in their fixed order: the buttons, the skip lines in the order of the offers,
// then the note about the batch. The section gets them only if the list of widgets differs from
// the last one set.
void BulkPane::showRows()
{
    if (!m_actions)
        return;
    std::vector<QWidget *> rows{m_buttonRow.data()};
    for (const auto &offer : m_offers)
        if (offer.skipping && offer.skips)
            rows.push_back(offer.skips);
    if (m_runningNote)
        rows.push_back(m_runningNote);
    if (rows == m_actionRows)
        return;
    m_actionRows = rows;
    m_actions->setProps({.sectionTitle = QStringLiteral("Actions"), .rows = std::move(rows)});
}

// Builds the whole column anew for the current choice. Both state strings are taken first, so that
// the next refresh() compares with what is built here.
void BulkPane::render()
{
    m_shownState = shownState();
    m_builtFor = chosenState();
    const auto targets = this->targets();
    const bool admin = m_context.controller.permissions().isAdmin();
    // These point into the column about to be replaced and are dropped before the new one is
    // filled. m_actions stays null for a user without admin permission, and showBusy() and
    // showRows() test for that.
    m_actions = nullptr;
    m_buttonRow = nullptr;
    m_actionRows.clear();
    m_runningNote = nullptr;
    m_offers.clear();
    m_named.clear();

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("bulk-selection"));
    auto *layout = columnLayout(column, 14);
    layout->setContentsMargins(16, 16, 16, 16);
    const QString title = peopleCount(qsizetype(targets.size())) + QStringLiteral(" selected");
    auto *header = new DetailHeader(title, QStringLiteral("Changes here go to each of them"), {});
    header->setObjectName(QStringLiteral("bulk-header"));
    header->setAccessibleName(title);
    layout->addWidget(header);

    // Without admin permission m_offers stays empty, so the calls at the end set only the badges.
    if (!admin) {
        layout->addWidget(new ReadOnlyNote);
    } else {
        // Every change has its button; those that apply to nobody chosen are hidden.
        std::vector<QWidget *> buttons;
        // The buttons have no handler yet; showBusy() adds it at the end, unless a change is under
        // way.
        for (const auto &action : bulkActions()) {
            auto *button = new VeltrinButton({.label = action.label, .kind = action.button});
            button->setObjectName(action.id);
            buttons.push_back(button);
            m_offers.push_back({.kind = action.kind, .button = button, .skips = nullptr, .skipping = false});
        }
        m_buttonRow = new ActionRow(buttons);
        m_actions = new VeltrinSection({.sectionTitle = QStringLiteral("Actions"), .rows = {}});
        layout->addWidget(m_actions);
    }

    std::vector<QWidget *> named;
    // With 23 people chosen, 20 get a line and a badge, and the hint after the loop counts the
    // other 3. The title counts all 23.
    for (size_t i = 0; i < targets.size() && i < size_t(namedPeople); ++i) {
        const auto &person = targets[i];
        auto *badge =
            new VeltrinBadge({.text = personStateLabel(person.state), .tone = personStateTone(person.state)});
        badge->setAccessibleName(badge->props().text);
        m_named.push_back({person.username, badge});
        named.push_back(new Line({.title = person.name.isEmpty() ? person.username : person.name,
                                  .detail = person.username,
                                  .badge = badge,
                                  .id = QStringLiteral("chosen-") + person.username}));
    }
    if (targets.size() > size_t(namedPeople))
        named.push_back(new Hint(QStringLiteral("and ") +
                                 peopleCount(qsizetype(targets.size()) - namedPeople) +
                                 QStringLiteral(" more")));
    layout->addWidget(new VeltrinSection({.sectionTitle = QStringLiteral("Selected"), .rows = named}));
    layout->addStretch(1);

    // The order matters: showOffers() sets the skipping marks and makes the hints, and showBusy()
    // then puts them into the section through showRows().
    showOffers(targets);
    showBusy();
    // The new column goes in last, when it is complete; until then the old one stays in the scroll
    // area.
    replaceScrolled(m_scroll, column);
}

// Carries one kind of change from the press to its results. Up to the reason given, closing a
// question or losing the pane ends it with nothing changed. Once the batch runs it goes on without
// the pane, so from there it uses only what it holds in its own locals.
QCoro::Task<> BulkPane::start(BulkKind kind)
{
    // The flag covers a change still being asked for in this pane. The store's batch is tested
    // too, since a batch can outlast the pane that began it.
    if (m_asking || people().batch())
        co_return;
    // Becomes null when the pane is deleted. After a wait it has to be tested before a member is
    // touched.
    QPointer<BulkPane> self(this);
    // Keeps the store alive until the coroutine ends, which may be after the pane has gone.
    auto store = holdOn(people());
    auto &apps = m_context.scope.store<state::AppsStore>();
    // Read from m_context now, as the results need it at a time when the pane may no longer exist.
    const FileService *files = &m_context.files;
    const QString me =
        m_context.controller.user() ? text(m_context.controller.user()->username()) : QString();
    const std::vector<BulkTarget> targets = this->targets();
    const BulkAction &action = bulkAction(kind);
    const QString chosen = peopleCount(qsizetype(targets.size()));
    // Set before the refresh, which then takes the handlers off the buttons while the questions
    // are open.
    m_asking = true;
    refresh();
    // Clears the flag however this ends, while the pane is there.
    const auto done = qScopeGuard([self] {
        if (self && self->m_asking) {
            self->m_asking = false;
            self->refresh();
        }
    });

    state::BulkChange change{.kind = kind};
    QString what; // "Billing: Viewer", for grant and revoke
    // Gets a value only for a revoke. No value means that the holders were not read, which is
    // different from an empty set.
    std::optional<QSet<QString>> holders;
    bool privileged = false;
    if (kind == BulkKind::grant) {
        auto asking = chooseGrant(this, m_context, chosen);
        const auto spec = co_await std::move(asking);
        if (!spec || !self)
            co_return;
        change.grant = *spec;
        what = roleName(apps, text(spec->app_id()), text(spec->role()));
        const auto *role = apps.role(text(spec->app_id()), text(spec->role()));
        privileged = role && role->privileged();
    } else if (kind == BulkKind::revoke) {
        auto asking = chooseRole(this, apps, chosen);
        const auto role = co_await std::move(asking);
        if (!role || !self)
            co_return;
        change.appId = role->appId;
        change.role = role->role;
        what = roleName(apps, role->appId, role->role);
        // C++ does not allow co_await inside a catch block, so the exception is kept here and
        // shown after it.
        std::exception_ptr failure;
        try {
            auto reading = store->holdersOf(role->appId, role->role);
            holders = co_await std::move(reading);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            auto shown = showError(this, failure);
            co_await std::move(shown);
            co_return;
        }
    }

    // The plan that counts: made from the people copied at the press and, for a revoke, from the
    // holders just read. The title, the question and the batch all use it.
    const BulkPlan plan = bulkPlan(kind, targets, me, holders);
    const QString whom = peopleCount(qsizetype(plan.send.size()));
    // With the verb "Revoke", the role "Billing: Viewer" and `whom` reading "3 people", this
    // becomes "Revoke Billing: Viewer from 3 people". It serves as the question, as its usual
    // button and as the title of the results.
    QString title = action.verb + QLatin1Char(' ') + whom;
    if (kind == BulkKind::grant)
        title = action.verb + QLatin1Char(' ') + what + QStringLiteral(" to ") + whom;
    else if (kind == BulkKind::revoke)
        title = action.verb + QLatin1Char(' ') + what + QStringLiteral(" from ") + whom;
    // Begins with a space because it is appended to a finished sentence, and stays empty if nobody
    // is left out.
    const QString skipped =
        plan.skip.empty()
            ? QString()
            : QStringLiteral(" ") + QString::number(plan.skip.size()) + QStringLiteral(" of the ") + chosen +
                  QStringLiteral(" chosen are left out: ") + skipSummary(plan) + QLatin1Char('.');
    // This can happen although the button was visible: reading the holders may show that nobody
    // chosen has the role.
    if (plan.send.empty()) {
        auto shown = showVeltrinDialog(this, QStringLiteral("It applies to nobody chosen.") + skipped,
                                       QStringLiteral("Nothing to change"));
        co_await std::move(shown);
        co_return;
    }

    ReasonQuestion question{.title = title + QLatin1Char('?'),
                            .message = action.message + skipped,
                            .action = title,
                            .options = {.destructive = action.destructive}};
    // `privileged` is set only for a grant, so revoking a privileged role keeps the title as its
    // button.
    if (kind == BulkKind::enable || privileged)
        question.action = QStringLiteral("Ask for approval (") + whom + QLatin1Char(')');
    if (privileged)
        question.options.extra = VeltrinBannerProps{
            .text =
                QStringLiteral("This role is privileged, so each grant needs a second person: it becomes a "
                               "request that a different identity-admin approves."),
            .tone = VeltrinTone::warning};
    if (kind == BulkKind::offboard)
        question.options.help =
            QStringLiteral("Required: say why, for example \"left the company 2026-11-30\". "
                           "It is kept in the audit of each person.");
    auto asking = askReason(this, question);
    const std::optional<QString> reason = co_await std::move(asking);
    if (!reason || !self)
        co_return;
    change.reason = *reason;

    // The results are shown over the window: the changes are made, whatever happens to the pane.
    const VeltrinKeptSpot spot(this);
    auto batch = std::make_shared<state::ChangeBatch>();
    // Shared between the changes, which get it as they are made, and the report, which reads it
    // after the batch has ended.
    auto notes = std::make_shared<state::BatchNotes>();
    QHash<QString, QString> names;
    // One pass merges the two halves of the plan back into the order of the targets. This needs
    // both halves to keep that order: for a, b, c with b skipped, a matches `send`, b matches
    // `skip` and c matches the next `send`. An entry out of order would stop its iterator and
    // leave out those after it.
    auto skip = plan.skip.begin();
    auto send = plan.send.begin();
    // In the list's order, each person once.
    for (const auto &person : targets) {
        // Taken for skipped people as well, since the report covers the whole batch.
        names.insert(person.username, person.name);
        if (skip != plan.skip.end() && skip->first.username == person.username) {
            batch->skip(person.username, skip->second);
            ++skip;
        } else if (send != plan.send.end() && send->username == person.username) {
            // The version is the one read at the press, not the store's current one.
            batch->add(person.username, store->changeFor(change, {person.username, person.version}, notes));
            ++send;
        }
    }
    // The results come as the last answer does; the list is read again behind them.
    auto running = store->runBatch(batch, kind);
    // The batch may already be finished when runBatch() hands back its task. Waiting for `ended`
    // after it was sent would leave the coroutine suspended, so that is checked first.
    if (!batch->finished()) {
        auto ended = qCoro(batch.get(), &state::ChangeBatch::ended);
        co_await std::move(ended);
    }
    // The pane shows what now applies behind the results, once they are drawn: the window
    // beneath them is a still picture while they fade in, so this draws nothing of its own.
    if (self) {
        // Cleared here so that the scope guard finds nothing to do. Its immediate refresh would
        // defeat the delay set on the next line.
        m_asking = false;
        m_renderTimer->start(VeltrinOverlay::fadeMs / 2);
    }
    // The window draws the last answers first, in a turn of its own: the results' first
    // frame then reads the window as drawn instead of drawing it again beneath itself. The
    // wait holds on to nothing of the pane, so the results come even if it went meanwhile.
    auto drawn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(drawn);
    auto shown = showBulkResults(spot, bulkReport(title, action.done, *batch, *notes, names), *files);
    co_await std::move(shown);
    // Left until last, so that whatever the store still does after the last answer does not hold
    // up the results.
    co_await std::move(running);
}

// Ends with follow(), so a batch already running when the row is made is picked up without waiting
// for the store to change.
BatchProgressRow::BatchProgressRow(ScreenContext context, QWidget *parent)
    : QWidget(parent), m_context(context),
      m_text(new VeltrinLabel({.style = {.role = VeltrinTextRole::secondary}})), m_bar(new VeltrinProgress),
      m_cancel(new VeltrinButton), m_renderTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("bulk-progress-row"));
    m_renderTimer->setSingleShot(true);
    // The timer is not restarted while it is active, so a steady stream of answers is drawn every
    // 100 ms instead of being put off until the stream stops.
    m_renderTimer->setInterval(100);
    connect(m_renderTimer, &QTimer::timeout, this, &BatchProgressRow::render);
    m_text->setObjectName(QStringLiteral("bulk-progress-text"));
    m_bar->setObjectName(QStringLiteral("bulk-progress"));
    m_cancel->setObjectName(QStringLiteral("bulk-cancel"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 0);
    row->setSpacing(10);
    row->addWidget(m_text);
    row->addWidget(m_bar, 1, Qt::AlignVCenter);
    row->addWidget(m_cancel);
    followStores(
        this, m_context,
        [this] {
            return std::vector<const state::BaseStore *>{&m_context.scope.store<state::PeopleStore>()};
        },
        [this] { follow(); });
    follow();
}

// Keeps the row tied to the store's current batch. It runs on each change the store reports, but
// connects anew only when the batch is a different one.
void BatchProgressRow::follow()
{
    const auto &batch = m_context.scope.store<state::PeopleStore>().batch();
    // The row holds the batch weakly. If the old batch has been freed and the store has none, both
    // sides are null and nothing needs connecting.
    if (batch != m_batch.lock()) {
        // Both connections to the earlier batch are cut, or its late signals would go on starting
        // the timer for a row that now shows another.
        disconnect(m_itemChanged);
        m_batch = batch;
        disconnect(m_ended);
        if (batch) {
            // Answers come far faster than a person reads, and each drawing holds up the next
            // calls: drawn ten times a second.
            m_itemChanged = connect(batch.get(), &state::ChangeBatch::itemChanged, this, [this] {
                if (!m_renderTimer->isActive())
                    m_renderTimer->start();
            });
            m_ended = connect(batch.get(), &state::ChangeBatch::ended, this, [this] {
                if (!m_renderTimer->isActive())
                    m_renderTimer->start();
            });
        }
    }
    // A batch that ended leaves at the next drawing, as its results come over the window:
    // the list moving up beneath them then draws nothing until they are open.
    if (!isHidden() && !(batch && batch->running())) {
        if (!m_renderTimer->isActive())
            m_renderTimer->start();
        return;
    }
    render();
}

// Draws the state of the batch at this moment, or hides the row if the batch is gone or no longer
// running. The timer may fire after either, so both are checked again here.
void BatchProgressRow::render()
{
    const auto batch = m_batch.lock();
    const bool shown = batch && batch->running();
    // Hiding it explicitly also matters for a new row: Qt shows a child along with its parent
    // unless it was hidden by a call.
    setVisible(shown);
    if (!shown)
        return;
    const auto kind = m_context.scope.store<state::PeopleStore>().batchKind();
    const int failed = batch->count(state::ChangeBatch::Outcome::refused) +
                       batch->count(state::ChangeBatch::Outcome::conflict);
    // With `doing` as "Disabling", 12 to send, 5 answered, 1 refused and 1 in conflict, this reads
    // "Disabling", the count of people, "… 5 of 12 answered, 2 not done".
    QString text = bulkAction(kind).doing + QLatin1Char(' ') + peopleCount(batch->toSend()) +
                   QStringLiteral("… ") + QString::number(batch->answered()) + QStringLiteral(" of ") +
                   QString::number(batch->toSend()) + QStringLiteral(" answered");
    if (failed > 0)
        text += QStringLiteral(", ") + QString::number(failed) + QStringLiteral(" not done");
    if (batch->cancelled())
        text += QStringLiteral(", cancelled");
    m_text->setText(text);
    m_text->setAccessibleName(text);
    m_bar->setProps({.done = batch->answered(), .total = batch->toSend()});
    m_bar->setAccessibleName(bulkAction(kind).doing + QLatin1Char(' ') + peopleCount(batch->toSend()));
    // The button keeps its handler after the batch has ended, so it holds the batch weakly; a
    // shared pointer would keep it alive until the props are next set. After a cancel the handler
    // is empty, so it cannot be pressed twice to effect.
    const std::weak_ptr<state::ChangeBatch> weak = batch;
    m_cancel->setProps(
        {.label = QStringLiteral("Cancel"),
         .onPressed = batch->cancelled() ? std::function<void()>() : std::function<void()>([weak] {
             if (auto running = weak.lock())
                 running->cancel();
         }),
         .kind = VeltrinButtonKind::secondary,
         .compact = true});
}

} // namespace quorvel::ui
