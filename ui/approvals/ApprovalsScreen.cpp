/*
 * Lists the approval requests and lets the user decide them, cancel them or look at facts about
 * the person concerned. The stores hold the data; their changes, the navigation's and the screen's
 * own flags lead to render(), which builds the list again and reuses the cards whose inputs are
 * the same. Slow work runs in coroutines that record their state by request id, in m_running for
 * decisions and in m_contexts for context panels, and then render again. A request asked for
 * through Navigation stays pending over several renders until showAskedRequest() can focus its
 * card or gives it up.
 */
#include "ui/approvals/ApprovalsScreen.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinCheckbox.h"
#include "kit/VeltrinEmpty.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinScaffold.h"
#include "kit/VeltrinSegmented.h"
#include "state/ApprovalsStore.h"
#include "state/AppsStore.h"
#include "state/AuditStore.h"
#include "state/SessionController.h"
#include "state/WorkspaceScope.h"
#include "ui/approvals/PersonContextPanel.h"
#include "ui/approvals/RequestCard.h"
#include "ui/common/Failure.h"
#include "ui/common/FollowStores.h"
#include "ui/common/Layout.h"
#include "ui/common/Navigation.h"
#include "ui/common/ScreenTasks.h"
#include "ui/common/ScrollingList.h"
#include "ui/common/SectionFrame.h"
#include "ui/common/Sheets.h"
#include "util/Labels.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

namespace {

// The result points into the given list, so it holds only as long as that list lives unchanged. It
// is null when no request has the id.
const v1::ApprovalRequest *requestNamed(const QList<v1::ApprovalRequest> &requests, const QString &id)
{
    const auto at = std::find_if(requests.cbegin(), requests.cend(),
                                 [&](const v1::ApprovalRequest &r) { return text(r.id()) == id; });
    return at == requests.cend() ? nullptr : &*at;
}

} // namespace

ApprovalsScreen::ApprovalsScreen(ScreenContext context, QWidget *parent)
    : QWidget(parent), m_context(context), m_tasks(new ScreenTasks(this))
{
    m_refresh = refreshButton(QStringLiteral("approvals-refresh"));
    m_bar = new VeltrinNavBar({.title = QStringLiteral("Approvals"), .actions = {m_refresh}});
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_view = new VeltrinSegmented(VeltrinSegmentedProps<bool>{});
    m_view->setObjectName(QStringLiteral("approvals-view"));
    m_view->setAccessibleName(QStringLiteral("Show"));
    m_viewBar = new FilterBar({m_view});
    column->addWidget(m_viewBar);
    m_loading = new VeltrinEmpty({.message = QStringLiteral("Loading…"), .loading = true});
    m_list = new ScrollingList(16);
    m_list->setObjectName(QStringLiteral("approvals-list"));
    m_intro = new VeltrinLabel({.text = explanation,
                                .style = {.role = VeltrinTextRole::secondary},
                                .wrap = true,
                                .align = Qt::AlignLeft | Qt::AlignTop});
    m_intro->setAccessibleName(explanation);
    m_intro->setParent(m_list->column()); // owned before the list first shows it
    m_intro->hide();
    column->addWidget(m_loading);
    column->addWidget(m_list);
    frameSection(this, m_bar, body);

    // The stores are named by a callback and not as a fixed list, so they are looked up through
    // the scope when it is called. The apps registry is among them because the context panels take
    // privileged and conflicting roles from it.
    followStores(
        this, m_context,
        [this] {
            return std::vector<const state::BaseStore *>{&store(),
                                                         &m_context.scope.store<state::AppsStore>()};
        },
        [this] { render(); });
    // Navigation can report changes that leave the request as it was. The read-again flag is reset
    // only for a different request; otherwise each such change would permit another reload for an
    // id the server does not list.
    connect(&m_context.navigation, &Navigation::changed, this, [this] {
        if (m_context.navigation.request() != m_asked) {
            m_asked = m_context.navigation.request();
            m_askedReadAgain = false;
        }
        showAskedRequest();
    });
    // Takes over a request made before this screen existed, so that a later change signal with the
    // same request does not count as a new one.
    m_asked = m_context.navigation.request();
    // Until this flag is set, showAskedRequest() starts no load of its own for a request it cannot
    // find, which leaves the first load to this callback.
    m_tasks->loadAfterFirstFrame([this] {
        m_firstLoadStarted = true;
        reload();
    });
    m_tasks->bindWhileShown(m_context.commands, Cmd::refresh, [this] { reload(); });
    render();
}

