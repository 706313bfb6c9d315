#pragma once

#include <QWidget>

#include <veltrin/identity/v1/identity.pb.h>

namespace quorvel::ui {

// Who can approve a pending request ("who-approves-" + id), or a warning that nobody can
// yet ("no-approver-" + id); with `showExcluded`, also who cannot and why ("excluded-" + id).
// Shows nothing for a request that is no longer pending.
class ApproverInfo : public QWidget {
    Q_OBJECT

public:
    ApproverInfo(const veltrin::identity::v1::ApprovalRequest &request, bool showExcluded,
                 QWidget *parent = nullptr);
};

} // namespace quorvel::ui
