/*
 * Shows the state of the identity service and lets an admin freeze it. The constructor lays out an
 * error box, a loading placeholder and a list in one column, follows the SystemStore and schedules
 * its first load. From then on, reloads change the store and render() redraws from it, so the
 * screen itself keeps no copy of the status. The one piece of state it adds is m_freezing, which
 * freeze() sets around its request and render() reads to draw the button busy.
 */
#include "ui/system/SystemScreen.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinEmpty.h"
#include "kit/VeltrinScaffold.h"
#include "kit/VeltrinSection.h"
#include "state/SessionController.h"
#include "state/SystemStore.h"
#include "state/WorkspaceScope.h"
#include "ui/common/Details.h"
#include "ui/common/Failure.h"
#include "ui/common/FollowStores.h"
#include "ui/common/Layout.h"
#include "ui/common/Notes.h"
#include "ui/common/ScreenTasks.h"
#include "ui/common/ScrollingList.h"
#include "ui/common/SectionFrame.h"
#include "ui/common/Sheets.h"
#include "util/Dates.h"
#include "util/Labels.h"

#include <QPointer>
#include <QVBoxLayout>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

namespace {

// The object name is set here because the banner's props carry only text and tone.
VeltrinBanner *banner(const QString &message, VeltrinTone tone, const QString &id)
{
    auto *shown = new VeltrinBanner({.text = message, .tone = tone});
    shown->setObjectName(id);
    return shown;
}

} // namespace

SystemScreen::SystemScreen(ScreenContext context, QWidget *parent)
    : QWidget(parent), m_context(context), m_tasks(new ScreenTasks(this))
{
    m_refresh = refreshButton(QStringLiteral("system-refresh"));
    m_bar = new VeltrinNavBar({.title = QStringLiteral("System"), .actions = {m_refresh}});
    auto *body = new QWidget;
    auto *column = columnLayout(body, 0);
    m_loadError = banner({}, VeltrinTone::danger, QStringLiteral("system-error"));
    // The margins sit on a wrapper, not on the banner, so hiding the wrapper removes the 20-pixel
    // inset along with the text.
    auto *errorBox = new QWidget;
    auto *errorColumn = columnLayout(errorBox, 0);
    errorColumn->setContentsMargins(20, 20, 20, 0);
    errorColumn->addWidget(m_loadError);
    m_loading = new VeltrinEmpty({.message = QStringLiteral("Loading…"), .loading = true});
    m_list = new ScrollingList(20);
    m_list->setObjectName(QStringLiteral("system-list"));
    column->addWidget(errorBox);
    column->addWidget(m_loading, 1);
    column->addWidget(m_list, 1);
    frameSection(this, m_bar, body);

    // The stores are given as a function, so each call looks the store up in the scope again
    // instead of holding on to one found at construction.
    followStores(
        this, m_context, [this] { return std::vector<const state::BaseStore *>{&store()}; },
        [this] { render(); });
    m_tasks->loadAfterFirstFrame([this] { store().reload(); });
    m_tasks->bindWhileShown(m_context.commands, Cmd::refresh, [this] { store().reload(); });
    // Draws once before any data has arrived; without it the error box, the placeholder and the
    // list would all start out visible.
    render();
}

// Looked up on every use; callers take the reference for the work at hand and do not store it in a
// member.
state::SystemStore &SystemScreen::store() const
{
    return m_context.scope.store<state::SystemStore>();
}

