/*
 * Signs a person in, restores a saved session and ends either one, keeping the workspace, user and
 * permissions in step. signIn() and restore() both lead to open(), which builds the workspace; a
 * restricted login waits in m_first until a password change or enrolment lifts the restriction.
 * Sessions end through close(), cancelFirst() or shutDown(), and expired() picks one of the first
 * two when a call finds its session over. State can change during any await, so the code compares
 * pointers or asks `stands` before acting on an answer. m_closing counts the closes left to finish
 * alone, so that shutDown() can wait for them.
 */
#include "state/SessionController.h"

#include "api/CallTracker.h"
#include "state/AsApiError.h"
#include "state/KeychainSessionStore.h"
#include "state/Workspace.h"
#include "util/AppIdentity.h"

#include <QPointer>

#include <stdexcept>

namespace quorvel::state {

namespace {

// The message of an error that restore() raises itself, to tell a restricted session apart from a
// call that failed.
const QString restrictedMarker = QStringLiteral("restricted");

// Ends a session on the server; whatever goes wrong there changes nothing here.
QCoro::Task<> endOnServer(std::shared_ptr<api::AccessApi> api)
{
    try {
        auto logoutCall = api->logout();
        co_await std::move(logoutCall);
    } catch (...) {
    }
}

// `closing`, when given, counts the close as running until it ends.
QCoro::Task<> closeQuietly(std::shared_ptr<api::AccessApi> api,
                           [[maybe_unused]] api::CallTracker::Ticket closing = {})
{
    try {
        auto closeCall = api->close();
        co_await std::move(closeCall);
    } catch (...) {
    }
}

} // namespace

SessionController::SessionController(KeychainSessionStore &store, ApiFactory apiFactory, const Clock &clock,
                                     Timers &timers, QObject *parent)
    : QObject(parent), m_store(store), m_apiFactory(std::move(apiFactory)), m_clock(clock), m_timers(timers),
      m_closing(std::make_shared<api::CallTracker>())
{
}

// Started and left to finish by itself; the task holds the API until closed.
void SessionController::closeWithoutWaiting(std::shared_ptr<api::AccessApi> api)
{
    // The ticket is taken before the close starts and lives in its coroutine frame, so drained()
    // in shutDown() cannot miss it.
    closeQuietly(std::move(api), m_closing->started());
}

SessionController::~SessionController() = default;

// Joins the roles listed for this application with those of the person's grants in it. A role
// found in both appears once, where it was first met; other applications' roles are left out.
QStringList SessionController::rolesIn(const v1::WhoAmIResponse &whoAmI)
{
    const std::string appId = AppIdentity::current().id.toStdString();
    QStringList roles;
    const auto add = [&roles](const std::string &role) {
        const QString name = QString::fromStdString(role);
        if (!roles.contains(name))
            roles.append(name);
    };
    for (const auto &app : whoAmI.apps()) {
        if (app.app_id() == appId) {
            for (const auto &role : app.roles())
                add(role);
        }
    }
    for (const auto &grant : whoAmI.grants()) {
        if (grant.app_id() == appId)
            add(grant.role());
    }
    return roles;
}

std::shared_ptr<api::AccessApi> SessionController::newApi()
{
    // The callback knows its API only weakly: it lives inside that API.
    const auto self = std::make_shared<std::weak_ptr<api::AccessApi>>();
    const QPointer<SessionController> controller(this);
    auto api = m_apiFactory([self, controller] {
        const auto api = self->lock();
        if (api && controller)
            controller->expired(api.get());
    });
    *self = api;
    return api;
}

// Only the first failing call of the current session has an effect: the
// first one withdraws the session, so later ones find nothing of theirs.
void SessionController::expired(const api::AccessApi *api)
{
    // While a first sign-in is in progress only its own API counts; a late failure from an earlier
    // session ends nothing.
    if (m_first) {
        if (m_first->api.get() == api)
            cancelFirst(firstSignInEndedMessage);
        return;
    }
    if (m_workspace && m_workspace->api().get() == api) {
        m_message = sessionEndedMessage;
        // Not awaited, but close() takes the workspace out before it first waits. The next failing
        // call therefore finds m_workspace empty.
        close();
    }
}

QCoro::Task<> SessionController::open(std::shared_ptr<api::AccessApi> api, v1::WhoAmIResponse whoAmI)
{
    const Permissions permissions(rolesIn(whoAmI));
    // The workspace may call back after the controller has been destroyed; the QPointer is null by
    // then.
    const QPointer<SessionController> controller(this);
    const auto workspace = Workspace::create(
        api,
        [controller] {
            if (controller)
                controller->refreshUser();
        },
        QString::fromStdString(whoAmI.person().username()), m_timers);
    // Set before the workspace is published, so whoever reacts to changed() finds the permissions
    // in place.
    workspace->setPermissions(permissions);
    m_workspace = workspace;
    m_user = whoAmI.person();
    m_permissions = permissions;
    // Also ends a first sign-in that has just been completed. From here expired() looks at the
    // workspace instead.
    m_first.reset();
    emit changed();
    workspace->start();
    // Comes after changed(), so the workspace can be shown while its data is still loading.
    auto loadStartupCall = workspace->loadStartup();
    co_await std::move(loadStartupCall);
}

// Saves the session before opening it. `stands` is asked after each wait, because the sign-in may
// have been cancelled while the server or the keychain was answering.
QCoro::Task<> SessionController::openFull(std::shared_ptr<api::AccessApi> api, std::function<bool()> stands)
{
    auto whoAmICall = api->whoAmI();
    auto whoAmI = co_await std::move(whoAmICall);
    if (!stands())
        co_return;
    // m_username and the API's token must both be set by now; signIn() sets them as soon as the
    // login succeeds.
    const SavedSession session{m_username, api->token()};
    auto writeCall = m_store.write(session);
    co_await std::move(writeCall);
    if (!stands()) {
        // Whoever ended it has dropped the API; the token saved meanwhile is of no use.
        auto clearCall = m_store.clear();
        co_await std::move(clearCall);
        co_return;
    }
    auto openCall = open(std::move(api), std::move(whoAmI));
    co_await std::move(openCall);
}

QCoro::Task<> SessionController::restore()
{
    m_restoring = true;
    m_offline.reset();
    emit changed();
    try {
        auto readCall = m_store.read();
        const std::optional<SavedSession> saved = co_await std::move(readCall);
        if (saved) {
            m_username = saved->username;
            const auto api = newApi();
            api->setToken(saved->token);
            std::exception_ptr failure;
            try {
                auto whoAmICall = api->whoAmI();
                auto whoAmI = co_await std::move(whoAmICall);
                // A restricted session cannot be continued from a saved token. Throwing sends it
                // down the same path as a session the server refuses.
                if (whoAmI.restricted())
                    throw api::ApiError(0, restrictedMarker);
                // Goes to open() directly, as the token is already saved and needs no second
                // write.
                auto openCall = open(api, std::move(whoAmI));
                co_await std::move(openCall);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                const auto error = api::ApiError::from(failure);
                // Here the saved session is of no more use: it is ended, closed and removed from
                // the keychain, in that order, since the logout needs the API still open.
                if (error.code() == 16 || error.message() == restrictedMarker) {
                    auto endOnServerCall = endOnServer(api);
                    co_await std::move(endOnServerCall);
                    auto closeQuietlyCall = closeQuietly(api);
                    co_await std::move(closeQuietlyCall);
                    auto clearCall = m_store.clear();
                    co_await std::move(clearCall);
                } else {
                    auto closeQuietlyCall2 = closeQuietly(api);
                    co_await std::move(closeQuietlyCall2);
                    // The saved session stays in the keychain for another try. Code 14 shows its
                    // message alone; another error saying "timeout" reads "Cannot check your saved
                    // session (timeout). Your sign-in is kept; try again."
                    m_offline = error.code() == 14
                                    ? error.message()
                                    : QStringLiteral("Cannot check your saved session (") + error.message() +
                                          QStringLiteral("). Your sign-in is kept; try again.");
                }
            }
        }
    } catch (...) {
        // Reached when the keychain itself fails, for example. The flag has to fall before the
        // error goes on, or the console would look as if it were restoring forever.
        m_restoring = false;
        emit changed();
        throw;
    }
    m_restoring = false;
    emit changed();
}

QCoro::Task<> SessionController::signIn(QString username, QString password, QString code)
{
    const auto api = newApi();
    std::exception_ptr failure;
    try {
        const QString name = username.trimmed();
        // Name and code are trimmed, but the password is sent exactly as typed, since spaces may
        // belong to it.
        auto loginCall = api->login(name, password, code.trimmed());
        const auto reply = co_await std::move(loginCall);
        api->setToken(QString::fromStdString(reply.token()));
        m_username = name;
        m_message.reset();
        m_offline.reset();
        if (!reply.must_change_password() && !reply.needs_enrolment()) {
            auto openFullCall = openFull(api);
            co_await std::move(openFullCall);
        } else {
            // Nothing is saved for a restricted session.
            m_first =
                std::make_shared<FirstSignIn>(FirstSignIn{.api = api,
                                                          .person = reply.person(),
                                                          .mustChangePassword = reply.must_change_password(),
                                                          .needsEnrolment = reply.needs_enrolment(),
                                                          .password = password,
                                                          .otpauthUri = std::nullopt});
            emit changed();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The token is set only once the login has succeeded, so an empty one means the server has no
    // session to end. A token here means a later step failed, and the session must not be left
    // open.
    if (!api->token().isEmpty()) {
        auto endOnServerCall = endOnServer(api);
        co_await std::move(endOnServerCall);
    }
    closeWithoutWaiting(api);
    throw api::ApiError::from(failure);
}

// Returns shared ownership, so a step can finish writing to the object even if cancelFirst()
// empties m_first during the wait.
std::shared_ptr<FirstSignIn> SessionController::requireFirst() const
{
    if (!m_first)
        throw std::logic_error("no first sign-in is in progress");
    return m_first;
}

// The full session opens once the server lifts the restriction. A first sign-in
// that ended meanwhile stays ended.
QCoro::Task<> SessionController::afterFirstStep(std::shared_ptr<FirstSignIn> first, bool unrestricted)
{
    // Compares the object, not just whether there is one: a new first sign-in may have begun since
    // this step was sent.
    if (m_first != first)
        co_return;
    if (unrestricted) {
        // Named: GCC 12 destroys a temporary inside co_await twice.
        auto opening = asApiError(openFull(first->api, [this, first] { return m_first == first; }));
        co_await std::move(opening);
    } else
        emit changed();
}

QCoro::Task<> SessionController::setFirstPassword(QString newPassword)
{
    const auto first = requireFirst();
    auto asApiErrorCall = asApiError(first->api->changePassword(first->password, newPassword));
    const auto reply = co_await std::move(asApiErrorCall);
    first->person = reply.person();
    first->mustChangePassword = false;
    // The password has served its purpose and no later step needs it.
    first->password.clear();
    auto afterFirstStepCall = afterFirstStep(first, reply.session_unrestricted());
    co_await std::move(afterFirstStepCall);
}

QCoro::Task<> SessionController::beginFirstEnrolment()
{
    const auto first = requireFirst();
    auto asApiErrorCall = asApiError(first->api->beginEnrolment());
    const auto reply = co_await std::move(asApiErrorCall);
    // Kept until completeFirstEnrolment() succeeds, so a mistyped code can be tried again with the
    // same enrolment.
    first->otpauthUri = QString::fromStdString(reply.otpauth_uri());
    emit changed();
}

QCoro::Task<> SessionController::completeFirstEnrolment(QString code)
{
    const auto first = requireFirst();
    auto asApiErrorCall = asApiError(first->api->completeEnrolment(code.trimmed()));
    const auto reply = co_await std::move(asApiErrorCall);
    first->person = reply.person();
    first->needsEnrolment = false;
    first->otpauthUri.reset();
    auto afterFirstStepCall = afterFirstStep(first, reply.session_unrestricted());
    co_await std::move(afterFirstStepCall);
}

QCoro::Task<> SessionController::cancelFirst(std::optional<QString> message)
{
    // Taken out before the first wait, so a step still in flight sees in afterFirstStep() that its
    // sign-in has ended, and a second failing call cancels nothing.
    const auto first = std::exchange(m_first, nullptr);
    if (first) {
        auto endOnServerCall = endOnServer(first->api);
        co_await std::move(endOnServerCall);
        closeWithoutWaiting(first->api);
    }
    m_message = std::move(message);
    emit changed();
}

QCoro::Task<> SessionController::signOut()
{
    if (m_workspace) {
        // Has to precede close(), which disposes of the workspace whose API carries the logout.
        auto endOnServerCall = endOnServer(m_workspace->api());
        co_await std::move(endOnServerCall);
    }
    // Done after the wait: if the logout ran into an expired session, the message expired() left
    // is removed, as the person meant to leave.
    m_message.reset();
    auto closeCall = close();
    co_await std::move(closeCall);
}

// Clears user, permissions and workspace with no wait between them, so no one sees a user without
// a session. The caller takes over the workspace and has to dispose of it.
std::shared_ptr<Workspace> SessionController::takeWorkspace()
{
    m_user.reset();
    m_permissions = Permissions();
    return std::exchange(m_workspace, nullptr);
}

QCoro::Task<> SessionController::close()
{
    // Held until this coroutine ends, so shutDown() also waits for a close that expired() started
    // and did not await.
    const auto closing = m_closing->started();
    const auto workspace = takeWorkspace();
    auto clearCall = m_store.clear();
    co_await std::move(clearCall);
    // Sent before the workspace is disposed of, so listeners learn that it is gone first. The
    // local pointer keeps it alive until then.
    emit changed();
    if (workspace) {
        auto disposeCall = workspace->dispose();
        co_await std::move(disposeCall);
    }
}

// Closes connections without logging out or clearing the keychain, so a saved session can be
// restored at the next start.
QCoro::Task<> SessionController::shutDown()
{
    const auto workspace = takeWorkspace();
    const auto first = std::exchange(m_first, nullptr);
    if (first) {
        auto closeQuietlyCall = closeQuietly(first->api);
        co_await std::move(closeQuietlyCall);
    }
    if (workspace) {
        auto disposeCall = workspace->dispose();
        co_await std::move(disposeCall);
    }
    // A copy, so the tracker outlives the controller should that be destroyed during the wait.
    const auto closing = m_closing;
    auto drainedCall = closing->drained();
    co_await std::move(drainedCall);
}

QCoro::Task<> SessionController::discardSaved()
{
    m_offline.reset();
    const QPointer<SessionController> controller(this);
    auto readCall = m_store.read();
    const std::optional<SavedSession> saved = co_await std::move(readCall);
    if (!controller)
        co_return;
    if (saved) {
        // The saved token needs an API of its own, as no session is open that could send its
        // logout.
        const auto api = newApi();
        api->setToken(saved->token);
        auto endOnServerCall = endOnServer(api);
        co_await std::move(endOnServerCall);
        closeWithoutWaiting(api);
        if (!controller)
            co_return;
    }
    auto clearCall = m_store.clear();
    co_await std::move(clearCall);
    if (controller)
        emit changed();
}

QCoro::Task<> SessionController::refreshUser()
{
    const QPointer<SessionController> controller(this);
    // Held for the whole call, both to keep the workspace alive and to recognise afterwards
    // whether it is still the current one.
    const auto workspace = m_workspace;
    if (!workspace)
        co_return;
    try {
        auto whoAmICall = workspace->api()->whoAmI();
        const auto whoAmI = co_await std::move(whoAmICall);
        // A session closed meanwhile keeps its fields cleared; a console closed meanwhile
        // has no controller left.
        if (!controller || m_workspace != workspace)
            co_return;
        // Roles may have changed on the server, so user and permissions are replaced together,
        // here and in the workspace, before changed() is sent. If the call fails, the values known
        // so far stay.
        m_user = whoAmI.person();
        m_permissions = Permissions(rolesIn(whoAmI));
        workspace->setPermissions(m_permissions);
        emit changed();
    } catch (...) {
    }
}

} // namespace quorvel::state
