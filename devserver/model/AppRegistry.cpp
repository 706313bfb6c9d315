/*
 * Builds the initial list of applications and roles, answers look-ups in it and keeps a hash of
 * its content. The constructor turns the table in registrySpecs() into protocol messages through
 * makeApp(), then canonicalHash() digests the whole list. Questions about roles go through app()
 * and role(), which scan the list and return null for unknown ids. The hash is stored, so a change
 * to the list has to recompute it, as add() does.
 */
#include "model/AppRegistry.h"

#include "auth/Secrets.h"
#include "model/Rules.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quorvel::devserver {

namespace {

// One role as written in the table. Entries are filled by position, so a role that is
// operator-scoped but not privileged must spell out both flags, as in "false, true" for
// activation-agent.
struct RoleSpec {
    const char *id;
    const char *name;
    const char *help;
    bool privileged = false;
    bool operatorScoped = false;
    // Role ids of the same application; incompatible() looks no further, so an id from another
    // application has no effect.
    std::vector<const char *> incompatibleWith = {};
};

// One application as written in the table. In the rows below, the enforced ones have a stage of 1
// or 2 and a registered relying party; the recorded ones have stage 0 and none.
struct AppSpec {
    const char *id;
    const char *name;
    const char *description;
    v1::AppIntegration integration;
    int enforcedFromStage;
    bool relyingParty;
    std::vector<RoleSpec> roles;
};

// Copies the texts of a table row into a message, so the message does not depend on the row
// afterwards.
v1::App makeApp(const AppSpec &spec)
{
    v1::App app;
    app.set_id(spec.id);
    app.set_display_name(spec.name);
    app.set_description(spec.description);
    app.set_integration(spec.integration);
    app.set_enforced_from_stage(spec.enforcedFromStage);
    app.set_relying_party_registered(spec.relyingParty);
    for (const auto &r : spec.roles) {
        auto *role = app.add_roles();
        role->set_id(r.id);
        role->set_display_name(r.name);
        role->set_help(r.help);
        role->set_privileged(r.privileged);
        role->set_operator_scoped(r.operatorScoped);
        for (const char *other : r.incompatibleWith)
            role->add_incompatible_with(other);
    }
    return app;
}

// Order matters: it is the order apps() gives and it goes into the hash, so moving a row or a role
// changes the hash. Three pairs of roles exclude each other, and each pair is listed on both
// sides: activation-supervisor with activation-auditor, invoice-clerk with payment-approver,
// change-implementer with change-approver.
std::vector<AppSpec> registrySpecs()
{
    using enum v1::AppIntegration;
    return {
        {rules::consoleApp,
         "Quorvel",
         "The identity console: people, their sign-in, roles and the audit trail.",
         APP_INTEGRATION_ENFORCED,
         1,
         true,
         {{rules::adminRole, "Identity admin",
           "Creates and changes people, their sign-in and their roles, and approves other admins' "
           "privileged changes.",
           true},
          {rules::auditorRole, "Identity auditor",
           "Reads people, roles, approvals and the audit trail, and exports the audit trail. Changes "
           "nothing."}}},
        {"activation",
         "Activation desk",
         "Where operator staff activate, suspend and move subscriber lines.",
         APP_INTEGRATION_ENFORCED,
         2,
         true,
         {{"activation-viewer", "Viewer",
           "Looks up lines, orders and their history for every operator. Cannot change anything."},
          {"activation-agent", "Agent",
           "Activates, suspends and moves lines for one operator's subscribers. Works only on that "
           "operator's lines.",
           false, true},
          {"activation-supervisor",
           "Supervisor",
           "Everything an agent does for one operator, plus bulk changes and undoing other agents' "
           "orders.",
           true,
           true,
           {"activation-auditor"}},
          {"activation-auditor",
           "Order auditor",
           "Reviews closed orders and flags mistakes for every operator. Checks supervisors' work, so "
           "it is not held together with Supervisor.",
           false,
           false,
           {"activation-supervisor"}}}},
        {"status-board",
         "Status board",
         "The public service status page and its incident notices.",
         APP_INTEGRATION_RECORDED,
         0,
         false,
         {{"board-viewer", "Viewer", "Sees draft notices and the incident timeline before they go public."},
          {"board-editor", "Editor", "Writes and updates draft incident notices. Cannot publish them."},
          {"board-publisher", "Publisher",
           "Publishes notices to the public page and closes incidents. What it publishes reaches every "
           "subscriber at once.",
           true}}},
        {"billing",
         "Billing console",
         "Invoices, credits and payments to operators.",
         APP_INTEGRATION_RECORDED,
         0,
         false,
         {{"billing-viewer", "Viewer", "Reads invoices, credits and payment runs."},
          {"invoice-clerk",
           "Invoice clerk",
           "Prepares invoices and credit notes. Whoever prepares payments must not release them, so it "
           "is not held together with Payment approver.",
           false,
           false,
           {"payment-approver"}},
          {"payment-approver",
           "Payment approver",
           "Releases payment runs and credit notes above the daily limit.",
           true,
           false,
           {"invoice-clerk"}},
          {"credit-officer", "Credit officer", "Sets credit limits and payment terms for one operator.",
           false, true}}},
        {"network-ops",
         "Network operations",
         "Change tickets and maintenance windows of the core network.",
         APP_INTEGRATION_RECORDED,
         0,
         false,
         {{"noc-observer", "Observer", "Sees alarms, tickets and planned maintenance."},
          {"noc-engineer", "Engineer",
           "Works change tickets and opens maintenance windows on one operator's equipment.", false, true},
          {"change-implementer",
           "Change implementer",
           "Carries out approved changes. Does not approve changes, so it is not held together with "
           "Change approver.",
           false,
           false,
           {"change-approver"}},
          {"change-approver",
           "Change approver",
           "Approves changes to the core network, including emergency changes outside maintenance "
           "windows.",
           true,
           false,
           {"change-implementer"}}}},
    };
}

// Writes the list out as JSON and digests that text. A field added to the messages does not affect
// the hash until it is named here too. Arrays keep their order, which makes the order of
// applications, roles and incompatible ids part of the result. dump() throws on text that is not
// valid UTF-8.
std::string canonicalHash(const std::vector<v1::App> &apps)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto &app : apps) {
        nlohmann::json roles = nlohmann::json::array();
        for (const auto &role : app.roles())
            roles.push_back({{"id", role.id()},
                             {"displayName", role.display_name()},
                             {"help", role.help()},
                             {"privileged", role.privileged()},
                             {"operatorScoped", role.operator_scoped()},
                             {"incompatibleWith", std::vector<std::string>(role.incompatible_with().begin(),
                                                                           role.incompatible_with().end())}});
        // The integration goes in by name, so renaming the enum value changes the hash while
        // renumbering it does not.
        list.push_back({{"id", app.id()},
                        {"displayName", app.display_name()},
                        {"description", app.description()},
                        {"integration", v1::AppIntegration_Name(app.integration())},
                        {"enforcedFromStage", app.enforced_from_stage()},
                        {"relyingPartyRegistered", app.relying_party_registered()},
                        {"roles", std::move(roles)}});
    }
    // nlohmann::json keeps object keys sorted, so the text is canonical.
    return sha256Hex(list.dump());
}

} // namespace

