#pragma once

#include "api/ApiError.h"
#include "state/ApprovalsStore.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel::state {
class AppsStore;
}

namespace quorvel::ui {

struct PersonContextPanelProps {
    veltrin::identity::v1::ApprovalRequest request{};
    // None while the first read is under way.
    std::optional<state::PersonContext> facts{};
    std::optional<api::ApiError> error{};
    std::function<void()> onOpenAudit{};
};

// What an approver needs about the person a request is for, inside its card
// ("context-panel-" + request id): their state, how they came to be, their access with
// what is privileged and when it ends, a role the request would conflict with, and their
// latest audit entries. A failed read is told here only.
class PersonContextPanel : public QWidget {
    Q_OBJECT

public:
    PersonContextPanel(PersonContextPanelProps props, const state::AppsStore &registry,
                       QWidget *parent = nullptr);

    // The roles the person holds in the requested app that cannot sit with the requested
    // role, by the registry's rules read both ways; empty for other kinds of request.
    static QStringList conflicts(const veltrin::identity::v1::ApprovalRequest &request,
                                 const veltrin::identity::v1::GetPersonResponse &person,
                                 const state::AppsStore &registry);
};

} // namespace quorvel::ui
