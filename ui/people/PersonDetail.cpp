/*
 * Draws one person's record from the people store, with app and role names from the apps store,
 * and runs the changes an admin makes to it. Nothing is updated in place: render() makes the whole
 * content anew. detailColumn() works out the facts, personActions() turns them into a table of
 * actions, and the sections draw those the facts allow. A pressed button runs start(), which asks
 * the action's question, gets back a change or nothing, and hands the change to the screen tasks.
 * Typed answers stay in m_drafts until their change succeeds, so they outlast the rebuilt content.
 */
#include "ui/people/PersonDetail.h"

#include "api/Time.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinDialog.h"
#include "kit/VeltrinEmpty.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSection.h"
#include "state/AppsStore.h"
#include "state/PeopleStore.h"
#include "state/SessionController.h"
#include "state/WorkspaceScope.h"
#include "ui/apps/ExpirySheet.h"
#include "ui/apps/GrantSheet.h"
#include "ui/common/ApproverInfo.h"
#include "ui/common/Details.h"
#include "ui/common/FollowStores.h"
#include "ui/common/Layout.h"
#include "ui/common/Navigation.h"
#include "ui/common/Notes.h"
#include "ui/common/ScreenTasks.h"
#include "ui/common/Sheets.h"
#include "ui/people/EditPersonSheet.h"
#include "ui/people/LinkedAccountSheet.h"
#include "ui/people/OffboardResult.h"
#include "util/Clock.h"
#include "util/Dates.h"
#include "util/Labels.h"

#include <QScrollArea>
#include <QTimer>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

namespace {

// The shared pointer keeps the store alive for changes that finish after the pane has gone.
// shared_from_this() needs a store that a shared pointer already owns, and the cast is needed
// because it gives a pointer to the base class.
std::shared_ptr<state::PeopleStore> holdOn(state::PeopleStore &people)
{
    return std::static_pointer_cast<state::PeopleStore>(people.shared_from_this());
}

QWidget *boxed(std::vector<QWidget *> rows)
{
    auto *box = new QWidget;
    auto *column = columnLayout(box, 8);
    for (auto *row : rows)
        column->addWidget(row);
    return box;
}

} // namespace

// What the pane derives from the detail, the registry and the session on each build.
struct PersonDetail::Facts {
    // References into the store's detail, not copies: good only while the pane is being built.
    // Whatever a button needs later is copied out first.
    const v1::GetPersonResponse &detail;
    const v1::Person &person;
    QString username;
    bool isAdmin;
    bool canRead;
    bool isSelf;
    bool isLocked;
    // A person can be neither active nor offboarded, so this and the next are not opposites:
    // someone in another state can still be edited and offboarded, but gets no password reset.
    bool isActive;
    bool isOffboarded;
    bool holdsPrivileged;
};

PersonDetail::PersonDetail(ScreenContext context, QWidget *parent)
    : QWidget(parent), m_context(context), m_scroll(new QScrollArea), m_renderTimer(new QTimer(this)),
      m_lockTimer(new QTimer(this)), m_tasks(new ScreenTasks(this)),
      m_drafts(std::make_shared<std::map<QString, std::any>>())
{
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the controls, which scroll into view
    m_scroll->viewport()->setAutoFillBackground(false);
    columnLayout(this, 0)->addWidget(m_scroll);

    // Several stores notify for one change (list, detail, registry): the pane is built once
    // for them all, and never inside a handler of one of its own buttons.
    m_renderTimer->setSingleShot(true);
    m_renderTimer->setInterval(0);
    connect(m_renderTimer, &QTimer::timeout, this, &PersonDetail::render);
    // A lock runs out without any store saying so, and shownState() would be the same before and
    // after; this timer therefore goes straight to render().
    m_lockTimer->setSingleShot(true);
    connect(m_lockTimer, &QTimer::timeout, this, &PersonDetail::render);
    // The people store notifies for every page of the list too; the pane is built again
    // only when what it shows changed.
    followStores(
        this, m_context, [this] { return std::vector<const state::BaseStore *>{&people()}; },
        [this] {
            if (shownState() != m_shownState)
                scheduleRender();
        });
    // No comparison here: shownState() knows the people store only, while app names, role names
    // and the privileged mark come from this one.
    followStores(
        this, m_context,
        [this] { return std::vector<const state::BaseStore *>{&m_context.scope.store<state::AppsStore>()}; },
        [this] { scheduleRender(); });
    // A change starting or ending shows at once: its button's busy state, and the pane
    // taking pointer input again.
    connect(m_tasks, &ScreenTasks::changed, this, &PersonDetail::render);
    render();
}

state::PeopleStore &PersonDetail::people() const
{
    return m_context.scope.store<state::PeopleStore>();
}

// Starting the timer again while it waits does not add a second run, so three notices in one turn
// of the event loop give one render().
void PersonDetail::scheduleRender()
{
    m_renderTimer->start();
}

