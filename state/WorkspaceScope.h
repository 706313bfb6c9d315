#pragma once

#include <QObject>

#include <memory>
#include <tuple>

namespace quorvel::api {
class AccessApi;
}

namespace quorvel::state {

class AppsStore;
class ApprovalsStore;
class AuditStore;
class MeStore;
class PeopleStore;
class SessionController;
class SystemStore;
class Workspace;

// Hands the six stores to the screens: those of the signed-in workspace, or,
// while there is none, placeholders of its own on the signed-out API, which
// fail every call with "Sign in first.". Screens look a store up by type when
// they render and again after changed(), which follows every switch between
// the workspace's stores and the placeholders.
class WorkspaceScope final : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceScope(SessionController &controller, QObject *parent = nullptr);
    ~WorkspaceScope() override;

    // T is one of the six store types.
    template <typename T> T &store();

signals:
    void changed();

private:
    template <typename T> T &placeholder();
    void controllerChanged();

    SessionController &m_controller;
    Workspace *m_shown = nullptr;
    std::shared_ptr<api::AccessApi> m_signedOut;
    std::tuple<std::shared_ptr<PeopleStore>, std::shared_ptr<AppsStore>, std::shared_ptr<ApprovalsStore>,
               std::shared_ptr<AuditStore>, std::shared_ptr<MeStore>, std::shared_ptr<SystemStore>>
        m_placeholders;
};

extern template PeopleStore &WorkspaceScope::store<PeopleStore>();
extern template AppsStore &WorkspaceScope::store<AppsStore>();
extern template ApprovalsStore &WorkspaceScope::store<ApprovalsStore>();
extern template AuditStore &WorkspaceScope::store<AuditStore>();
extern template MeStore &WorkspaceScope::store<MeStore>();
extern template SystemStore &WorkspaceScope::store<SystemStore>();

} // namespace quorvel::state
