#pragma once

#include "kit/KitAccessible.h"
#include "kit/VeltrinOverlay.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;

namespace quorvel {

class VeltrinLabel;

struct VeltrinSheetProps {
    QString title{};
    QString subtitle{}; // empty: none
    QWidget *content = nullptr;
    std::vector<QWidget *> actions{};
    int width = 480;
};

// The panel of a sheet: heading, a content area that scrolls when the window is too
// short for it, and the actions at the bottom right.
class VeltrinSheet : public QWidget, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    QAccessibleInterface *createAccessible() override;
    using Props = VeltrinSheetProps;

    explicit VeltrinSheet(Props props, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    const QString &title() const { return m_props.title; }
    QScrollArea *contentArea() const { return m_scroll; }
    QWidget *actionRow() const { return m_actions; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Props m_props;
    VeltrinLabel *m_title;
    VeltrinLabel *m_subtitle = nullptr;
    QScrollArea *m_scroll;
    QWidget *m_actions = nullptr;
};

// Builds the sheet's panel; `sheet` closes it, with or without a result.
using VeltrinSheetBuilder = std::function<QWidget *(VeltrinOverlayHandle sheet)>;

// The layer of a sheet with the builder's panel, not yet shown.
VeltrinOverlay *veltrinSheetLayer(const VeltrinSheetBuilder &builder, bool dismissible = true);

// Shows the builder's panel centred over the window and yields the value it was closed
// with (none when dismissed). A dismissible sheet also closes on Escape and on a barrier click.
QCoro::Task<std::optional<QVariant>> showVeltrinSheet(QWidget *context, VeltrinSheetBuilder builder,
                                                      bool dismissible = true);

} // namespace quorvel
