#pragma once

#include "api/AccessApi.h"
#include "state/Permissions.h"
#include "util/Clock.h"
#include "util/Timers.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quorvel::api {
class CallTracker;
}

namespace quorvel::state {

class KeychainSessionStore;
class Workspace;

namespace v1 = veltrin::identity::v1;

// A first sign-in in progress: the restricted session and what is left to do.
struct FirstSignIn {
    std::shared_ptr<api::AccessApi> api;
    v1::Person person;
    bool mustChangePassword = false;
    bool needsEnrolment = false;
    // As typed at sign-in; sent as the old password, then forgotten.
    QString password;
    std::optional<QString> otpauthUri;
};

// The console's one session with the identity server: signs in (also through
// a first sign-in), restores the saved session, opens the signed-in workspace,
// notices when the server ended the session, and signs out. The root picks its
// screen from these fields alone; changed() follows every change of them.
class SessionController final : public QObject {
    Q_OBJECT
public:
    // Makes the API of one session; the callback reports that the server ended
    // that session. Every sign-in, restore and discard makes its own.
    using ApiFactory = std::function<std::shared_ptr<api::AccessApi>(std::function<void()> onExpired)>;

    static inline const QString sessionEndedMessage = QStringLiteral("Your session ended. Sign in again.");
    static inline const QString firstSignInEndedMessage =
        QStringLiteral("Your first sign-in took too long and ended. Sign in again.");

    SessionController(KeychainSessionStore &store, ApiFactory apiFactory,
                      const Clock &clock = Clock::system(), Timers &timers = Timers::system(),
                      QObject *parent = nullptr);
    ~SessionController() override;

    // Signed in when both are present.
    Workspace *workspace() const { return m_workspace.get(); }
    const std::optional<v1::Person> &user() const { return m_user; }
    const Permissions &permissions() const { return m_permissions; }
    const FirstSignIn *first() const { return m_first.get(); }
    const QString &username() const { return m_username; }
    bool restoring() const { return m_restoring; }
    // Why the login screen is shown again.
    const std::optional<QString> &message() const { return m_message; }
    // Confirming the saved session failed: the text of the offline screen.
    const std::optional<QString> &offline() const { return m_offline; }
    QDateTime now() const { return m_clock.now(); }
    const Clock &clock() const { return m_clock; }

    // Never fails.
    QCoro::Task<> restore();
    // Fails with ApiError; completes signed in or with a first sign-in begun.
    QCoro::Task<> signIn(QString username, QString password, QString code);
    // The three first-sign-in steps fail with ApiError; called without a first
    // sign-in in progress they fail with std::logic_error.
    QCoro::Task<> setFirstPassword(QString newPassword);
    QCoro::Task<> beginFirstEnrolment();
    QCoro::Task<> completeFirstEnrolment(QString code);
    // The rest never fail.
    QCoro::Task<> cancelFirst(std::optional<QString> message = std::nullopt);
    QCoro::Task<> signOut();
    QCoro::Task<> discardSaved();
    QCoro::Task<> refreshUser();
    // The console is going away: the session's work ends (the watch stream stops,
    // calls in flight finish, the channel closes) and its saved session stays for the
    // next start. Completes once every session this controller ended has closed too.
    // Nobody is notified. Never fails.
    QCoro::Task<> shutDown();

    // The roles in the console's own application "quorvel": those of its apps
    // entry, then its grants; each once, at its first position.
    static QStringList rolesIn(const v1::WhoAmIResponse &whoAmI);

signals:
    void changed();

private:
    std::shared_ptr<api::AccessApi> newApi();
    // Closes `api` and lets it finish by itself; shutDown waits for it.
    void closeWithoutWaiting(std::shared_ptr<api::AccessApi> api);
    void expired(const api::AccessApi *api);
    QCoro::Task<> open(std::shared_ptr<api::AccessApi> api, v1::WhoAmIResponse whoAmI);
    // Saves the session on `api` and opens it, unless `stands` says meanwhile that the
    // sign-in asking for it has ended.
    QCoro::Task<> openFull(
        std::shared_ptr<api::AccessApi> api, std::function<bool()> stands = [] { return true; });
    QCoro::Task<> close();
    // Leaves the open session's workspace to the caller, with no user or permissions left.
    std::shared_ptr<Workspace> takeWorkspace();
    std::shared_ptr<FirstSignIn> requireFirst() const;
    QCoro::Task<> afterFirstStep(std::shared_ptr<FirstSignIn> first, bool unrestricted);

    KeychainSessionStore &m_store;
    ApiFactory m_apiFactory;
    const Clock &m_clock;
    Timers &m_timers;

    std::shared_ptr<Workspace> m_workspace;
    std::optional<v1::Person> m_user;
    Permissions m_permissions;
    std::shared_ptr<FirstSignIn> m_first;
    QString m_username;
    bool m_restoring = false;
    std::optional<QString> m_message;
    std::optional<QString> m_offline;
    // The sessions still closing.
    std::shared_ptr<api::CallTracker> m_closing;
};

} // namespace quorvel::state