void SystemScreen::render()
{
    const auto &system = store();
    showRefresh(m_refresh, system.loading(), [this] { store().reload(); });
    const auto &status = system.status();
    const QString error = system.error() ? system.error()->message() : QString();
    // Without a status the error stands alone; with one it heads the list.
    m_loadError->setProps({.text = error, .tone = VeltrinTone::danger});
    m_loadError->parentWidget()->setVisible(!status && system.error());
    // The placeholder is for the first load only: during a later reload an existing status keeps
    // the list in view.
    m_loading->setVisible(!status && !system.error());
    m_list->setVisible(status.has_value());
    // Everything below dereferences the status, so this return must stay ahead of it. The list is
    // already hidden here, and its old items do not show.
    if (!status)
        return;

    std::vector<QWidget *> items;
    if (system.error())
        items.push_back(new VeltrinBanner({.text = error, .tone = VeltrinTone::danger}));
    if (status->frozen())
        items.push_back(
            banner(QStringLiteral("Frozen since ") + fmtTs(status->frozen_at()) + QStringLiteral(" by ") +
                       text(status->frozen_by()) + QStringLiteral(": ") + text(status->frozen_reason()) +
                       QStringLiteral(". Nothing that gives access can change until an operator lifts the "
                                      "freeze on the identity server."),
                   VeltrinTone::danger, QStringLiteral("frozen-banner")));
    // With 1 active admin this reads "Only 1 active identity-admin"; 0 warns as well, and from 2
    // on there is no banner.
    if (status->active_identity_admins() < 2)
        items.push_back(
            banner(QStringLiteral("Only ") + QString::number(status->active_identity_admins()) +
                       QStringLiteral(" active identity-admin. With fewer than two, no privileged change "
                                      "can be approved."),
                   VeltrinTone::warning, QStringLiteral("few-admins")));
    constexpr int labelWidth = 170;
    items.push_back(new VeltrinSection(
        {.sectionTitle = QStringLiteral("Identity service"),
         .rows = {new FactRow(QStringLiteral("Version"), text(status->version()), labelWidth),
                  new FactRow(QStringLiteral("State"),
                              status->frozen() ? QStringLiteral("Frozen") : QStringLiteral("Running"),
                              labelWidth),
                  new FactRow(QStringLiteral("Active identity-admins"),
                              QString::number(status->active_identity_admins()), labelWidth),
                  new FactRow(QStringLiteral("Registry hash"), text(status->registry_hash()), labelWidth),
                  new FactRow(QStringLiteral("Last event number"), QString::number(status->last_event_seq()),
                              labelWidth)}}));
    // Three outcomes: a non-admin gets the read-only note, an admin gets the freeze button while
    // the service runs, and an admin gets neither once it is frozen.
    if (!m_context.controller.permissions().isAdmin()) {
        items.push_back(new ReadOnlyNote);
    } else if (!status->frozen()) {
        // While a freeze is under way the button has an empty handler as well as the busy look.
        // The empty std::function is spelled out so that both branches of the conditional share a
        // type.
        auto *freezeButton =
            new VeltrinButton({.label = QStringLiteral("Freeze…"),
                               .onPressed = m_freezing ? std::function<void()>() : [this] { freeze(); },
                               .kind = VeltrinButtonKind::destructive,
                               .busy = m_freezing});
        freezeButton->setObjectName(QStringLiteral("freeze"));
        items.push_back(new VeltrinSection(
            {.sectionTitle = QStringLiteral("Emergency"),
             .footnote =
                 QStringLiteral("Use it when access is being given that should not be. It is audited."),
             .rows = {new ActionRow({freezeButton})}}));
    }
    m_list->setItems(std::move(items));
}

// Asks for a reason, sends the freeze, then reports a failure. It suspends at each of these steps,
// and the screen may be destroyed meanwhile, so members are touched after a wait only once `self`
// has been checked.
QCoro::Task<> SystemScreen::freeze()
{
    if (m_freezing)
        co_return;
    QPointer<SystemScreen> self(this);
    auto asked = askReason(
        this,
        {.title = QStringLiteral("Freeze the service?"),
         .message = QStringLiteral("Stops every change that gives access, and creating people and "
                                   "resetting passwords. Disabling, offboarding, ending sessions, "
                                   "revoking and signing in keep working."),
         .action = QStringLiteral("Freeze"),
         .options = {.destructive = true,
                     .extra = VeltrinBannerProps{
                         .text = QStringLiteral("You cannot undo this here. Only the qel-identity "
                                                "unfreeze command on the identity server lifts a freeze."),
                         .tone = VeltrinTone::warning}}});
    const auto reason = co_await std::move(asked);
    // m_freezing is tested again because it is still false while the question is open: a second
    // call could have passed the first test and been answered sooner. `self` comes before it,
    // since reading the member needs a living screen.
    if (!reason || !self || m_freezing)
        co_return;
    m_freezing = true;
    // m_freezing is not part of the store, so a change to it needs its own render() for the button
    // to follow.
    render();
    auto frozen = failureOf(store().freeze(*reason));
    const auto failure = co_await std::move(frozen);
    if (!self)
        co_return;
    // Cleared on success and failure alike, and before render(), which would otherwise draw the
    // button busy again. After a failure the admin can then try once more.
    m_freezing = false;
    render();
    if (failure) {
        auto showErrorCall = showError(this, *failure);
        // No member is used after this wait, so `self` needs no further check.
        co_await std::move(showErrorCall);
    }
}

} // namespace quorvel::ui
