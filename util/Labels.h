#pragma once

#include <QString>

#include <string>

#include <veltrin/identity/v1/identity.pb.h>

namespace quorvel {

// The words the console shows for protocol values. Values it does not know
// (a newer server's) get a neutral word instead of a number.

QString personStateLabel(veltrin::identity::v1::PersonState state);
QString approvalStateLabel(veltrin::identity::v1::ApprovalState state);
// One line saying what the request would change, by its kind.
QString requestSummary(const veltrin::identity::v1::ApprovalRequest &request);
// The short name of the outside system a linked account lives in.
QString linkedStoreLabel(veltrin::identity::v1::LinkedStore store);

// A protocol string (UTF-8) as the console shows it.
inline QString text(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace quorvel
