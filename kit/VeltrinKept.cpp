/*
 * Shows sheets and dialogs that belong to a navigator instead of a screen, and turns away those
 * that come too late. A VeltrinKeptSpot notes the navigator and the epoch when it is made, and its
 * later calls pass that epoch to show(). If newEpoch() ran in between, a `record` layer is not
 * opened, and those already open are closed.
 */
#include "kit/VeltrinKept.h"

#include "kit/VeltrinApp.h"
#include "kit/VeltrinDialog.h"
#include "kit/VeltrinOverlay.h"

namespace quorvel {

namespace {

QCoro::Task<std::optional<QVariant>> nothing()
{
    co_return std::nullopt;
}

// Drops the result of a layer. The task is taken by value, so it lives in this coroutine until it
// is done.
QCoro::Task<> awaitClosed(QCoro::Task<std::optional<QVariant>> shown)
{
    co_await std::move(shown);
}

} // namespace

VeltrinKeptLayers::VeltrinKeptLayers(VeltrinNavigator *navigator) : QObject(navigator), m_navigator(navigator)
{
    setObjectName(QStringLiteral("veltrin-kept-layers"));
}

// Finds or creates the one instance for a navigator. Being its child, it is deleted with it.
VeltrinKeptLayers *VeltrinKeptLayers::of(VeltrinNavigator *navigator)
{
    if (!navigator)
        return nullptr;
    if (auto *kept = navigator->findChild<VeltrinKeptLayers *>(QString(), Qt::FindDirectChildrenOnly))
        return kept;
    return new VeltrinKeptLayers(navigator);
}

bool VeltrinKeptLayers::holding() const
{
    return std::ranges::any_of(m_open,
                               [](const Open &open) { return open.layer && !open.layer->isClosing(); });
}

void VeltrinKeptLayers::newEpoch()
{
    ++m_epoch;
    // Loops over a copy, because closing a layer can lead to forget(), which removes entries from
    // m_open.
    const auto open = m_open;
    for (const auto &kept : open)
        if (kept.layer && kept.kind == VeltrinKept::record)
            kept.layer->close();
}

// Runs for both `closed` and `destroyed`, so a second call may find nothing to remove. `layer` may
// be half destroyed by then and is just compared, never used.
void VeltrinKeptLayers::forget(const VeltrinOverlay *layer)
{
    m_open.removeIf([layer](const Open &open) { return !open.layer || open.layer == layer; });
    noteHolding();
}

// Signals changes alone: opening a second layer while one is held emits nothing.
void VeltrinKeptLayers::noteHolding()
{
    if (holding() == m_held)
        return;
    m_held = !m_held;
    emit holdingChanged();
}

QCoro::Task<std::optional<QVariant>> VeltrinKeptLayers::show(VeltrinOverlay *layer, VeltrinKept kind,
                                                             quint64 askedIn)
{
    // A record asked for in epoch 3 but shown in epoch 4 is deleted unopened, and the caller gets
    // no value. Other kinds ignore the epoch.
    if (kind == VeltrinKept::record && askedIn != m_epoch) {
        delete layer;
        co_return std::nullopt;
    }
    m_open.append({layer, kind});
    connect(layer, &VeltrinOverlay::closed, this, [this, layer] { forget(layer); });
    connect(layer, &QObject::destroyed, this, [this, layer] { forget(layer); });
    // No context: the layer belongs to no screen, so no screen's going closes it.
    auto closed = layer->openOn(m_navigator);
    noteHolding();
    // Nothing of this object is touched once the layer has closed: the window may be gone.
    co_return co_await closed;
}

// Make the spot before any waiting begins: the epoch kept is the one at this moment.
VeltrinKeptSpot::VeltrinKeptSpot(const QWidget *context) : m_navigator(VeltrinNavigator::of(context))
{
    if (auto *kept = VeltrinKeptLayers::of(m_navigator))
        m_epoch = kept->epoch();
}

QCoro::Task<std::optional<QVariant>> VeltrinKeptSpot::sheet(VeltrinKept kind, VeltrinSheetBuilder builder,
                                                            bool dismissible) const
{
    // Checked before the layer is built, so without a navigator there is no unowned layer left
    // over.
    auto *kept = VeltrinKeptLayers::of(m_navigator);
    if (!kept)
        return nothing();
    return kept->show(veltrinSheetLayer(builder, dismissible), kind, m_epoch);
}

QCoro::Task<> VeltrinKeptSpot::dialog(QString message, QString title) const
{
    auto *kept = VeltrinKeptLayers::of(m_navigator);
    if (!kept)
        return awaitClosed(nothing());
    return awaitClosed(kept->show(veltrinDialogLayer(message, title), VeltrinKept::record, m_epoch));
}

} // namespace quorvel
