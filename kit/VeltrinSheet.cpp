/*
 * Lays out a sheet as a column of title, optional subtitle, scrolling content and optional action
 * row, and shows it over a window through an overlay layer. showVeltrinSheet finds the navigator,
 * has veltrinSheetLayer put the builder's panel into a layer, opens it and waits for the value it
 * closes with. The constructor and sizeHint use the same gaps and paddings, so a change to the
 * column has to be made in both.
 */
#include "kit/VeltrinSheet.h"

#include "kit/KitAccessibleBase.h"
#include "kit/KitPainting.h"
#include "kit/VeltrinApp.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinTheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvel {

namespace {

constexpr int padding = 20;
constexpr int headerGap = 14;
constexpr int actionsGap = 16;

int preferredHeight(QWidget *w, int width)
{
    if (!w)
        return 0;
    // Wrapping content grows taller as it gets narrower, so its height is asked for the given
    // width. The largest of the three heights wins: 90 wanted with a minimum of 120 gives 120.
    const int wanted = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    return std::max({wanted, w->minimumSizeHint().height(), w->minimumHeight()});
}

} // namespace

VeltrinSheet::VeltrinSheet(Props props, QWidget *parent) : QWidget(parent), m_props(std::move(props))
{
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleDescription(m_props.subtitle);
    VeltrinTheme::follow(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);

    m_title = new VeltrinLabel({.text = m_props.title, .style = {.role = VeltrinTextRole::headline}}, this);
    m_title->setObjectName(QStringLiteral("sheet-title"));
    layout->addWidget(m_title);
    if (!m_props.subtitle.isEmpty()) {
        layout->addSpacing(2);
        m_subtitle = new VeltrinLabel(
            {.text = m_props.subtitle, .style = {.role = VeltrinTextRole::secondary}, .wrap = true}, this);
        layout->addWidget(m_subtitle);
    }
    layout->addSpacing(headerGap);

    m_scroll = new QScrollArea(this);
    m_scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the fields, which scroll into view
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_scroll->setMinimumHeight(0);
    // setWidget takes ownership of the content. Without any, an empty widget stands in, since
    // `content` is used below without a check.
    auto *content = m_props.content ? m_props.content : new QWidget;
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false); // the scroll area turned it on: the sheet shows through
    layout->addWidget(m_scroll, 1);

    if (!m_props.actions.empty()) {
        layout->addSpacing(actionsGap);
        m_actions = new QWidget(this);
        m_actions->setObjectName(QStringLiteral("sheet-actions"));
        auto *row = new QHBoxLayout(m_actions);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addStretch(1);
        for (auto *action : m_props.actions)
            row->addWidget(action);
        layout->addWidget(m_actions);
    }
    setFixedWidth(m_props.width);
}

QSize VeltrinSheet::sizeHint() const
{
    // QScrollArea bounds its own size hint, so the height is added up from the content instead. At
    // width 480 the inner width is 440; a title of 24 and content of 100, without subtitle and
    // actions, give 20 + 24 + 14 + 100 + 20 = 178.
    const int inner = m_props.width - 2 * padding;
    int h = padding + m_title->sizeHint().height();
    if (m_subtitle)
        h += 2 + m_subtitle->heightForWidth(inner);
    h += headerGap + preferredHeight(m_scroll->widget(), inner);
    if (m_actions)
        h += actionsGap + m_actions->sizeHint().height();
    return {m_props.width, h + padding};
}

void VeltrinSheet::paintEvent(QPaintEvent *)
{
    const auto &pal = VeltrinTheme::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintVeltrinBox(p, rect(), 12, pal.bar, pal.separator);
}

VeltrinOverlay *veltrinSheetLayer(const VeltrinSheetBuilder &builder, bool dismissible)
{
    auto *layer = VeltrinOverlay::centred(dismissible, QStringLiteral("Close"));
    layer->setObjectName(QStringLiteral("veltrin-sheet-layer"));
    // The layer exists before its panel, so the builder gets a handle it can wire to its buttons.
    // An empty builder or a null panel leads to an empty sheet.
    QWidget *panel = builder ? builder(VeltrinOverlayHandle(layer)) : nullptr;
    layer->setPanel(panel ? panel : new VeltrinSheet({}));
    return layer;
}

QCoro::Task<std::optional<QVariant>> showVeltrinSheet(QWidget *context, VeltrinSheetBuilder builder,
                                                      bool dismissible)
{
    // Without a navigator the builder is not run, and the caller gets the same empty result as for
    // a dismissed sheet.
    auto *navigator = VeltrinNavigator::of(context);
    if (!navigator)
        co_return std::nullopt;
    auto *layer = veltrinSheetLayer(builder, dismissible);
    // Named: GCC 12 destroys a temporary awaiter twice when QCoro passes it on by reference.
    auto closed = layer->openOn(navigator, context);
    co_return co_await closed;
}

QAccessibleInterface *VeltrinSheet::createAccessible()
{
    return new KitWidgetAccessible(this, QAccessible::Dialog, [this] { return title(); });
}

} // namespace quorvel
