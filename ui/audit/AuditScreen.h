#pragma once

#include "ui/common/ScreenContext.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>
#include <veltrin/identity/v1/identity.pb.h>

namespace quorvel {
class VeltrinBanner;
class VeltrinButton;
class VeltrinLabel;
class VeltrinNavBar;
class VeltrinSelect;
class VeltrinTable;
class VeltrinTextController;
namespace state {
class AuditStore;
struct ExportProgress;
} // namespace state
} // namespace quorvel

namespace quorvel::ui {

class ScreenTasks;

// The audit trail, newest first, with filters, one entry in full, and the export of the
// filtered trail to a file with a receipt.
class AuditScreen : public QWidget {
    Q_OBJECT

public:
    explicit AuditScreen(ScreenContext context, QWidget *parent = nullptr);
    // An export still running stops with the screen, and writes nothing.
    ~AuditScreen() override;

private:
    state::AuditStore &store() const;
    void render();
    void renderDetail();
    void renderProgress();
    // Takes the filter bar into the store; false (with the date error shown) when a day is invalid.
    bool fill();
    void apply();
    QCoro::Task<> exportAs(veltrin::identity::v1::ExportFormat format);
    void cancelExport();

    ScreenContext m_context;
    ScreenTasks *m_tasks;
    VeltrinTextController *m_person;
    VeltrinTextController *m_action;
    VeltrinTextController *m_from;
    VeltrinTextController *m_to;
    QString m_appFilter;
    std::optional<qint64> m_selectedSeq;
    std::optional<QString> m_dateError;
    std::shared_ptr<state::ExportProgress> m_export; // while one runs

    VeltrinNavBar *m_bar;
    VeltrinButton *m_refresh;
    VeltrinButton *m_exportCsv;
    VeltrinButton *m_exportJsonl;
    VeltrinSelect *m_app;
    VeltrinBanner *m_dateBanner;
    VeltrinBanner *m_errorBanner;
    QWidget *m_progressRow;
    VeltrinLabel *m_progress;
    VeltrinButton *m_cancelExport;
    VeltrinTable *m_table;
    VeltrinButton *m_more;
    QWidget *m_detailHolder;
    QPointer<QWidget> m_detail;
    // The entry the detail pane was built for, to build it again only when that changes.
    std::optional<std::string> m_detailShows;
};

} // namespace quorvel::ui
