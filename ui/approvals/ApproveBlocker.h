#pragma once

#include <QString>

#include <optional>

#include <veltrin/identity/v1/identity.pb.h>

namespace quorvel::ui {

// Why `me` cannot approve `request`, by the first rule that applies; none when they may.
// The server checks every rule again.
std::optional<QString> approveBlocker(const veltrin::identity::v1::ApprovalRequest &request,
                                      const QString &me, bool isAdmin);

} // namespace quorvel::ui