state::ApprovalsStore &ApprovalsScreen::store() const
{
    // Looked up on every call and not kept as a member, so the answer is whatever store the scope
    // holds at that moment.
    return m_context.scope.store<state::ApprovalsStore>();
}

void ApprovalsScreen::reload()
{
    store().reload();
}

// Safe to call at any time after construction is not enough to know: it can call itself through
// showAskedRequest(), which may change the view and render again. That call is therefore the last
// step here.
void ApprovalsScreen::render()
{
    const auto &approvals = store();
    const bool isAdmin = m_context.controller.permissions().isAdmin();
    // Only an identity-admin decides, so only they have a queue of their own to choose.
    const bool awaitingOnly = isAdmin && approvals.awaitingOnly();
    const auto awaiting = approvals.awaitingMe();
    const auto pending = awaitingOnly ? awaiting : approvals.pending();
    const auto closed = approvals.closed();
    // The subtitle stays empty until a load has succeeded, so no false zero is shown. It counts
    // all pending requests whatever the view: with 5 pending and 2 awaiting an admin it reads "5
    // waiting, 2 for you" in both views, and "5 waiting" for anyone else.
    QString subtitle;
    if (approvals.loaded()) {
        subtitle = QString::number(approvals.pending().size()) + QStringLiteral(" waiting");
        if (isAdmin)
            subtitle += QStringLiteral(", ") + QString::number(awaiting.size()) + QStringLiteral(" for you");
    }
    m_bar->setProps({.title = QStringLiteral("Approvals"), .subtitle = subtitle, .actions = {m_refresh}});
    m_viewBar->setVisible(isAdmin);
    m_view->setProps(VeltrinSegmentedProps<bool>{
        .options = {{false, QStringLiteral("Everything")}, {true, QStringLiteral("Awaiting me")}},
        .value = awaitingOnly,
        .onChanged = [this](const bool &only) { store().setAwaitingOnly(only); }});
    showRefresh(m_refresh, approvals.loading(), [this] { reload(); });

    // The loading view stands in only while there is neither data nor an error. A first load that
    // fails therefore shows the list, where the error banner is, and a later reload keeps the
    // present cards on screen.
    const bool waiting = !approvals.loaded() && !approvals.error();
    m_loading->setVisible(waiting);
    m_list->setVisible(!waiting);
    if (waiting)
        return;

    const auto *user = m_context.controller.user() ? &*m_context.controller.user() : nullptr;
    const QString me = user ? text(user->username()) : QString();
    // A card whose request and state are unchanged is kept: a decision re-renders this list
    // several times (busy, answer, reload), and most cards are the same each time.
    QHash<QString, CachedCard> cards;
    // Returns the card to list for a request, old or new, and records it in the new cache. A
    // request that is not passed through here in this render drops out of the cache when m_cards
    // is replaced below.
    auto card = [&](const v1::ApprovalRequest &request) -> QWidget * {
        const QString id = text(request.id());
        const bool running = m_running.contains(id);
        const std::string signature = request.SerializeAsString();
        const bool pendingCard = request.state() == v1::APPROVAL_STATE_PENDING;
        // For an open panel this call can start a new read of the person. Closed requests get no
        // panel, so they skip it.
        const ContextState *context = pendingCard ? contextFor(request) : nullptr;
        const int contextVersion = context ? context->version : 0;
        // Everything a card is made from must be compared here, or a kept card would show old
        // data. The context counts by its version: 0 with no panel, 1 once opened, 2 when the read
        // has ended, and each step makes a new card. The check of cached->card covers a widget
        // deleted since the last render.
        const auto cached = m_cards.constFind(id);
        if (cached != m_cards.cend() && cached->card && cached->signature == signature &&
            cached->running == running && cached->me == me && cached->isAdmin == isAdmin &&
            cached->contextVersion == contextVersion) {
            cards.insert(id, *cached);
            return cached->card;
        }
        const QString target = text(request.target_username());
        // The callbacks capture the request by value, because the lists it comes from are local to
        // this render while the card can be clicked long afterwards.
        auto *made = new RequestCard(
            {.request = request,
             .me = me,
             .isAdmin = isAdmin,
             .running = running,
             .onApprove = [this, request] { approve(request); },
             .onReject = [this, request] { reject(request); },
             .onCancel = [this, request] { cancel(request); },
             .onOpen = [this, target] { m_context.navigation.go(Section::people, target); },
             .contextOpen = context && context->open,
             .onToggleContext = pendingCard
                                    ? std::function<void()>([this, request] { toggleContext(request); })
                                    : std::function<void()>(),
             .context = context && context->open ? contextPanel(request, *context) : nullptr});
        cards.insert(id, {made, signature, running, me, isAdmin, contextVersion});
        return made;
    };

    std::vector<QWidget *> items;
    if (approvals.error())
        items.push_back(
            new VeltrinBanner({.text = approvals.error()->message(), .tone = VeltrinTone::danger}));
    // The explanation is one lasting widget that goes into every list, while the banner, the empty
    // note and the checkbox are made anew each time.
    items.push_back(m_intro);
    if (pending.isEmpty()) {
        auto *none = new VeltrinLabel({.text = awaitingOnly ? QStringLiteral("No requests await you.")
                                                            : QStringLiteral("No requests are waiting."),
                                       .style = {.role = VeltrinTextRole::secondary},
                                       .align = Qt::AlignCenter});
        none->setObjectName(QStringLiteral("no-pending"));
        none->setAccessibleName(none->text());
        items.push_back(none);
    }
    for (const auto &request : pending)
        items.push_back(card(request));
    // Closed requests await nobody, so that view has no closed ones to show.
    if (!awaitingOnly) {
        auto *showClosed =
            new VeltrinCheckbox({.value = m_showClosed,
                                 .onChanged =
                                     [this](bool value) {
                                         m_showClosed = value;
                                         render();
                                     },
                                 .label = QStringLiteral("Show closed requests (") +
                                          QString::number(closed.size()) + QStringLiteral(")")});
        showClosed->setObjectName(QStringLiteral("show-closed"));
        items.push_back(showClosed);
        if (m_showClosed) {
            for (const auto &request : closed)
                items.push_back(card(request));
        }
    }
    // The order matters: the items go in first, then m_cards is replaced, and only then is the
    // asked request looked for, since its card is found through m_cards.
    m_list->setItems(std::move(items));
    m_cards = std::move(cards);
    showAskedRequest();
}

