#include "ui/approvals/ApprovalsScreen.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinCheckbox.h"
#include "kit/VeltrinEmpty.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinScaffold.h"
#include "state/ApprovalsStore.h"
#include "state/SessionController.h"
#include "state/WorkspaceScope.h"
#include "ui/approvals/RequestCard.h"
#include "ui/common/Failure.h"
#include "ui/common/FollowStores.h"
#include "ui/common/Navigation.h"
#include "ui/common/ScreenTasks.h"
#include "ui/common/ScrollingList.h"
#include "ui/common/SectionFrame.h"
#include "ui/common/Sheets.h"
#include "util/Labels.h"

#include <QHash>
#include <QPointer>
#include <QVBoxLayout>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

ApprovalsScreen::ApprovalsScreen(ScreenContext context, QWidget *parent)
    : QWidget(parent), m_context(context), m_tasks(new ScreenTasks(this))
{
    m_refresh = refreshButton(QStringLiteral("approvals-refresh"));
    m_bar = new VeltrinNavBar({.title = QStringLiteral("Approvals"), .actions = {m_refresh}});
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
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

    followStores(
        this, m_context, [this] { return std::vector<const state::BaseStore *>{&store()}; },
        [this] { render(); });
    m_tasks->loadAfterFirstFrame([this] { reload(); });
    m_tasks->bindWhileShown(m_context.commands, Cmd::refresh, [this] { reload(); });
    render();
}

state::ApprovalsStore &ApprovalsScreen::store() const
{
    return m_context.scope.store<state::ApprovalsStore>();
}

void ApprovalsScreen::reload()
{
    store().reload();
}

void ApprovalsScreen::render()
{
    const auto &approvals = store();
    const auto pending = approvals.pending();
    const auto closed = approvals.closed();
    m_bar->setProps({.title = QStringLiteral("Approvals"),
                     .subtitle = approvals.loaded()
                                     ? QString::number(pending.size()) + QStringLiteral(" waiting")
                                     : QString(),
                     .actions = {m_refresh}});
    showRefresh(m_refresh, approvals.loading(), [this] { reload(); });

    const bool waiting = !approvals.loaded() && !approvals.error();
    m_loading->setVisible(waiting);
    m_list->setVisible(!waiting);
    if (waiting)
        return;

    const auto *user = m_context.controller.user() ? &*m_context.controller.user() : nullptr;
    const QString me = user ? text(user->username()) : QString();
    const bool isAdmin = m_context.controller.permissions().isAdmin();
    // A card whose request and state are unchanged is kept: a decision re-renders this list
    // several times (busy, answer, reload), and most cards are the same each time.
    QHash<QString, CachedCard> cards;
    auto card = [&](const v1::ApprovalRequest &request) -> QWidget * {
        const QString id = text(request.id());
        const bool running = m_running.contains(id);
        const std::string signature = request.SerializeAsString();
        const auto cached = m_cards.constFind(id);
        if (cached != m_cards.cend() && cached->card && cached->signature == signature &&
            cached->running == running && cached->me == me && cached->isAdmin == isAdmin) {
            cards.insert(id, *cached);
            return cached->card;
        }
        const QString target = text(request.target_username());
        auto *made =
            new RequestCard({.request = request,
                             .me = me,
                             .isAdmin = isAdmin,
                             .running = running,
                             .onApprove = [this, request] { approve(request); },
                             .onReject = [this, request] { reject(request); },
                             .onCancel = [this, request] { cancel(request); },
                             .onOpen = [this, target] { m_context.navigation.go(Section::people, target); }});
        cards.insert(id, {made, signature, running, me, isAdmin});
        return made;
    };

    std::vector<QWidget *> items;
    if (approvals.error())
        items.push_back(
            new VeltrinBanner({.text = approvals.error()->message(), .tone = VeltrinTone::danger}));
    items.push_back(m_intro);
    if (pending.isEmpty()) {
        auto *none = new VeltrinLabel({.text = QStringLiteral("No requests are waiting."),
                                       .style = {.role = VeltrinTextRole::secondary},
                                       .align = Qt::AlignCenter});
        none->setObjectName(QStringLiteral("no-pending"));
        none->setAccessibleName(none->text());
        items.push_back(none);
    }
    for (const auto &request : pending)
        items.push_back(card(request));
    auto *showClosed = new VeltrinCheckbox({.value = m_showClosed,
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
    m_list->setItems(std::move(items));
    m_cards = std::move(cards);
}

void ApprovalsScreen::approve(const v1::ApprovalRequest &request)
{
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

QCoro::Task<> ApprovalsScreen::decide(QString id, Question question)
{
    QPointer<ApprovalsScreen> self(this);
    auto asked = askReason(this, question.words);
    const auto words = co_await std::move(asked);
    // A request already on its way is not sent again.
    if (!words || !self || m_running.contains(id))
        co_return;
    m_running.insert(id);
    // Sent before the busy card is drawn, so that drawing overlaps the round trip.
    auto task = failureOf((store().*question.verdict)(id, *words));
    render();
    const auto failure = co_await std::move(task);
    if (!self)
        co_return;
    m_running.remove(id);
    render();
    if (failure) {
        auto showErrorCall = showError(this, *failure);
        co_await std::move(showErrorCall);
    }
}

} // namespace quorvel::ui
