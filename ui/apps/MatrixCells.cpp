/*
 * Turns applications, roles and access-matrix rows into the text the table shows and the matrix
 * export writes. Names fall back to ids, so a missing display name never leaves a blank where
 * there is an id. rolesIn works from the map roleNamesOf makes, which saves walking the
 * application's roles again for every row.
 */
#include "ui/apps/MatrixCells.h"

#include "util/Labels.h"

#include <QStringList>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

QString appName(const v1::App &app)
{
    return app.display_name().empty() ? text(app.id()) : text(app.display_name());
}

QString roleName(const v1::AppRole &role)
{
    return role.display_name().empty() ? text(role.id()) : text(role.display_name());
}

QString roleName(const v1::App *app, const std::string &roleId)
{
    if (app) {
        for (const auto &role : app->roles())
            if (role.id() == roleId)
                return roleName(role);
    }
    return text(roleId);
}

QString scopedName(const QString &name)
{
    return name + QStringLiteral(" (for one operator)");
}

std::shared_ptr<const RoleNames> roleNamesOf(const v1::App &app)
{
    auto names = std::make_shared<RoleNames>();
    for (const auto &role : app.roles())
        names->insert(role.id(), roleName(role));
    return names;
}

VeltrinCell rolesIn(const v1::AccessMatrixRow &row, const std::string &appId, const RoleNames &names)
{
    for (const auto &entry : row.apps()) {
        // The first entry for the application settles the answer.
        if (entry.app_id() != appId)
            continue;
        QStringList shown;
        // Filled in step with the names, so the third id in the description belongs to the third
        // name shown.
        QStringList ids;
        for (const auto &role : entry.roles()) {
            shown << names.value(role, text(role));
            ids << text(role);
        }
        for (const auto &role : entry.scoped_roles()) {
            shown << scopedName(names.value(role, text(role)));
            ids << scopedName(text(role));
        }
        VeltrinCell cell(shown.join(QStringLiteral(", ")));
        cell.description = ids.join(QStringLiteral(", "));
        return cell;
    }
    return {};
}

} // namespace quorvel::ui
