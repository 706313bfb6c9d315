#include "model/AppRegistry.h"

#include "model/Rules.h"

namespace quorvel::devserver {

namespace {

v1::AppRole makeRole(const char *id, const char *name, const char *help, bool privileged)
{
    v1::AppRole role;
    role.set_id(id);
    role.set_display_name(name);
    role.set_help(help);
    role.set_privileged(privileged);
    return role;
}

} // namespace

AppRegistry::AppRegistry()
{
    v1::App console;
    console.set_id(rules::consoleApp);
    console.set_display_name("Quorvel");
    console.set_description("The identity console: people, their sign-in, roles and the audit trail.");
    console.set_integration(v1::APP_INTEGRATION_ENFORCED);
    console.set_relying_party_registered(true);
    *console.add_roles() = makeRole(rules::adminRole, "Identity admin",
                                    "Creates and changes people, their sign-in and their roles, and approves "
                                    "other admins' privileged changes.",
                                    true);
    *console.add_roles() =
        makeRole(rules::auditorRole, "Identity auditor",
                 "Reads people, roles, approvals and the audit trail, and exports the audit "
                 "trail. Changes nothing.",
                 false);
    add(std::move(console));
}

void AppRegistry::add(v1::App app)
{
    apps_.push_back(std::move(app));
}

const v1::App *AppRegistry::app(std::string_view appId) const
{
    for (const auto &a : apps_)
        if (a.id() == appId)
            return &a;
    return nullptr;
}

const v1::AppRole *AppRegistry::role(std::string_view appId, std::string_view roleId) const
{
    if (const auto *a = app(appId))
        for (const auto &r : a->roles())
            if (r.id() == roleId)
                return &r;
    return nullptr;
}

bool AppRegistry::isPrivileged(std::string_view appId, std::string_view roleId) const
{
    const auto *r = role(appId, roleId);
    return r && r->privileged();
}

} // namespace quorvel::devserver