// A byte string of what the pane shows from the people store: the selected name, the serialized
// detail and the error. The zero bytes keep the parts apart, so text moving from one part to the
// next still counts as a change. With "ana" selected and nothing loaded it is "ana" and two zero
// bytes; a detail then goes in between those two.
QByteArray PersonDetail::shownState() const
{
    const auto &store = people();
    QByteArray state = store.selected().value_or(QString()).toUtf8();
    state += '\0';
    if (store.detail())
        state += QByteArray::fromStdString(store.detail()->SerializeAsString());
    state += '\0';
    if (store.detailError())
        state += QByteArray::number(store.detailError()->code()) + store.detailError()->message().toUtf8();
    return state;
}

// Takes the snapshot on each way in, whether a store, a timer or a task asked for it, so that
// later notices are compared with what was drawn last. A detail that is there is drawn even when
// the store has an error for it, which detailColumn() then shows as a banner; the error takes the
// whole pane only when there is no detail.
void PersonDetail::render()
{
    m_shownState = shownState();
    auto &store = people();
    QWidget *content = nullptr;
    if (!store.selected()) {
        content = new VeltrinEmpty({.message = QStringLiteral("Select a person")});
    } else if (!store.detail()) {
        if (store.detailError()) {
            auto *failed =
                new VeltrinBanner({.text = store.detailError()->message(), .tone = VeltrinTone::danger});
            failed->setObjectName(QStringLiteral("person-error"));
            content = boxed({failed});
            content->layout()->setContentsMargins(16, 16, 16, 16);
            static_cast<QBoxLayout *>(content->layout())->addStretch(1);
        } else {
            content = new VeltrinEmpty({.message = QStringLiteral("Loading…"), .loading = true});
        }
    } else {
        content = detailColumn(*store.detail());
    }

    replaceScrolled(m_scroll, content);
}

// Makes the column in one pass: the facts first, then the action table, then the sections. The
// table is made once and handed to four sections, each of which picks its own place from it.
QWidget *PersonDetail::detailColumn(const v1::GetPersonResponse &detail)
{
    const auto &person = detail.person();
    const auto &permissions = m_context.controller.permissions();
    const auto &me = m_context.controller.user();
    const auto &apps = m_context.scope.store<state::AppsStore>();
    // A role missing from the registry counts as not privileged. Until the registry is loaded this
    // can be false for someone who does hold a privileged role; the notice of the apps store then
    // builds the pane again. It changes only how the reset of the second factor is asked, not what
    // the server decides.
    bool privileged = false;
    for (const auto &grant : detail.grants()) {
        const auto *role = apps.role(text(grant.app_id()), text(grant.role()));
        privileged = privileged || (role && role->privileged());
    }
    const auto lockedUntil = person.has_locked_until() ? api::instant(person.locked_until()) : std::nullopt;
    // Decides the badge, the unlock button and the timer below. The timer aims 1 ms past the end,
    // where this strict comparison is false: a lock with 90 seconds left waits 90,001 ms. Should
    // it fire early, the render just sets it again for the rest. The cap of 86,400,000 ms keeps
    // the number well within an int, so a lock with three days left is looked at again after one
    // day.
    const bool locked = lockedUntil && *lockedUntil > m_context.clock.now();
    // Drawn again when the lock passes (or, for a long one, a day on, to look again).
    if (locked)
        m_lockTimer->start(
            int(std::min<qint64>(m_context.clock.now().msecsTo(*lockedUntil) + 1, 86'400'000)));
    else
        m_lockTimer->stop();
    const Facts facts{.detail = detail,
                      .person = person,
                      .username = text(person.username()),
                      .isAdmin = permissions.isAdmin(),
                      .canRead = permissions.canRead(),
                      .isSelf = me && me->username() == person.username(),
                      .isLocked = locked,
                      .isActive = person.state() == v1::PERSON_STATE_ACTIVE,
                      .isOffboarded = person.state() == v1::PERSON_STATE_OFFBOARDED,
                      .holdsPrivileged = privileged};

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("person-detail"));
    auto *layout = columnLayout(column, 14);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(header(facts));
    if (const auto &failed = people().detailError()) {
        auto *banner = new VeltrinBanner({.text = failed->message(), .tone = VeltrinTone::danger});
        banner->setObjectName(QStringLiteral("person-error"));
        layout->addWidget(banner);
    }
    if (!facts.isActive && !person.state_reason().empty()) {
        auto *banner = new VeltrinBanner({.text = personStateLabel(person.state()) + QStringLiteral(" by ") +
                                                  text(person.state_changed_by()) + QStringLiteral(" on ") +
                                                  fmtTs(person.state_changed_at()) + QStringLiteral(": ") +
                                                  text(person.state_reason()),
                                          .tone = VeltrinTone::neutral});
        banner->setObjectName(QStringLiteral("state-banner"));
        banner->setAccessibleName(banner->text());
        layout->addWidget(banner);
    }
    const std::vector<Action> table = personActions(facts);
    layout->addWidget(personSection(facts, table));
    layout->addWidget(actionsSection(facts, table));
    layout->addWidget(accessSection(facts));
    if (detail.pending_requests_size() > 0)
        layout->addWidget(pendingSection(facts));
    layout->addWidget(sessionsSection(facts, table));
    layout->addWidget(linkedSection(facts, table));
    layout->addStretch(1);
    // While a change runs the pane takes no pointer input, so a second one cannot start.
    column->setAttribute(Qt::WA_TransparentForMouseEvents, busy());
    return column;
}

