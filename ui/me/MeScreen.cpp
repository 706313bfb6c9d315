/*
 * Builds the signed-in user's own page as one scrolling list and lets the user end other sessions.
 * render() reads the scope's stores and the session controller and makes every row anew; it runs
 * in the constructor, when followed data changes, and before and after each request to end
 * sessions. As rows are rebuilt each time, the state of a running request is kept in m_ending and
 * m_endingOthers, which decide whether a button has a handler and looks busy. Both coroutines set
 * that state before sending, and check that the screen still exists before clearing it.
 */
#include "ui/me/MeScreen.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinDialog.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinScaffold.h"
#include "kit/VeltrinSection.h"
#include "state/AppsStore.h"
#include "state/MeStore.h"
#include "state/SessionController.h"
#include "state/WorkspaceScope.h"
#include "ui/ChangePasswordSheet.h"
#include "ui/common/ApproverInfo.h"
#include "ui/common/Details.h"
#include "ui/common/Failure.h"
#include "ui/common/FollowStores.h"
#include "ui/common/Layout.h"
#include "ui/common/Notes.h"
#include "ui/common/ScreenTasks.h"
#include "ui/common/ScrollingList.h"
#include "ui/common/SectionFrame.h"
#include "ui/me/ReplaceFactorSheet.h"
#include "util/Dates.h"
#include "util/Labels.h"

#include <QPointer>
#include <QVBoxLayout>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

namespace {

// Returns its argument so that a widget can be named in the middle of a list of rows or actions.
QWidget *named(QWidget *widget, const QString &id)
{
    widget->setObjectName(id);
    return widget;
}

// The rows are moved into the section, so a caller that needs their number has to take it before
// the call.
VeltrinSection *section(const QString &title, std::vector<QWidget *> rows, const QString &footnote = {})
{
    return new VeltrinSection({.sectionTitle = title, .footnote = footnote, .rows = std::move(rows)});
}

// An app or role that the store does not know is shown by its raw id: app "a1" with role "r1"
// reads "a1: r1". An unknown role also gets no "Privileged" badge, as that flag is read from the
// role itself.
QWidget *grantLine(const v1::Grant &grant, const state::AppsStore &apps)
{
    const QString appId = text(grant.app_id());
    const QString roleId = text(grant.role());
    const v1::App *app = apps.app(appId);
    const v1::AppRole *role = apps.role(appId, roleId);
    const QString title = (app ? text(app->display_name()) : appId) + QStringLiteral(": ") +
                          (role ? text(role->display_name()) : roleId);
    // Three cases: no timestamp reads "No expiry", a timestamp that is present but has 0 seconds
    // and 0 nanos reads "Expires never", and any other is formatted as a date. Without the middle
    // case a zero timestamp would be formatted as the start of 1970.
    QString detail = !grant.has_expires_at() ? QStringLiteral("No expiry")
                     : grant.expires_at().seconds() == 0 && grant.expires_at().nanos() == 0
                         ? QStringLiteral("Expires never")
                         : QStringLiteral("Expires ") + fmtTs(grant.expires_at());
    // This needs the app's record, so a grant for an app unknown to the store goes without the
    // note.
    if (app && app->integration() == v1::APP_INTEGRATION_RECORDED)
        detail += QStringLiteral(
            "\nRecorded, not enforced: the app's own store still decides, so change it there too.");
    return new Line(
        {.title = title,
         .detail = detail,
         .badge = role && role->privileged()
                      ? new VeltrinBadge({.text = QStringLiteral("Privileged"), .tone = VeltrinTone::warning})
                      : nullptr,
         .id = QStringLiteral("my-grant-") + text(grant.id())});
}

QWidget *pendingRequest(const v1::ApprovalRequest &request)
{
    return pendingRequestBox(request, QStringLiteral("my-request-") + text(request.id()), 2, false);
}

QString timelineDetail(const v1::AuditEntry &entry)
{
    QString detail = fmtTs(entry.time(), QString()) + QStringLiteral(" by ") + text(entry.actor());
    // The colon comes with the reason, so an entry without one ends at the actor's name.
    if (!entry.reason().empty())
        detail += QStringLiteral(": ") + text(entry.reason());
    return detail;
}

} // namespace

// Just the count 1 takes the singular; 0 gives "0 other sessions ended. This one stays."
QString MeScreen::endedText(int count)
{
    return QString::number(count) + QStringLiteral(" other session") +
           (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" ended. This one stays.");
}

