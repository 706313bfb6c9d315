#pragma once

#include "ui/common/ScreenContext.h"
#include "ui/people/BulkRules.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

class QScrollArea;
class QTimer;

namespace quorvel {
class VeltrinButton;
class VeltrinLabel;
class VeltrinProgress;
class VeltrinSection;
namespace state {
class ChangeBatch;
class PeopleStore;
} // namespace state
} // namespace quorvel

namespace quorvel::ui {

// Beside the people list when more than one person is chosen: how many, who, and the
// changes that apply to them all, each left out for whom the pane of one person would not
// offer it. A change asks once, with one reason, then goes to each person through a
// ChangeBatch; its results are shown over the window, as they must not be lost.
class BulkPane : public QWidget {
    Q_OBJECT

public:
    explicit BulkPane(ScreenContext context, QWidget *parent = nullptr);

    // The people chosen, in the list's order, as its rows read them.
    std::vector<BulkTarget> targets() const;

private:
    state::PeopleStore &people() const;
    // The choice, the list and whether a batch runs, as one value: the store notifies far
    // more often than these change.
    QByteArray shownState() const;
    QByteArray chosenState() const;
    // Built again only when what it offers may differ; a batch starting or a change being
    // asked for only turns its buttons off (building it for 1,000 people takes milliseconds).
    void refresh();
    void render();
    void showBusy();
    QCoro::Task<> start(BulkKind kind);

    ScreenContext m_context;
    QScrollArea *m_scroll;
    QTimer *m_renderTimer;
    QByteArray m_shownState;
    bool m_asking = false; // a change is being asked for, in a sheet over the pane
    // The actions as built last: their section, its rows without the note of a batch under
    // way, that note while shown, and each button with its change.
    QPointer<VeltrinSection> m_actions;
    std::vector<QWidget *> m_actionRows;
    QPointer<QWidget> m_runningNote;
    std::vector<std::pair<QPointer<VeltrinButton>, BulkKind>> m_buttons;
};

// The batch under way, above the list: what it does, how far it is, and Cancel, which
// sends nothing more (what was sent stays done). It follows the store's batch, so a
// screen made while one runs shows it too.
class BatchProgressRow : public QWidget {
    Q_OBJECT

public:
    explicit BatchProgressRow(ScreenContext context, QWidget *parent = nullptr);

private:
    void follow();
    void render();

    ScreenContext m_context;
    std::weak_ptr<state::ChangeBatch> m_batch;
    QMetaObject::Connection m_itemChanged;
    QMetaObject::Connection m_ended;
    VeltrinLabel *m_text;
    VeltrinProgress *m_bar;
    VeltrinButton *m_cancel;
    QTimer *m_renderTimer;
};

} // namespace quorvel::ui