QWidget *PersonDetail::header(const Facts &facts)
{
    const auto &person = facts.person;
    std::vector<VeltrinBadge *> badges{new VeltrinBadge(
        {.text = personStateLabel(person.state()), .tone = personStateTone(person.state())})};
    if (facts.isSelf)
        badges.push_back(new VeltrinBadge({.text = QStringLiteral("You"), .tone = VeltrinTone::accent}));
    if (person.must_change_password())
        badges.push_back(new VeltrinBadge(
            {.text = QStringLiteral("Has not set a password yet"), .tone = VeltrinTone::warning}));
    if (!person.second_factor_enrolled())
        badges.push_back(
            new VeltrinBadge({.text = QStringLiteral("No second factor"), .tone = VeltrinTone::warning}));
    // Goes by the comparison with the clock and not by the field being set, since the record can
    // still hold the time of a lock that has run out.
    if (facts.isLocked)
        badges.push_back(
            new VeltrinBadge({.text = QStringLiteral("Locked until ") + fmtTs(person.locked_until()),
                              .tone = VeltrinTone::danger}));
    for (auto *badge : badges)
        badge->setAccessibleName(badge->props().text);
    const QString title = person.display_name().empty() ? facts.username : text(person.display_name());
    auto *top = new DetailHeader(title, facts.username, badges);
    top->setObjectName(QStringLiteral("person-header"));
    return top;
}

QWidget *PersonDetail::personSection(const Facts &facts, const std::vector<Action> &table)
{
    const auto &person = facts.person;
    std::vector<QWidget *> rows{
        new FactRow(QStringLiteral("Created"),
                    fmtTs(person.created_at()) + QStringLiteral(" by ") + text(person.created_by()), 110),
        new FactRow(QStringLiteral("Last sign-in"), fmtTs(person.last_sign_in_at()), 110),
        new FactRow(QStringLiteral("Note"), text(person.note()), 110)};
    // The entry of this place tests for an admin in its own `shown`, so for others the list is
    // empty and no row is added.
    if (auto buttons = buttonsIn(table, Place::person); !buttons.empty())
        rows.push_back(new ActionRow(buttons));
    return new VeltrinSection({.sectionTitle = QStringLiteral("Person"), .rows = rows});
}

// The one admin test for all buttons of this place: apart from "edit-person", "end-all" and
// "linked-add", which are drawn elsewhere and test it themselves, the entries of the table look
// only at the person and not at who is asking.
QWidget *PersonDetail::actionsSection(const Facts &facts, const std::vector<Action> &table)
{
    if (!facts.isAdmin)
        return new ReadOnlyNote;
    std::vector<QWidget *> rows{new ActionRow(buttonsIn(table, Place::actions))};
    if (facts.isSelf)
        rows.push_back(new Hint(
            QStringLiteral("This is you. Change your own password and second factor on the Me screen.")));
    return new VeltrinSection({.sectionTitle = QStringLiteral("Actions"), .rows = rows});
}

