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
class VeltrinBadge;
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
    // Built again only for other people: for the same ones what it offers, whom each change
    // leaves out and their states change in place (building it for 1,000 people takes
    // milliseconds, and a batch ending would draw it twice). A batch starting or a change
    // being asked for only turns its buttons off.
    void refresh();
    void render();
    void showOffers(const std::vector<BulkTarget> &targets);
    void showBusy();
    void showRows();
    QCoro::Task<> start(BulkKind kind);

    // A change the pane may offer: its button, and the line saying whom it leaves out while
    // it leaves someone out (made when needed; the section deletes a row it no longer holds).
    struct Offer {
        BulkKind kind;
        QPointer<VeltrinButton> button;
        QPointer<QWidget> skips;
        bool skipping = false;
    };
    // One of the people named, whose badge follows their state.
    struct Named {
        QString username;
        QPointer<VeltrinBadge> badge;
    };

    ScreenContext m_context;
    QScrollArea *m_scroll;
    QTimer *m_renderTimer;
    QByteArray m_shownState;
    QByteArray m_builtFor; // the people it was built for, as chosenState() reads them
    bool m_asking = false; // a change is being asked for, in a sheet over the pane
    // The actions as built last: their section, its row of buttons, the rows shown under it
    // and the note of a batch under way while shown.
    QPointer<VeltrinSection> m_actions;
    QPointer<QWidget> m_buttonRow;
    std::vector<QWidget *> m_actionRows;
    QPointer<QWidget> m_runningNote;
    std::vector<Offer> m_offers;
    std::vector<Named> m_named;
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
