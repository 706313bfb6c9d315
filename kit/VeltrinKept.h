#pragma once

#include "kit/VeltrinSheet.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <optional>

namespace quorvel {

class VeltrinNavigator;
class VeltrinOverlay;

// What a kept layer shows: the record of something already done (a checklist, a request, a
// receipt), or a secret that is shown once and exists nowhere else.
enum class VeltrinKept { record, secret };

// Layers that show what must not be lost when the screens change: each lies over the whole
// window, belongs to no screen, and stays until the person closes it. While one is open the
// window is held: what would change what the window shows (a section, the session) waits.
// The owner of the window begins a new epoch when what it shows starts or ends as a whole
// (a session): the records close, and a record asked for in an earlier epoch is never shown.
// Secrets outlive epochs, since nothing else holds them.
class VeltrinKeptLayers : public QObject {
    Q_OBJECT

public:
    // The navigator's kept layers, made on first use; they live as long as the navigator.
    static VeltrinKeptLayers *of(VeltrinNavigator *navigator);

    bool holding() const;
    quint64 epoch() const { return m_epoch; }
    void newEpoch();

    // Shows `layer` over the whole window and yields what it was closed with. A record asked
    // for in an earlier epoch is dropped unseen and yields none.
    QCoro::Task<std::optional<QVariant>> show(VeltrinOverlay *layer, VeltrinKept kind, quint64 askedIn);

signals:
    void holdingChanged();

private:
    explicit VeltrinKeptLayers(VeltrinNavigator *navigator);
    void forget(const VeltrinOverlay *layer);
    void noteHolding();

    struct Open {
        QPointer<VeltrinOverlay> layer;
        VeltrinKept kind;
    };
    VeltrinNavigator *m_navigator;
    QList<Open> m_open;
    quint64 m_epoch = 0;
    bool m_held = false;
};

// Where a screen shows what a change comes to when that is shown once: taken before the
// change is sent, it still shows the result over the window after the screen has gone, as
// long as the window is there. Made from any widget of the window (none: shows nothing).
class VeltrinKeptSpot {
public:
    // Implicit: a screen passes itself where a spot is asked for.
    VeltrinKeptSpot(const QWidget *context);

    QCoro::Task<std::optional<QVariant>> sheet(VeltrinKept kind, VeltrinSheetBuilder builder,
                                               bool dismissible) const;
    // An alert with the record of what was done.
    QCoro::Task<> dialog(QString message, QString title) const;

private:
    QPointer<VeltrinNavigator> m_navigator;
    quint64 m_epoch = 0;
};

} // namespace quorvel