QWidget *PersonDetail::accessSection(const Facts &facts)
{
    const auto &apps = m_context.scope.store<state::AppsStore>();
    std::vector<QWidget *> rows;
    for (const auto &grant : facts.detail.grants()) {
        const QString appId = text(grant.app_id());
        const QString roleId = text(grant.role());
        // Either can be null when the registry does not know the app or the role, or is not loaded
        // yet. The title then falls back on the ids, so "Billing: Viewer" would read "billing:
        // viewer", and the privileged badge and the note on enforcement are left out.
        const auto *app = apps.app(appId);
        const auto *role = apps.role(appId, roleId);
        QStringList detail;
        detail << QStringLiteral("Granted by ") + text(grant.granted_by()) +
                      (grant.approved_by().empty()
                           ? QString()
                           : QStringLiteral(", approved by ") + text(grant.approved_by())) +
                      QStringLiteral(" on ") + fmtTs(grant.granted_at());
        detail << (grant.has_expires_at() ? QStringLiteral("Expires ") + fmtTs(grant.expires_at())
                                          : QStringLiteral("No expiry"));
        if (!grant.reason().empty())
            detail << QStringLiteral("Reason: ") + text(grant.reason());
        if (app && app->integration() != v1::APP_INTEGRATION_ENFORCED)
            detail << QStringLiteral(
                "Recorded, not enforced: the app's own store still decides, so change it there too.");
        std::vector<QWidget *> actions;
        if (facts.isAdmin) {
            // The handler captures `grant` by value: the loop variable is a reference into the
            // detail, which the store may replace before the button is pressed.
            auto *expiry =
                new VeltrinButton({.label = QStringLiteral("Set expiry…"),
                                   .onPressed = [this, grant] { showExpirySheet(this, m_context, grant); },
                                   .kind = VeltrinButtonKind::secondary,
                                   .compact = true});
            expiry->setObjectName(QStringLiteral("expiry-") + text(grant.id()));
            actions.push_back(expiry);
        }
        if (facts.isAdmin)
            actions.push_back(button(revokeAction(grant)));
        VeltrinBadge *badge = nullptr;
        if (role && role->privileged())
            badge = new VeltrinBadge({.text = QStringLiteral("Privileged"), .tone = VeltrinTone::warning});
        rows.push_back(new Line({.title = (app ? text(app->display_name()) : appId) + QStringLiteral(": ") +
                                          (role ? text(role->display_name()) : roleId),
                                 .detail = detail.join(QLatin1Char('\n')),
                                 .actions = actions,
                                 .badge = badge,
                                 .id = QStringLiteral("grant-") + text(grant.id())}));
    }
    if (rows.empty())
        rows.push_back(new Hint(QStringLiteral("No access to any app.")));
    // Existing grants keep their buttons whatever the person's state, but a new one is offered for
    // an active person only.
    if (facts.isAdmin && facts.isActive) {
        auto *grant =
            new VeltrinButton({.label = QStringLiteral("Grant a role…"),
                               .onPressed =
                                   [this, u = facts.username] {
                                       showGrantSheet(this, m_context, {.candidates = {}, .username = u});
                                   },
                               .kind = VeltrinButtonKind::secondary});
        grant->setObjectName(QStringLiteral("grant-role"));
        rows.push_back(new ActionRow({grant}));
    }
    return new VeltrinSection({.sectionTitle = QStringLiteral("Access (") +
                                               QString::number(facts.detail.grants_size()) + QLatin1Char(')'),
                               .rows = rows});
}

QWidget *PersonDetail::pendingSection(const Facts &facts)
{
    std::vector<QWidget *> rows;
    for (const auto &request : facts.detail.pending_requests()) {
        auto *entry = pendingRequestBox(request, QStringLiteral("pending-") + text(request.id()), 4, true);
        // The cast holds only as long as pendingRequestBox() gives its box a vertical box layout.
        auto *column = static_cast<QVBoxLayout *>(entry->layout());
        if (facts.canRead) {
            const QString id = text(request.id());
            auto *open = new VeltrinButton({.label = QStringLiteral("Open in Approvals"),
                                            .onPressed = [this, id] { m_context.navigation.showRequest(id); },
                                            .kind = VeltrinButtonKind::plain,
                                            .compact = true});
            open->setObjectName(QStringLiteral("open-approvals-") + text(request.id()));
            column->addWidget(buttonRow({open}, Qt::AlignLeft));
        }
        rows.push_back(entry);
    }
    return new VeltrinSection({.sectionTitle = QStringLiteral("Pending requests (") +
                                               QString::number(facts.detail.pending_requests_size()) +
                                               QLatin1Char(')'),
                               .rows = rows});
}

QWidget *PersonDetail::sessionsSection(const Facts &facts, const std::vector<Action> &table)
{
    std::vector<QWidget *> rows;
    for (const auto &session : facts.detail.sessions()) {
        VeltrinBadge *badge = nullptr;
        // The first sign-in wins over this session: a session that is both gets the one badge, but
        // still no End button, since that test looks at current() by itself.
        if (session.restricted())
            badge = new VeltrinBadge({.text = QStringLiteral("First sign-in"), .tone = VeltrinTone::warning});
        else if (session.current())
            badge = new VeltrinBadge({.text = QStringLiteral("This session"), .tone = VeltrinTone::accent});
        std::vector<QWidget *> actions;
        if (facts.isAdmin && !session.current())
            actions.push_back(button(endSessionAction(session)));
        rows.push_back(
            new Line({.title = session.client().empty() ? QStringLiteral("Session") : text(session.client()),
                      .detail = QStringLiteral("From ") +
                                (session.remote_address().empty() ? QStringLiteral("unknown address")
                                                                  : text(session.remote_address())) +
                                QStringLiteral("\nSigned in ") + fmtTs(session.created_at()) +
                                QStringLiteral(", last used ") + fmtTs(session.last_seen_at()),
                      .actions = actions,
                      .badge = badge,
                      .id = QStringLiteral("session-") + text(session.id())}));
    }
    // Ending all sessions is offered only when there is one to end. The buttons are made inside
    // the else branch, so none are made without a row to go into.
    if (rows.empty())
        rows.push_back(new Hint(QStringLiteral("No open sessions.")));
    else if (auto buttons = buttonsIn(table, Place::sessions); !buttons.empty())
        rows.push_back(new ActionRow(buttons));
    return new VeltrinSection(
        {.sectionTitle =
             QStringLiteral("Sessions (") + QString::number(facts.detail.sessions_size()) + QLatin1Char(')'),
         .rows = rows});
}

