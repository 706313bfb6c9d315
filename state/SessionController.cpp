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

const QString restrictedMarker = QStringLiteral("restricted");

// Ends a session on the server; whatever goes wrong there changes nothing here.
QCoro::Task<> endOnServer(std::shared_ptr<api::AccessApi> api)
{
    try {
        co_await api->logout();
    } catch (...) {
    }
}

// `closing`, when given, counts the close as running until it ends.
QCoro::Task<> closeQuietly(std::shared_ptr<api::AccessApi> api,
                           [[maybe_unused]] api::CallTracker::Ticket closing = {})
{
    try {
        co_await api->close();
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
    closeQuietly(std::move(api), m_closing->started());
}

SessionController::~SessionController() = default;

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
    if (m_first) {
        if (m_first->api.get() == api)
            cancelFirst(firstSignInEndedMessage);
        return;
    }
    if (m_workspace && m_workspace->api().get() == api) {
        m_message = sessionEndedMessage;
        close();
    }
}

QCoro::Task<> SessionController::open(std::shared_ptr<api::AccessApi> api, v1::WhoAmIResponse whoAmI)
{
    const Permissions permissions(rolesIn(whoAmI));
    const QPointer<SessionController> controller(this);
    const auto workspace = Workspace::create(
        api,
        [controller] {
            if (controller)
                controller->refreshUser();
        },
        QString::fromStdString(whoAmI.person().username()), m_timers);
    workspace->setPermissions(permissions);
    m_workspace = workspace;
    m_user = whoAmI.person();
    m_permissions = permissions;
    m_first.reset();
    emit changed();
    workspace->start();
    co_await workspace->loadStartup();
}

QCoro::Task<> SessionController::openFull(std::shared_ptr<api::AccessApi> api, std::function<bool()> stands)
{
    auto whoAmI = co_await api->whoAmI();
    if (!stands())
        co_return;
    const SavedSession session{m_username, api->token()};
    co_await m_store.write(session);
    if (!stands()) {
        // Whoever ended it has dropped the API; the token saved meanwhile is of no use.
        co_await m_store.clear();
        co_return;
    }
    co_await open(std::move(api), std::move(whoAmI));
}

QCoro::Task<> SessionController::restore()
{
    m_restoring = true;
    m_offline.reset();
    emit changed();
    try {
        const std::optional<SavedSession> saved = co_await m_store.read();
        if (saved) {
            m_username = saved->username;
            const auto api = newApi();
            api->setToken(saved->token);
            std::exception_ptr failure;
            try {
                auto whoAmI = co_await api->whoAmI();
                if (whoAmI.restricted())
                    throw api::ApiError(0, restrictedMarker);
                co_await open(api, std::move(whoAmI));
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                const auto error = api::ApiError::from(failure);
                if (error.code() == 16 || error.message() == restrictedMarker) {
                    co_await endOnServer(api);
                    co_await closeQuietly(api);
                    co_await m_store.clear();
                } else {
                    co_await closeQuietly(api);
                    m_offline = error.code() == 14
                                    ? error.message()
                                    : QStringLiteral("Cannot check your saved session (") + error.message() +
                                          QStringLiteral("). Your sign-in is kept; try again.");
                }
            }
        }
    } catch (...) {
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
        const auto reply = co_await api->login(name, password, code.trimmed());
        api->setToken(QString::fromStdString(reply.token()));
        m_username = name;
        m_message.reset();
        m_offline.reset();
        if (!reply.must_change_password() && !reply.needs_enrolment()) {
            co_await openFull(api);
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
    if (!api->token().isEmpty())
        co_await endOnServer(api);
    closeWithoutWaiting(api);
    throw api::ApiError::from(failure);
}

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
    const auto reply = co_await asApiError(first->api->changePassword(first->password, newPassword));
    first->person = reply.person();
    first->mustChangePassword = false;
    first->password.clear();
    co_await afterFirstStep(first, reply.session_unrestricted());
}

QCoro::Task<> SessionController::beginFirstEnrolment()
{
    const auto first = requireFirst();
    const auto reply = co_await asApiError(first->api->beginEnrolment());
    first->otpauthUri = QString::fromStdString(reply.otpauth_uri());
    emit changed();
}

QCoro::Task<> SessionController::completeFirstEnrolment(QString code)
{
    const auto first = requireFirst();
    const auto reply = co_await asApiError(first->api->completeEnrolment(code.trimmed()));
    first->person = reply.person();
    first->needsEnrolment = false;
    first->otpauthUri.reset();
    co_await afterFirstStep(first, reply.session_unrestricted());
}

QCoro::Task<> SessionController::cancelFirst(std::optional<QString> message)
{
    const auto first = std::exchange(m_first, nullptr);
    if (first) {
        co_await endOnServer(first->api);
        closeWithoutWaiting(first->api);
    }
    m_message = std::move(message);
    emit changed();
}

QCoro::Task<> SessionController::signOut()
{
    if (m_workspace)
        co_await endOnServer(m_workspace->api());
    m_message.reset();
    co_await close();
}

std::shared_ptr<Workspace> SessionController::takeWorkspace()
{
    m_user.reset();
    m_permissions = Permissions();
    return std::exchange(m_workspace, nullptr);
}

QCoro::Task<> SessionController::close()
{
    const auto closing = m_closing->started();
    const auto workspace = takeWorkspace();
    co_await m_store.clear();
    emit changed();
    if (workspace)
        co_await workspace->dispose();
}

QCoro::Task<> SessionController::shutDown()
{
    const auto workspace = takeWorkspace();
    const auto first = std::exchange(m_first, nullptr);
    if (first)
        co_await closeQuietly(first->api);
    if (workspace)
        co_await workspace->dispose();
    const auto closing = m_closing;
    co_await closing->drained();
}

QCoro::Task<> SessionController::discardSaved()
{
    m_offline.reset();
    const QPointer<SessionController> controller(this);
    const std::optional<SavedSession> saved = co_await m_store.read();
    if (!controller)
        co_return;
    if (saved) {
        const auto api = newApi();
        api->setToken(saved->token);
        co_await endOnServer(api);
        closeWithoutWaiting(api);
        if (!controller)
            co_return;
    }
    co_await m_store.clear();
    if (controller)
        emit changed();
}

QCoro::Task<> SessionController::refreshUser()
{
    const QPointer<SessionController> controller(this);
    const auto workspace = m_workspace;
    if (!workspace)
        co_return;
    try {
        const auto whoAmI = co_await workspace->api()->whoAmI();
        // A session closed meanwhile keeps its fields cleared; a console closed meanwhile
        // has no controller left.
        if (!controller || m_workspace != workspace)
            co_return;
        m_user = whoAmI.person();
        m_permissions = Permissions(rolesIn(whoAmI));
        workspace->setPermissions(m_permissions);
        emit changed();
    } catch (...) {
    }
}

} // namespace quorvel::state
