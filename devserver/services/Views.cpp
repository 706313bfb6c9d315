/*
 * Turns stored grants and sessions into the messages a caller receives. Grants are folded into one
 * entry per application with two role lists, and a session is copied and given two flags worked
 * out for this caller and owner.
 */
#include "services/Views.h"

#include <algorithm>

namespace quorvel::devserver {

std::vector<v1::AppRoles> appRolesOf(Directory &directory, const PersonRecord &person)
{
    return appRolesOf(directory.registry(), directory.activeGrantsOf(person));
}

std::vector<v1::AppRoles> appRolesOf(const AppRegistry &registry, const std::vector<v1::Grant *> &grants)
{
    std::vector<v1::AppRoles> out;
    // Appends an entry when the application is new. The reference holds only until the next
    // append, which may move the vector.
    auto entryFor = [&](const std::string &appId) -> v1::AppRoles & {
        for (auto &entry : out)
            if (entry.app_id() == appId)
                return entry;
        out.emplace_back().set_app_id(appId);
        return out.back();
    };
    auto addOnce = [](google::protobuf::RepeatedPtrField<std::string> *list, const std::string &role) {
        if (std::find(list->begin(), list->end(), role) == list->end())
            *list->Add() = role;
    };
    for (const v1::Grant *grant : grants) {
        const v1::AppRole *role = registry.role(grant->app_id(), grant->role());
        auto &entry = entryFor(grant->app_id());
        // A role the registry has no record of goes to the plain list.
        addOnce(role && role->operator_scoped() ? entry.mutable_scoped_roles() : entry.mutable_roles(),
                grant->role());
    }
    return out;
}

v1::Session sessionView(const SessionRecord &session, const PersonRecord &owner, const Caller *caller)
{
    v1::Session view = session.session;
    // Compared by address, so a copy of the session record would not count as current.
    view.set_current(caller && caller->session == &session);
    view.set_restricted(owner.needsFirstSteps());
    return view;
}

} // namespace quorvel::devserver