QWidget *PersonDetail::linkedSection(const Facts &facts, const std::vector<Action> &table)
{
    const auto &person = facts.person;
    std::vector<QWidget *> rows;
    // Goes by index because the position is what names an account here: it makes the row's id,
    // "linked-0" for the first, and tells removeLinkedAction() which one to leave out.
    for (int i = 0; i < person.linked_accounts_size(); ++i) {
        const auto &account = person.linked_accounts(i);
        QStringList detail;
        if (!account.operator_id().empty())
            detail << QStringLiteral("Operator ") + text(account.operator_id());
        if (!account.note().empty())
            detail << text(account.note());
        detail << QStringLiteral("Recorded by ") + text(account.added_by()) + QStringLiteral(" on ") +
                      fmtTs(account.added_at());
        std::vector<QWidget *> actions;
        if (facts.isAdmin)
            actions.push_back(button(removeLinkedAction(person, i)));
        rows.push_back(new Line(
            {.title = linkedStoreLabel(account.store()) + QStringLiteral(": ") + text(account.external_id()),
             .detail = detail.join(QLatin1Char('\n')),
             .actions = actions,
             .id = QStringLiteral("linked-") + QString::number(i)}));
    }
    if (rows.empty())
        rows.push_back(new Hint(QStringLiteral("No linked accounts recorded.")));
    if (auto buttons = buttonsIn(table, Place::linked); !buttons.empty())
        rows.push_back(new ActionRow(buttons));
    return new VeltrinSection(
        {.sectionTitle = QStringLiteral("Linked accounts (") +
                         QString::number(person.linked_accounts_size()) + QLatin1Char(')'),
         .footnote =
             QStringLiteral("Manual records of accounts in stores this app does not control yet. Offboarding "
                            "lists them as steps to do by hand."),
         .rows = rows});
}

// Keeps the order of the table, so the order of entries in personActions() is the order on screen.
// Each call makes new buttons, which the caller has to put into a row.
std::vector<QWidget *> PersonDetail::buttonsIn(const std::vector<Action> &actions, Place place)
{
    std::vector<QWidget *> buttons;
    for (const auto &action : actions)
        if (action.shown && action.place == place)
            buttons.push_back(button(action));
    return buttons;
}

// The handler keeps a copy of the action, as the table it came from is gone once the pane is
// built. The id serves as the object name and as the task's name too, so a button made while its
// change runs starts out busy.
VeltrinButton *PersonDetail::button(const Action &action)
{
    auto *made = new VeltrinButton({.label = action.label,
                                    .onPressed = [this, action] { start(action); },
                                    .kind = action.kind,
                                    .compact = action.compact,
                                    .busy = m_tasks->busy(action.id)});
    made->setObjectName(action.id);
    return made;
}

bool PersonDetail::busy() const
{
    return m_tasks->busy();
}

// The typed answer of one action's sheet for one person, kept while its change has not
// succeeded.
struct PersonDetail::Draft {
    // Shared with the pane, so that a draft can be kept or forgotten by a coroutine that goes on
    // after the pane has gone.
    std::shared_ptr<std::map<QString, std::any>> kept;
    QString key;

    template <typename T> std::optional<T> get() const
    {
        // any_cast throws std::bad_any_cast when the stored type is another one, so a key has to
        // stay with one type: PersonEdit for "edit-person", LinkedAccount for "linked-add",
        // QString for the reasons.
        const auto found = kept->find(key);
        if (found == kept->end())
            return std::nullopt;
        return std::any_cast<T>(found->second);
    }
    template <typename T> void keep(T answer) const { (*kept)[key] = std::move(answer); }
    void forget() const { kept->erase(key); }
};

// Asks first, then changes. The action is taken by value because the pane may be built again while
// the sheet is open, which does away with the button and its handler; the copy in the coroutine's
// frame keeps the question and all it captured alive.
QCoro::Task<> PersonDetail::start(Action action)
{
    // Mouse presses are already kept out while a change runs; this also stops a button pressed
    // from the keyboard.
    if (busy())
        co_return;
    QPointer<PersonDetail> self(this);
    // One draft for each pair of action and person: "act-disable", a newline and "ana", say. The
    // selection is read now, since it may be another by the time the sheet closes.
    const Draft draft{m_drafts, action.id + QLatin1Char('\n') + people().selected().value_or(QString())};
    auto asking = action.question(this, draft);
    const std::optional<Change> change = co_await std::move(asking);
    // Comes before the check on the pane and needs no pane, so a cancelled draft goes even when
    // the screen has closed meanwhile.
    if (!change)
        draft.forget(); // cancelled: the next sheet starts afresh
    // The task runner belongs to the pane, so an answer that arrives after the pane has gone is
    // not carried out.
    if (!change || !self)
        co_return;
    auto running = m_tasks->run(*change, {.id = action.id, .failure = ShowFailure::dialog});
    co_await std::move(running);
}

