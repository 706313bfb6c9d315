#pragma once

#include "kit/VeltrinOverlay.h"
#include "kit/VeltrinSheet.h"

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quorvel::ui {

// A sheet's own way out, typed by what it yields: close(T) hands `T` to the code that
// opened it, dismiss() hands it nothing, as Cancel, Escape and the barrier do. The
// result stays beside the sheet and is never carried by the kit, so it needs no packing.
template <typename T> class SheetHandle {
public:
    // A handle of no sheet (a sheet drawn on its own, as the gallery does): closing does nothing.
    SheetHandle() = default;
    SheetHandle(VeltrinOverlayHandle sheet, std::shared_ptr<std::optional<T>> result)
        : m_sheet(std::move(sheet)), m_result(std::move(result))
    {
    }

    // Closes the sheet with `result`; nothing once it is closing already (say, dismissed).
    void close(T result) const
    {
        const VeltrinOverlay *layer = m_sheet.layer();
        if (!layer || layer->isClosing() || !m_result)
            return;
        *m_result = std::move(result);
        // Any value tells the opener that the sheet closed with a result; it is in m_result.
        m_sheet.close(QVariant());
    }
    // Cancel does nothing while the sheet is held open for its running change.
    void dismiss() const
    {
        if (const VeltrinOverlay *layer = m_sheet.layer(); !layer || !layer->isHeld())
            m_sheet.close();
    }

    const VeltrinOverlayHandle &overlay() const { return m_sheet; }
    VeltrinOverlay *layer() const { return m_sheet.layer(); }

private:
    VeltrinOverlayHandle m_sheet;
    std::shared_ptr<std::optional<T>> m_result;
};

template <typename T> using TypedSheetBuilder = std::function<QWidget *(SheetHandle<T> sheet)>;

// Shows the builder's panel as showVeltrinSheet does and yields what the sheet closed
// with; none when it was dismissed or closed with its screen.
template <typename T>
QCoro::Task<std::optional<T>> showSheet(QWidget *context, TypedSheetBuilder<T> builder,
                                        bool dismissible = true)
{
    auto result = std::make_shared<std::optional<T>>();
    auto shown = showVeltrinSheet(
        context,
        [builder = std::move(builder), result](VeltrinOverlayHandle sheet) -> QWidget * {
            return builder(SheetHandle<T>(std::move(sheet), result));
        },
        dismissible);
    const std::optional<QVariant> closed = co_await std::move(shown);
    if (!closed)
        co_return std::nullopt;
    co_return std::move(*result);
}

} // namespace quorvel::ui
