#pragma once

#include "ui/common/ScreenContext.h"

#include <QPointer>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>
#include <veltrin/identity/v1/identity.pb.h>

namespace quorvel {
class VeltrinBanner;
class VeltrinButton;
class VeltrinNavBar;
class VeltrinSelect;
class VeltrinTable;
class VeltrinTextController;
namespace state {
class AuditStore;
struct ExportReceipt;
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

    // The receipt alert's title and text for an export.
    static std::pair<QString, QString> receipt(const state::ExportReceipt &receipt);

private:
    state::AuditStore &store() const;
    void render();
    void renderDetail();
    // Takes the filter bar into the store; false (with the date error shown) when a day is invalid.
    bool fill();
    void apply();
    QCoro::Task<> exportAs(veltrin::identity::v1::ExportFormat format);

    ScreenContext m_context;
    ScreenTasks *m_tasks;
    VeltrinTextController *m_person;
    VeltrinTextController *m_action;
    VeltrinTextController *m_from;
    VeltrinTextController *m_to;
    QString m_appFilter;
    std::optional<qint64> m_selectedSeq;
    std::optional<QString> m_dateError;
    bool m_exporting = false;

    VeltrinNavBar *m_bar;
    VeltrinButton *m_refresh;
    VeltrinButton *m_exportCsv;
    VeltrinButton *m_exportJsonl;
    VeltrinSelect *m_app;
    VeltrinBanner *m_dateBanner;
    VeltrinBanner *m_errorBanner;
    VeltrinTable *m_table;
    VeltrinButton *m_more;
    QWidget *m_detailHolder;
    QPointer<QWidget> m_detail;
    // The entry the detail pane was built for, to build it again only when that changes.
    std::optional<std::string> m_detailShows;
};

} // namespace quorvel::ui