// The order matters: the bar takes m_refresh as an action, and the render() at the end needs the
// bar and the list. That first render shows what the stores already hold, without waiting for the
// load.
MeScreen::MeScreen(ScreenContext context, QWidget *parent)
    : QWidget(parent), m_context(context), m_tasks(new ScreenTasks(this))
{
    m_refresh = refreshButton(QStringLiteral("me-refresh"));
    m_bar = new VeltrinNavBar({.title = QStringLiteral("Me"), .actions = {m_refresh}});
    m_list = new ScrollingList(20);
    m_list->setObjectName(QStringLiteral("me-list"));
    frameSection(this, m_bar, m_list);

    // The store is passed as a function, so it is looked up when needed instead of being fixed as
    // a pointer here.
    followStoresAndRegistry(
        this, m_context, [this] { return &store(); }, [this] { render(); });
    m_tasks->loadAfterFirstFrame([this] {
        // Right after sign-in the workspace's first load of this page is still running:
        // its answer is the one this screen waits for, a second one would only repeat it.
        if (!store().loading())
            store().reload({.quiet = true});
        loadRegistryOnce(m_context);
    });
    // The refresh command does the same as the refresh button: a reload without the quiet option
    // that the first load uses.
    m_tasks->bindWhileShown(m_context.commands, Cmd::refresh, [this] { store().reload(); });
    render();
}

state::MeStore &MeScreen::store() const
{
    return m_context.scope.store<state::MeStore>();
}

// Never suspends, so the pointers and references it takes into the stores are used only during the
// call. The buttons' handlers capture `this`, and a session id by value, but none of those
// references.
void MeScreen::render()
{
    const auto &me = store();
    const auto &apps = m_context.scope.store<state::AppsStore>();
    // The store's own answer comes first; until there is one, the controller's user fills in, so
    // the name can be shown before the page has loaded.
    const v1::Person *person = me.whoAmI()                   ? &me.whoAmI()->person()
                               : m_context.controller.user() ? &*m_context.controller.user()
                                                             : nullptr;
    showRefresh(m_refresh, me.loading(), [this] { store().reload(); });
    m_bar->setProps({.title = QStringLiteral("Me"),
                     .subtitle = person ? text(person->username()) : QString(),
                     .actions = {m_refresh}});
    // The rows below read from person, so with neither source the list is emptied and the bar is
    // left with its title and refresh button.
    if (!person) {
        m_list->setItems({});
        return;
    }

    std::vector<QWidget *> items;
    if (me.error())
        items.push_back(new VeltrinBanner({.text = me.error()->message(), .tone = VeltrinTone::danger}));

    // These roles come from the controller's permissions and are about Quorvel itself; the grants
    // further down come from the store's answer and are about the apps.
    const QStringList roles = m_context.controller.permissions().roles();
    auto *password =
        new VeltrinButton({.label = QStringLiteral("Change password…"),
                           .onPressed = [this] { showChangePassword(this, m_context.controller); },
                           .kind = VeltrinButtonKind::secondary});
    auto *factor = new VeltrinButton({.label = QStringLiteral("Replace second factor…"),
                                      .onPressed = [this] { replaceFactor(this, m_context.controller); },
                                      .kind = VeltrinButtonKind::secondary});
    auto *signOut = new VeltrinButton({.label = QStringLiteral("Sign out"),
                                       .onPressed = [this] { m_context.controller.signOut(); },
                                       .kind = VeltrinButtonKind::destructive});
    items.push_back(
        section(QStringLiteral("Account"),
                {new FactRow(QStringLiteral("Name"), text(person->display_name()), 120),
                 new FactRow(QStringLiteral("User name"), text(person->username()), 120),
                 new FactRow(QStringLiteral("Last sign-in"), fmtTs(person->last_sign_in_at()), 120),
                 new FactRow(QStringLiteral("Quorvel"),
                             roles.isEmpty() ? QStringLiteral("No role: you can use this screen only")
                                             : roles.join(", "),
                             120),
                 new ActionRow({named(password, "me-password"), named(factor, "me-factor"),
                                named(signOut, "me-signout")})}));

    // Grants come with whoAmI() only. While person is taken from the controller, this section
    // shows the hint and a count of 0.
    std::vector<QWidget *> grants;
    if (me.whoAmI())
        for (const auto &grant : me.whoAmI()->grants())
            grants.push_back(grantLine(grant, apps));
    // Counted before the hint is added and the vector is moved away: without grants the title has
    // to read "(0)", although the section then holds one row.
    const auto grantCount = grants.size();
    if (grants.empty())
        grants.push_back(new Hint(QStringLiteral("You hold no role in any app.")));
    items.push_back(
        section(QStringLiteral("My access (") + QString::number(grantCount) + u')', std::move(grants)));

    // Left out when nothing is pending, unlike the grants and the timeline, which show a hint when
    // empty.
    if (!me.myPending().isEmpty()) {
        std::vector<QWidget *> requests;
        for (const auto &request : me.myPending())
            requests.push_back(pendingRequest(request));
        items.push_back(
            section(QStringLiteral("Pending requests (") + QString::number(me.myPending().size()) + u')',
                    std::move(requests)));
    }

    std::vector<QWidget *> sessions;
    for (const auto &session : me.sessions()) {
        const QString id = text(session.id());
        std::vector<QWidget *> actions;
        // The current session gets a badge instead of an End button. On the other rows the handler
        // is an empty function while this session or all others are being ended, yet the button
        // looks busy only for its own id. The handler copies id because it is called long after
        // this loop.
        if (!session.current())
            actions.push_back(named(new VeltrinButton({.label = QStringLiteral("End"),
                                                       .onPressed = m_ending.contains(id) || m_endingOthers
                                                                        ? std::function<void()>()
                                                                        : [this, id] { endSession(id); },
                                                       .kind = VeltrinButtonKind::destructive,
                                                       .compact = true,
                                                       .busy = m_ending.contains(id)}),
                                    QStringLiteral("my-end-") + id));
        const QString address = session.remote_address().empty() ? QStringLiteral("unknown address")
                                                                 : text(session.remote_address());
        sessions.push_back(
            new Line({.title = session.client().empty() ? QStringLiteral("Session") : text(session.client()),
                      .detail = QStringLiteral("From ") + address + QStringLiteral("\nSigned in ") +
                                fmtTs(session.created_at()) + QStringLiteral(", last used ") +
                                fmtTs(session.last_seen_at()),
                      .actions = std::move(actions),
                      .badge = session.current() ? new VeltrinBadge({.text = QStringLiteral("This session"),
                                                                     .tone = VeltrinTone::accent})
                                                 : nullptr,
                      .id = QStringLiteral("my-session-") + id}));
    }
    // A single session leaves nothing else to end. The button's row joins the same vector, so the
    // title below counts me.sessions() instead: two sessions make three rows but read "(2)".
    if (me.sessions().size() > 1)
        sessions.push_back(
            new ActionRow({named(new VeltrinButton({.label = QStringLiteral("End all other sessions"),
                                                    .onPressed = m_endingOthers ? std::function<void()>()
                                                                                : [this] { endOthers(); },
                                                    .kind = VeltrinButtonKind::destructive,
                                                    .busy = m_endingOthers}),
                                 "my-end-others")}));
    items.push_back(section(QStringLiteral("My sessions (") + QString::number(me.sessions().size()) + u')',
                            std::move(sessions)));

    std::vector<QWidget *> timeline;
    for (const auto &entry : me.recent())
        timeline.push_back(new Line({.title = text(entry.action()),
                                     .detail = timelineDetail(entry),
                                     .id = QStringLiteral("my-audit-") + QString::number(entry.seq())}));
    if (timeline.empty())
        timeline.push_back(new Hint(QStringLiteral("Nothing yet.")));
    items.push_back(section(QStringLiteral("My timeline"), std::move(timeline),
                            QStringLiteral("The last 20 things done by you or about you.")));
    m_list->setItems(std::move(items));
}

