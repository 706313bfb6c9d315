/*
 * Builds the repeated pieces of a detail pane from plain values: fact rows, the header, list
 * entries and the tone of a state badge. The widgets are filled in their constructors and keep no
 * copy of their input, so new data means new widgets. Badges and actions come in as ready widgets,
 * and the layouts they are added to give them their parent.
 */
#include "ui/common/Details.h"

#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSelectableText.h"
#include "ui/common/Layout.h"

#include <QHBoxLayout>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

FactRow::FactRow(const QString &label, const QString &value, int labelWidth, QWidget *parent)
    : VeltrinFormRow(
          {.label = label,
           // Only the empty text is replaced: a value of spaces is still shown as given.
           .field = new VeltrinSelectableText({.textValue = value.isEmpty() ? QStringLiteral("-") : value}),
           .labelWidth = labelWidth},
          parent)
{
}

DetailHeader::DetailHeader(const QString &title, const QString &subtitle, std::vector<VeltrinBadge *> badges,
                           QWidget *parent)
    : QWidget(parent)
{
    auto *column = columnLayout(this, 2);
    auto *heading =
        new VeltrinLabel({.text = title, .style = {.role = VeltrinTextRole::title}, .wrap = true}, this);
    heading->setAccessibleName(title);
    column->addWidget(heading);
    auto *under = new VeltrinLabel(
        {.text = subtitle, .style = {.role = VeltrinTextRole::secondary}, .wrap = true}, this);
    under->setAccessibleName(subtitle);
    // The label is made even for an empty subtitle, but a hidden widget takes no room in the
    // layout.
    under->setVisible(!subtitle.isEmpty());
    column->addWidget(under);
    // The extra gap belongs to the badges and is left out with them, so a header without badges
    // has no loose space at its end.
    if (!badges.empty()) {
        column->addSpacing(6);
        column->addWidget(new ActionRow({badges.begin(), badges.end()}));
    }
}

Line::Line(LineProps props, QWidget *parent) : QWidget(parent)
{
    setObjectName(props.id);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);

    // The left part starts without a parent and gets one when the row takes it in below.
    auto *left = new QWidget;
    auto *text = columnLayout(left, 1);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *title = new VeltrinLabel(
        {.text = props.title, .style = {.role = VeltrinTextRole::body, .weight = QFont::DemiBold}});
    title->setAccessibleName(props.title);
    top->addWidget(title);
    if (props.badge)
        top->addWidget(props.badge, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so the badge stays next to the title and does not drift
    // to the right.
    top->addStretch(1);
    text->addLayout(top);
    if (!props.detail.isEmpty()) {
        auto *detail = new VeltrinLabel({.text = props.detail,
                                         .style = {.role = VeltrinTextRole::caption},
                                         .wrap = true,
                                         .align = Qt::AlignLeft | Qt::AlignTop});
        detail->setAccessibleName(props.detail);
        text->addWidget(detail);
    }
    // Only the left part has a stretch factor, so it takes the spare width and pushes the actions
    // to the right edge. Top alignment keeps them level with the title when the detail runs over
    // several lines.
    row->addWidget(left, 1, Qt::AlignTop);
    for (auto *action : props.actions)
        row->addWidget(action, 0, Qt::AlignTop);
}

VeltrinTone personStateTone(v1::PersonState state)
{
    switch (state) {
    case v1::PERSON_STATE_ACTIVE:
        return VeltrinTone::success;
    case v1::PERSON_STATE_DISABLED:
        return VeltrinTone::warning;
    // Any state other than the two above, an unspecified one included, gets the neutral tone.
    default:
        return VeltrinTone::neutral;
    }
}

} // namespace quorvel::ui