namespace {

using Change = std::function<QCoro::Task<>()>;
using Draft = PersonDetail::Draft;
using Question = std::function<QCoro::Task<std::optional<Change>>(QWidget *over, const Draft &draft)>;

// Runs `act` with the answer, which stays the draft until it succeeded.
template <typename Answer>
QCoro::Task<> keptUntilDone(Draft draft, Answer answer, std::function<QCoro::Task<>(Answer)> act)
{
    // The answer is kept before the change starts. If the change throws, the exception leaves at
    // the wait and forget() is not reached, so the next sheet can open with the same answer.
    draft.keep(answer);
    // `act` is a parameter by value and so lives in this frame. Some of the functions given are
    // lambdas that are coroutines themselves: they read their captures from the function object
    // after each wait, so it has to stay until they are done.
    auto acting = act(answer);
    co_await std::move(acting);
    draft.forget();
}

// Turns a sheet into the answer to a question: waits for what was typed, and gives back a change
// that has not started yet. No answer means no change, which start() takes as a cancel.
template <typename Answer>
QCoro::Task<std::optional<Change>> sheetThen(QCoro::Task<std::optional<Answer>> asking, Draft draft,
                                             std::function<QCoro::Task<>(Answer)> act)
{
    const std::optional<Answer> answer = co_await std::move(asking);
    if (!answer)
        co_return std::nullopt;
    co_return Change([act, draft, answer = *answer] { return keptUntilDone(draft, answer, act); });
}

// A question with a reason, and the change the reason is given to.
Question withReason(ReasonQuestion question, std::function<QCoro::Task<>(QString)> act)
{
    // The question is copied for each asking and not moved out, since the same action can be asked
    // again. The draft goes into the copy only, so the reason of a failed change comes back;
    // without one it is an empty string.
    return [question = std::move(question), act = std::move(act)](QWidget *over, const Draft &draft) {
        ReasonQuestion asked = question;
        asked.draft = draft.get<QString>().value_or(QString());
        return sheetThen<QString>(askReason(over, std::move(asked)), draft, act);
    };
}

// A change that asks nothing first.
Question directly(Change change)
{
    // Uses neither the window nor the draft: start() gets its change at once, and no answer is
    // kept for it.
    return [change = std::move(change)](QWidget *, const Draft &) -> QCoro::Task<std::optional<Change>> {
        co_return change;
    };
}

} // namespace