// The id is taken by value because it is needed again after the wait, when the button whose
// handler passed it has been replaced by a render.
QCoro::Task<> MeScreen::endSession(QString id)
{
    if (m_ending.contains(id))
        co_return;
    QPointer<MeScreen> self(this);
    // Marked before the render and the request, so that the new button has no handler and a second
    // call for this id stops at the check above.
    m_ending.insert(id);
    render();
    // The failure arrives as a value, so success and failure share one path and the id is removed
    // in both.
    auto ended = failureOf(store().endSession(id));
    const auto failure = co_await std::move(ended);
    if (!self)
        co_return;
    // Done before the error is shown, so the row's button can be used for another try while the
    // message is open.
    m_ending.remove(id);
    render();
    if (failure) {
        auto showErrorCall = showError(this, *failure);
        co_await std::move(showErrorCall);
    }
}

// The outcome is carried out of the try block in count or failure, exactly one of which gets set.
// C++ forbids co_await in a catch handler, and showing the error has to wait.
QCoro::Task<> MeScreen::endOthers()
{
    if (m_endingOthers)
        co_return;
    QPointer<MeScreen> self(this);
    // Besides making its own button busy, this takes the handler from each single End button at
    // the next render.
    m_endingOthers = true;
    render();
    std::optional<int> count;
    std::exception_ptr failure;
    try {
        auto ended = store().endOthers();
        count = co_await std::move(ended);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_endingOthers = false;
    render();
    // Tests whether there is a count, not its value: ending 0 sessions is still a success and
    // shows the dialog.
    if (count) {
        auto shown = showVeltrinDialog(this, endedText(*count), QStringLiteral("Sessions ended"));
        co_await std::move(shown);
    } else {
        auto showErrorCall = showError(this, failure);
        co_await std::move(showErrorCall);
    }
}

} // namespace quorvel::ui
