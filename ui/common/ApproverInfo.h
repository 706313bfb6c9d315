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

// "Can approve: mara.lind, tomas.berg", or that nobody can yet, in one line.
QString approversText(const veltrin::identity::v1::ApprovalRequest &request);

// A pending request as a person's page lists it: what it asks, who asked it and when,
// and its ApproverInfo below; the box's layout is a column that callers may add to.
QWidget *pendingRequestBox(const veltrin::identity::v1::ApprovalRequest &request, const QString &objectName,
                           int spacing, bool showExcluded);

} // namespace quorvel::ui
