#pragma once

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinKept.h"
#include "kit/VeltrinSheet.h"
#include "ui/common/SheetHandle.h"

#include <QPointer>

#include <optional>

#include <veltrin/identity/v1/identity.pb.h>

namespace quorvel {
class VeltrinButton;
class VeltrinTextController;
} // namespace quorvel

namespace quorvel::ui {

// The sheets every area opens: each is shown over the window of `context` and completes
// when it closes.

struct ReasonOptions {
    bool destructive = false;
    std::optional<VeltrinBannerProps> extra{}; // a banner above the field
    QString help{};                            // empty: the default text under the field
    QString label = QStringLiteral("Reason");
    bool required = true;
};

// What a reason sheet asks.
struct ReasonQuestion {
    QString title{};
    QString message{};
    QString action{}; // the confirm button's label
    ReasonOptions options{};
    QString draft{}; // what the field starts with: the reason of an attempt that failed
};

// Asks why a change is made ("reason-field", "reason-cancel", "reason-confirm"). It owns the
// reason's text while it is open.
class ReasonSheet : public VeltrinSheet {
    Q_OBJECT

public:
    ReasonSheet(ReasonQuestion question, SheetHandle<QString> sheet);

    // The text with surrounding white space removed.
    QString reason() const;

private:
    ReasonSheet(ReasonQuestion question, SheetHandle<QString> sheet, VeltrinTextController *text,
                VeltrinButton *confirm);
    void refresh();

    ReasonQuestion m_question;
    QPointer<VeltrinTextController> m_text;
    VeltrinButton *m_confirm;
    SheetHandle<QString> m_sheet;
};

// The trimmed reason once confirmed (empty only when not `required`); none when cancelled
// or dismissed.
QCoro::Task<std::optional<QString>> askReason(QWidget *context, ReasonQuestion question);

// Tells that the server made a change an approval request instead of applying it; over the
// window, as the change was made already.
QCoro::Task<> showRequestResult(VeltrinKeptSpot spot, veltrin::identity::v1::ApprovalRequest request);
VeltrinSheet *requestResultSheet(const veltrin::identity::v1::ApprovalRequest &request,
                                 VeltrinOverlayHandle sheet);

// Shows a one-time password over the window until "Done"; a click outside does not close it.
// The secret lives only in the sheet, which outlives the session that asked for it.
QCoro::Task<> showSecretSheet(VeltrinKeptSpot spot, QString title, QString secret);
VeltrinSheet *secretSheet(const QString &title, const QString &secret, VeltrinOverlayHandle sheet);

} // namespace quorvel::ui