const ApprovalsScreen::ContextState *ApprovalsScreen::contextFor(const v1::ApprovalRequest &request)
{
    const QString id = text(request.id());
    const auto at = m_contexts.find(id);
    if (at == m_contexts.end())
        return nullptr;
    // A live event about the person since the read: read again, showing the old facts meanwhile.
    const int changes = store().personChanges(text(request.target_username()));
    // The reading flag keeps a render that happens during the read from starting a second one. A
    // closed panel is not refreshed here; toggleContext() compares the counts when it is opened
    // again.
    if (at->open && !at->reading && at->readAt != changes)
        readContext(request);
    // Looked up again because readContext() writes to m_contexts before it first waits, which can
    // make the earlier iterator invalid.
    return &*m_contexts.find(id);
}

void ApprovalsScreen::toggleContext(const v1::ApprovalRequest &request)
{
    // Creates the entry on the first toggle. The version must go up with each toggle, or render()
    // would find the old card unchanged and keep it.
    auto &context = m_contexts[text(request.id())];
    context.open = !context.open;
    ++context.version;
    // Read once for the card's life, and again only after a live event about the person.
    if (context.open && !context.reading &&
        (!(context.facts || context.error) ||
         context.readAt != store().personChanges(text(request.target_username()))))
        readContext(request);
    render();
}