// The table of the person's changes: each its question, then its store operation and what
// follows it. What is shown once (a password, a request, the offboarding checklist) opens over
// the window, also when the pane or its screen has gone meanwhile: the change has been made.
// Each change takes that spot as it starts, while the pane is there.
std::vector<PersonDetail::Action> PersonDetail::personActions(const Facts &facts)
{
    // Copies, because the handlers made below run after this build, when `facts` is gone and the
    // store may hold another detail. Holding the store by shared pointer lets a change under way
    // finish without the pane, and `self` tells whether the pane is still there.
    const Person person = facts.person;
    const QString u = facts.username;
    auto store = holdOn(people());
    QPointer<PersonDetail> self(this);
    const bool admin = facts.isAdmin;
    constexpr auto secondary = VeltrinButtonKind::secondary;
    constexpr auto destructive = VeltrinButtonKind::destructive;

    // The form for an immediate reset. For a privileged person the block below replaces the button
    // text and the options but keeps title and message. Since it assigns the options as a whole,
    // the destructive mark set here goes too: what follows is then a request and not the reset
    // itself.
    ReasonQuestion resetFactor{
        .title = QStringLiteral("Reset the second factor of ") + u + QLatin1Char('?'),
        .message =
            QStringLiteral("Removes their authenticator and ends every session. They enrol a new one at "
                           "their next sign-in."),
        .action = QStringLiteral("Reset second factor"),
        .options = {.destructive = true}};
    if (facts.holdsPrivileged) {
        resetFactor.action = QStringLiteral("Ask for approval");
        resetFactor.options = {
            .extra = VeltrinBannerProps{
                .text = QStringLiteral("This person holds a privileged role, so this needs a "
                                       "second person: it becomes a request that a different "
                                       "identity-admin approves."),
                .tone = VeltrinTone::warning}};
    }

    // Which entries count as shown follows from the facts. To an admin, a person who is neither
    // active nor offboarded, and not locked, offers edit, enable, offboard, end all and link. For
    // an active person disable takes the place of enable, and the two resets are added unless the
    // record is the admin's own.
    return {
        {.id = QStringLiteral("edit-person"),
         .label = QStringLiteral("Edit name and note…"),
         .shown = admin && !facts.isOffboarded,
         // The edit goes out with the version of the record it was made on: when someone
         // else changed the person meanwhile, that is a conflict, not a silent overwrite.
         .question =
             [store, u, person](QWidget *over, const Draft &draft) {
                 // The draft of a failed edit goes to the sheet together with the record as the
                 // pane now has it, and that record's version is sent. After a conflict and a
                 // reload the same text can therefore be tried again.
                 return sheetThen<PersonEdit>(showEditSheet(over, person, draft.get<PersonEdit>()), draft,
                                              [store, u, version = person.version()](PersonEdit edit) {
                                                  return store->update(u, version, edit.displayName,
                                                                       edit.note);
                                              });
             },
         .place = Place::person,
         .compact = true},
        {.id = QStringLiteral("act-reset-password"),
         .label = QStringLiteral("Reset password…"),
         .shown = facts.isActive && !facts.isSelf,
         .question = withReason(
             {.title = QStringLiteral("Reset the password of ") + u + QLatin1Char('?'),
              .message = QStringLiteral("Makes a new one-time password, ends every session of the person, "
                                        "and forces a new password at the next sign-in."),
              .action = QStringLiteral("Reset password"),
              .options = {.destructive = true}},
             [store, u, self](QString reason) -> QCoro::Task<> {
                 const VeltrinKeptSpot spot(self);
                 auto resetting = store->resetPassword(u, reason);
                 const auto reset = co_await std::move(resetting);
                 // The sheet is part of the change: the action counts as running, and its reason
                 // stays a draft, until the wait below ends.
                 auto shown = showSecretSheet(spot, QStringLiteral("One-time password for ") + u,
                                              text(reset.initial_password()));
                 co_await std::move(shown);
             })},
        // The server has the last word: a request may come back even when none was announced.
        {.id = QStringLiteral("act-reset-factor"),
         .label = QStringLiteral("Reset second factor…"),
         .shown = facts.isActive && !facts.isSelf,
         .question = withReason(
             resetFactor,
             [store, u, self](QString reason) -> QCoro::Task<> {
                 const VeltrinKeptSpot spot(self);
                 auto resetting = store->resetSecondFactor(u, reason);
                 const auto reset = co_await std::move(resetting);
                 // A plain reset has nothing that is shown only once, so without the pane there is
                 // no more to do. A request goes on, since it opens over the kept spot and not
                 // over the pane.
                 if (!reset.has_approval_request() && !self)
                     co_return;
                 auto shown =
                     reset.has_approval_request()
                         ? showRequestResult(spot, reset.approval_request())
                         : showVeltrinDialog(self,
                                             u + QStringLiteral(" enrols a new second factor at the "
                                                                "next sign-in. Their sessions were ended."),
                                             QStringLiteral("Second factor reset"));
                 co_await std::move(shown);
             })},
        {.id = QStringLiteral("act-unlock"),
         .label = QStringLiteral("Unlock sign-in…"),
         .shown = facts.isLocked,
         .question =
             withReason({.title = QStringLiteral("Unlock sign-in for ") + u + QLatin1Char('?'),
                         .message = QStringLiteral("Clears the lock that too many failed sign-ins caused."),
                         .action = QStringLiteral("Unlock")},
                        [store, u](QString reason) { return store->unlock(u, reason); })},
        {.id = QStringLiteral("act-disable"),
         .label = QStringLiteral("Disable…"),
         .kind = destructive,
         .shown = facts.isActive,
         .question =
             withReason({.title = QStringLiteral("Disable ") + u + QLatin1Char('?'),
                         .message = QStringLiteral("Signs them out everywhere at once. Their grants are kept "
                                                   "but not honoured. Enabling them again needs a second "
                                                   "person."),
                         .action = QStringLiteral("Disable"),
                         .options = {.destructive = true}},
                        [store, u](QString reason) { return store->disable(u, reason); })},
        {.id = QStringLiteral("act-enable"),
         .label = QStringLiteral("Enable…"),
         .kind = secondary,
         .shown = !facts.isActive,
         .question = withReason(
             {.title = QStringLiteral("Enable ") + u + QLatin1Char('?'),
              .message =
                  facts.isOffboarded
                      ? QStringLiteral("This brings an offboarded person back with no grants. It is a "
                                       "request: a different identity-admin has to approve it.")
                      : QStringLiteral("This is a request: a different identity-admin has to approve it "
                                       "before the person can sign in again."),
              .action = QStringLiteral("Ask for approval")},
             [store, u, self](QString reason) -> QCoro::Task<> {
                 const VeltrinKeptSpot spot(self);
                 auto enabling = store->enable(u, reason);
                 const auto request = co_await std::move(enabling);
                 auto shown = showRequestResult(spot, request);
                 co_await std::move(shown);
             })},
        {.id = QStringLiteral("act-offboard"),
         .label = QStringLiteral("Offboard…"),
         .kind = destructive,
         .shown = !facts.isOffboarded,
         .question = withReason(
             {.title = QStringLiteral("Offboard ") + u + QLatin1Char('?'),
              .message =
                  QStringLiteral("The person has left Veltrin. Every session ends, every grant ends, their "
                                 "pending requests are cancelled, and they cannot sign in. The record and "
                                 "the user name stay for ever so the audit keeps its names."),
              .action = QStringLiteral("Offboard"),
              .options = {.destructive = true,
                          .help = QStringLiteral("Required: say why, for example \"left the company "
                                                 "2026-11-30\". It is kept in the audit.")}},
             [store, u, self](QString reason) -> QCoro::Task<> {
                 const VeltrinKeptSpot spot(self);
                 auto offboarding = store->offboard(u, reason);
                 const auto result = co_await std::move(offboarding);
                 auto shown = showOffboardResult(spot, result);
                 co_await std::move(shown);
             })},
        {.id = QStringLiteral("end-all"),
         .label = QStringLiteral("End all sessions…"),
         .kind = destructive,
         .shown = admin,
         .question = withReason(
             {.title = QStringLiteral("End all sessions of ") + u + QLatin1Char('?'),
              .message = QStringLiteral("The person is signed out everywhere. They can sign in again."),
              .action = QStringLiteral("End all"),
              .options = {.destructive = true}},
             [store, u](QString reason) -> QCoro::Task<> {
                 auto ending = store->endAllSessions(u, reason);
                 co_await std::move(ending);
             }),
         .place = Place::sessions},
        {.id = QStringLiteral("linked-add"),
         .label = QStringLiteral("Link an account…"),
         .shown = admin && !facts.isOffboarded,
         // The new list is this person's list as the sheet was opened over it, sent with that
         // record's version: a list changed meanwhile is a conflict, not silently replaced.
         .question =
             [store, person](QWidget *over, const Draft &draft) {
                 return sheetThen<v1::LinkedAccount>(
                     showLinkedSheet(over, draft.get<v1::LinkedAccount>()), draft,
                     [store, person](v1::LinkedAccount account) {
                         // The store is given the whole list and not just the addition, so the
                         // account goes at the end of a copy: two accounts become three in one
                         // call. The captured person stays as it was.
                         QList<v1::LinkedAccount> accounts{person.linked_accounts().begin(),
                                                           person.linked_accounts().end()};
                         accounts.append(account);
                         return store->setLinked(text(person.username()), person.version(), accounts);
                     });
             },
         .place = Place::linked},
    };
}

