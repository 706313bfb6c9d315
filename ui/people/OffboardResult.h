#pragma once

#include "kit/VeltrinKept.h"
#include "kit/VeltrinOverlay.h"
#include "ui/people/SheetHost.h"

#include <QWidget>

#include <vector>

#include <qcoro/qcorotask.h>
#include <veltrin/identity/v1/identity.pb.h>

namespace quorvel {
class VeltrinCheckbox;
}

namespace quorvel::ui {

// "Done here: 1 session ended, 0 grants ended, 2 requests cancelled."
QString offboardSummary(const veltrin::identity::v1::OffboardPersonResponse &response);

// What offboarding did, and the steps left to do by hand as a checklist. The ticks are
// an aid for the moment: never sent, gone when the sheet closes, so the checklist can be
// copied as text, and closing it with steps not ticked asks first.
class OffboardResult : public SheetHost {
    Q_OBJECT

public:
    OffboardResult(const veltrin::identity::v1::OffboardPersonResponse &response, VeltrinOverlayHandle sheet);

    const std::vector<bool> &ticks() const { return m_done; }
    void setTick(size_t step, bool done);
    // The summary and the steps, each with its tick, one a line.
    QString checklistText() const;

private:
    QCoro::Task<> closeAsking();

    std::vector<bool> m_done;
    std::vector<VeltrinCheckbox *> m_boxes;
    QString m_title;
    QString m_summary;
    QStringList m_steps;
    VeltrinOverlayHandle m_sheet;
};

// Only "Close" closes it. Shown over the window, as the person is offboarded already.
QCoro::Task<> showOffboardResult(VeltrinKeptSpot spot,
                                 veltrin::identity::v1::OffboardPersonResponse response);

} // namespace quorvel::ui