// Takes the request by value: the caller's reference may be gone by the time the coroutine
// resumes.
QCoro::Task<> ApprovalsScreen::readContext(v1::ApprovalRequest request)
{
    QPointer<ApprovalsScreen> self(this);
    const QString id = text(request.id());
    const QString target = text(request.target_username());
    auto &registry = m_context.scope.store<state::AppsStore>();
    {
        // The count is noted before the read, not after it, so an event during the read is not
        // lost. If it is 2 here and 3 when the answer comes, the render at the end finds 2 against
        // 3 and reads again. The reference stays inside this block because m_contexts may change
        // while the coroutine waits.
        auto &context = m_contexts[id];
        context.reading = true;
        context.readAt = store().personChanges(target);
    }
    // The registry says what is privileged and what conflicts: read beside the person when
    // no screen has read it yet. Its failure is the Apps screen's to tell.
    std::optional<QCoro::Task<>> registryRead;
    if (!registry.loaded())
        registryRead.emplace(registry.reload({.quiet = true}));
    std::optional<state::PersonContext> facts;
    std::optional<api::ApiError> error;
    try {
        // A QCoro task starts when it is called, so the registry read above is already under way
        // while this one is awaited. The two overlap and do not add up.
        auto reading = store().readContext(target);
        facts = co_await std::move(reading);
    } catch (const api::ApiError &failure) {
        error = failure;
    }
    if (registryRead)
        co_await std::move(*registryRead);
    // From here on members are used, so the screen must still exist. The copies and locals above
    // do not need it.
    if (!self)
        co_return;
    // Facts replace an earlier error, but an error is kept only when there are no facts. A failed
    // second read thus leaves the old facts on view, and since readAt was already moved on, it is
    // not repeated until another event about the person arrives.
    auto &context = m_contexts[id];
    context.reading = false;
    if (facts) {
        context.facts = std::move(facts);
        context.error.reset();
    } else if (!context.facts) {
        context.error = std::move(error);
    }
    ++context.version;
    render();
}

QWidget *ApprovalsScreen::contextPanel(const v1::ApprovalRequest &request, const ContextState &context)
{
    const QString target = text(request.target_username());
    return new PersonContextPanel({.request = request,
                                   .facts = context.facts,
                                   .error = context.error,
                                   .onOpenAudit =
                                       [this, target] {
                                           // The filters are set before the move to the audit
                                           // section, so that it opens on this person, and the app
                                           // and action filters of an earlier visit are emptied.
                                           m_context.scope.store<state::AuditStore>().setFilters(
                                               {.person = target,
                                                .appId = QString(),
                                                .action = QString(),
                                                .since = std::nullopt,
                                                .until = std::nullopt,
                                                .clearTimes = true});
                                           m_context.navigation.go(Section::audit);
                                       }},
                                  m_context.scope.store<state::AppsStore>());
}

