#pragma once

#include "ui/apps/AccessReview.h"
#include "ui/apps/ReviewFlags.h"
#include "ui/apps/ReviewReport.h"
#include "ui/common/ScreenContext.h"

#include <QSet>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quorvel {
class VeltrinBanner;
class VeltrinButton;
class VeltrinLabel;
class VeltrinSelect;
class VeltrinTable;
class VeltrinTextController;
} // namespace quorvel

namespace quorvel::ui {

class ExpiryController;

// A review of who holds one app's roles or one role: each holding decided (Keep, Revoke,
// Set expiry, with a reason; several at once through the table's selection), nothing sent
// until "Apply decisions…", and the record saved with "Save review…". While rows are
// undecided or not applied, leaving the section or signing out asks first.
class ReviewPage : public QWidget {
    Q_OBJECT

public:
    ReviewPage(ScreenContext context, HoldersScope scope, std::shared_ptr<state::HolderRecords> records,
               QWidget *parent = nullptr);
    ~ReviewPage() override;

    const HoldersScope &scope() const { return m_review->scope(); }
    AccessReview &review() const { return *m_review; }
    QString title() const;

    // Whether the review may go: at once when nothing would be lost, else the answer to
    // "Discard this review?".
    QCoro::Task<bool> mayDiscard();

    // The rows in view under the current filter, and the filter.
    enum class Show { every, flagged, undecided, unapplied, failed, flag };
    void setShow(Show show, std::optional<ReviewFlag> flag = std::nullopt);

    // Draws the rows again (after a decision, or with the filter changed).
    void renderTable();
    // The apps store notified: until something is decided, the review shows its newer rows.
    void storeChanged();

signals:
    // "Back to Apps": the page stays open behind the section.
    void hidden();
    // Closed, after asking when something would be lost.
    void closed();
    // View ▸ Access Review asked for it.
    void showRequested();

private:
    void render();
    void readRecords();
    void decideSelected(Decision decision);
    QCoro::Task<> close();
    QCoro::Task<> applyDecisions();
    QCoro::Task<> saveReport();
    ReviewFlags flagsOf(const ReviewRow &row) const;

    ScreenContext m_context;
    std::shared_ptr<state::HolderRecords> m_records;
    AccessReview *m_review;
    std::shared_ptr<const v1::App> m_app; // the app as the registry had it when the review opened
    QSet<QString> m_selected;
    Show m_show = Show::every;
    std::optional<ReviewFlag> m_flag;
    QString m_formatValue = QStringLiteral("csv");
    bool m_saving = false;
    bool m_asking = false;

    VeltrinLabel *m_title;
    VeltrinLabel *m_status;
    VeltrinSelect *m_showSelect;
    VeltrinSelect *m_format;
    VeltrinTable *m_table;
    VeltrinLabel *m_selection;
    VeltrinTextController *m_reason;
    ExpiryController *m_expiry;
    VeltrinBanner *m_error;
    VeltrinButton *m_keep;
    VeltrinButton *m_revoke;
    VeltrinButton *m_setExpiry;
    VeltrinButton *m_undecide;
    VeltrinButton *m_apply;
    VeltrinButton *m_cancel;
    VeltrinButton *m_save;
    VeltrinButton *m_back;
    VeltrinButton *m_close;
    QTimer *m_redraw;
};

} // namespace quorvel::ui