// Made for each grant as its line is drawn, outside the table. The grant's id is part of the
// action's id, so two grants of one person have separate drafts and busy states. `shown` is not
// set, because button() does not look at it; the admin test in accessSection() decides.
PersonDetail::Action PersonDetail::revokeAction(const v1::Grant &grant)
{
    const QString id = text(grant.id());
    auto store = holdOn(people());
    return {.id = QStringLiteral("revoke-") + id,
            .label = QStringLiteral("Revoke…"),
            .kind = VeltrinButtonKind::destructive,
            .question = withReason({.title = QStringLiteral("Revoke ") + text(grant.role()) +
                                             QStringLiteral(" in ") + text(grant.app_id()) + QLatin1Char('?'),
                                    .message = QStringLiteral("Acts at once. ") + text(grant.username()) +
                                               QStringLiteral(" loses this access."),
                                    .action = QStringLiteral("Revoke"),
                                    .options = {.destructive = true}},
                                   [store, id](QString reason) { return store->revoke(id, reason); }),
            .compact = true};
}

// The reason may be left out here, as `required` is false. An empty reason is still an answer and
// not a cancel: sheetThen() looks at whether there is a value, not at its text.
PersonDetail::Action PersonDetail::endSessionAction(const v1::Session &session)
{
    const QString id = text(session.id());
    auto store = holdOn(people());
    return {.id = QStringLiteral("end-") + id,
            .label = QStringLiteral("End"),
            .kind = VeltrinButtonKind::destructive,
            .question = withReason({.title = QStringLiteral("End this session?"),
                                    .message = (session.client().empty() ? QStringLiteral("A session")
                                                                         : text(session.client())) +
                                               QStringLiteral(" from ") + text(session.remote_address()) +
                                               QStringLiteral(". The person is signed out there."),
                                    .action = QStringLiteral("End session"),
                                    .options = {.destructive = true, .required = false}},
                                   [store, id](QString reason) { return store->endSession(id, reason); }),
            .compact = true};
}

// With accounts A, B and C and position 1, the list sent is A and C. List, position and version
// all come from the one record given, so `position` must be an index into that record's accounts;
// linkedSection() passes 0 up to the size less one.
PersonDetail::Action PersonDetail::removeLinkedAction(const Person &person, int position)
{
    const QString u = text(person.username());
    auto store = holdOn(people());
    QList<v1::LinkedAccount> remaining{person.linked_accounts().begin(), person.linked_accounts().end()};
    remaining.removeAt(position);
    // The id goes by position: once the first of three accounts is removed, the former second one
    // has "linked-remove-0".
    return {.id = QStringLiteral("linked-remove-") + QString::number(position),
            .label = QStringLiteral("Remove"),
            .question = directly([store, u, version = person.version(), remaining] {
                return store->setLinked(u, version, remaining);
            }),
            .compact = true};
}

} // namespace quorvel::ui