// Called after each full render and on each navigation change, so it may give up early and be
// tried again. Where it changes the view it returns at once, because the render that follows calls
// it anew; each such step removes the condition that led to it, which ends the recursion.
void ApprovalsScreen::showAskedRequest()
{
    const auto &asked = m_context.navigation.request();
    const auto &approvals = store();
    if (!asked)
        return;
    if (approvals.loading()) {
        m_askedReadAgain = true; // this load may bring it
        return;
    }
    const auto *at = requestNamed(approvals.requests(), *asked);
    // An id not on the list gets one more load. The first miss sets the flag and reloads; if the
    // id is still missing once that load is over, the ask is dropped.
    if (!at) {
        if (m_askedReadAgain) {
            m_context.navigation.takeRequest(); // not on the server: the list as it is
            m_askedReadAgain = false;
        } else if (m_firstLoadStarted) {
            // The list predates the request (a notice outruns the reload): read again.
            m_askedReadAgain = true;
            reload();
        }
        return;
    }
    // The card must be on the list first: the view that hides it gives way.
    if (at->state() != v1::APPROVAL_STATE_PENDING && !m_showClosed) {
        // Set before the view is switched, so that a single render brings both the full view and
        // the closed requests.
        m_showClosed = true;
        if (approvals.awaitingOnly())
            store().setAwaitingOnly(false); // renders again
        else
            render();
        return;
    }
    if (approvals.awaitingOnly() && !approvals.awaits(*asked)) {
        store().setAwaitingOnly(false); // renders again
        return;
    }
    // An id without a card gives an empty entry and so a null pointer. The ask is then left in
    // place for the next render and is taken only once there is a card to focus.
    const auto card = m_cards.value(*asked).card;
    if (!card)
        return;
    m_context.navigation.takeRequest();
    // On a later turn: a card just listed has its place once the layout has run, and a
    // screen just made is in the window once the one it replaces has gone.
    QTimer::singleShot(0, card, [list = QPointer<ScrollingList>(m_list), card] {
        // The card is the timer's context object, so Qt drops this call if the card is deleted
        // first. The list has no such cover and is checked here.
        if (!list)
            return;
        list->ensureWidgetVisible(card, 0, 16);
        card->setFocus(Qt::OtherFocusReason);
    });
}

void ApprovalsScreen::approve(const v1::ApprovalRequest &request)
{
    // The reason, when given, follows the name: "Asked by anna: covers for leave". Without one the
    // sentence ends as "Asked by anna."
    decide(text(request.id()),
           {.words = {.title = QStringLiteral("Approve this request?"),
                      .message = requestSummary(request) + QStringLiteral(". Asked by ") +
                                 text(request.requested_by()) +
                                 (request.reason().empty() ? QStringLiteral(".")
                                                           : QStringLiteral(": ") + text(request.reason())),
                      .action = QStringLiteral("Approve"),
                      .options = {.help = QStringLiteral(
                                      "Optional. The server checks every rule again when you approve."),
                                  .label = QStringLiteral("Note"),
                                  .required = false}},
            .verdict = &state::ApprovalsStore::approve});
}

void ApprovalsScreen::reject(const v1::ApprovalRequest &request)
{
    // Does not set whether words are required, unlike approve and cancel, which both make the note
    // optional.
    decide(text(request.id()), {.words = {.title = QStringLiteral("Reject this request?"),
                                          .message = requestSummary(request),
                                          .action = QStringLiteral("Reject"),
                                          .options = {.destructive = true}},
                                .verdict = &state::ApprovalsStore::reject});
}

void ApprovalsScreen::cancel(const v1::ApprovalRequest &request)
{
    decide(text(request.id()), {.words = {.title = QStringLiteral("Cancel your request?"),
                                          .message = requestSummary(request),
                                          .action = QStringLiteral("Cancel request"),
                                          .options = {.label = QStringLiteral("Note"), .required = false}},
                                .verdict = &state::ApprovalsStore::cancel});
}

// The id and the question come by value because they are used after the sheet closes, when the
// card whose button was pressed may have been replaced.
QCoro::Task<> ApprovalsScreen::decide(QString id, Question question)
{
    QPointer<ApprovalsScreen> self(this);
    auto asked = askReason(this, question.words);
    const auto words = co_await std::move(asked);
    // A request already on its way is not sent again.
    if (!words || !self || m_running.contains(id))
        co_return;
    // The id must be in the set before render(), which compares it with the cached card and so
    // makes this one card again as busy.
    m_running.insert(id);
    // Sent before the busy card is drawn, so that drawing overlaps the round trip.
    auto task = failureOf((store().*question.verdict)(id, *words));
    render();
    const auto failure = co_await std::move(task);
    if (!self)
        co_return;
    // The card is released before the error is shown, so it is usable again whether or not the
    // decision went through. Nothing after the error dialog touches the screen.
    m_running.remove(id);
    render();
    if (failure) {
        auto showErrorCall = showError(this, *failure);
        co_await std::move(showErrorCall);
    }
}

} // namespace quorvel::ui