AppRegistry::AppRegistry()
{
    for (const auto &spec : registrySpecs())
        apps_.push_back(makeApp(spec));
    hash_ = canonicalHash(apps_);
}

// Does not check for a duplicate id: a second application with the same id enters the list and the
// hash, but app() keeps finding the first. Growing the list may move it in memory, so pointers
// obtained earlier from app() or role() must not be used afterwards.
void AppRegistry::add(v1::App app)
{
    apps_.push_back(std::move(app));
    hash_ = canonicalHash(apps_);
}

const v1::App *AppRegistry::app(std::string_view appId) const
{
    for (const auto &a : apps_)
        if (a.id() == appId)
            return &a;
    return nullptr;
}

// Role ids are looked up within one application, so both ids are needed; the result is null if
// either is unknown.
const v1::AppRole *AppRegistry::role(std::string_view appId, std::string_view roleId) const
{
    if (const auto *a = app(appId))
        for (const auto &r : a->roles())
            if (r.id() == roleId)
                return &r;
    return nullptr;
}

// An unknown role counts as not privileged, so a caller that must tell the two apart has to ask
// role().
bool AppRegistry::isPrivileged(std::string_view appId, std::string_view roleId) const
{
    const auto *r = role(appId, roleId);
    return r && r->privileged();
}

bool AppRegistry::incompatible(std::string_view appId, std::string_view roleA, std::string_view roleB) const
{
    // Looks in one direction and is asked twice, so a listing on one side is enough. For
    // activation-auditor and activation-supervisor the first question already says yes;
    // activation-viewer and activation-agent fail both. An unknown role lists nothing.
    auto names = [&](std::string_view from, std::string_view to) {
        const auto *r = role(appId, from);
        return r && std::find(r->incompatible_with().begin(), r->incompatible_with().end(), to) !=
                        r->incompatible_with().end();
    };
    return names(roleA, roleB) || names(roleB, roleA);
}

} // namespace quorvel::devserver
