#pragma once

#include "kit/VeltrinTable.h"

#include <QHash>
#include <QString>

#include <memory>
#include <string>

#include <veltrin/identity/v1/identity.pb.h>

namespace quorvel::ui {

// What the access matrix shows of an application and its roles, on screen and in its file.

QString appName(const veltrin::identity::v1::App &app);
QString roleName(const veltrin::identity::v1::AppRole &role);
// The name `app` gives the role `roleId`; the id itself when the app (if any) lists no such role.
QString roleName(const veltrin::identity::v1::App *app, const std::string &roleId);
// A role held for one operator only says so beside its name.
QString scopedName(const QString &name);

// Role ids to the names an application gives them; an id it does not list reads as itself.
using RoleNames = QHash<std::string, QString>;
std::shared_ptr<const RoleNames> roleNamesOf(const veltrin::identity::v1::App &app);

// The row's roles in one application, plain ones first, by name with their ids as the
// description; empty when it holds none there.
VeltrinCell rolesIn(const veltrin::identity::v1::AccessMatrixRow &row, const std::string &appId,
                    const RoleNames &names);

} // namespace quorvel::ui
