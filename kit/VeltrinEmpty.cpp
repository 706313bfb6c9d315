/*
 * Stacks spinner, gap and message in a column between two equal stretches, then passes the first
 * props through the setter that later updates use, so the children must exist before it runs.
 */
#include "kit/VeltrinEmpty.h"

#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSpinner.h"

#include <QVBoxLayout>

namespace quorvel {

VeltrinEmpty::VeltrinEmpty(Props props, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    m_spinner = new VeltrinSpinner({.radius = 10, .color = VeltrinColor::textSecondary}, this);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_gap = new QWidget(this);
    m_gap->setFixedHeight(8);
    column->addWidget(m_gap);
    m_message = new VeltrinLabel(
        {.text = {}, .style = {.role = VeltrinTextRole::secondary}, .wrap = true, .align = Qt::AlignHCenter},
        this);
    m_message->setObjectName(QStringLiteral("empty-message"));
    column->addWidget(m_message);
    column->addStretch(1);
    setProps(std::move(props));
}

void VeltrinEmpty::setProps(Props props)
{
    m_props = std::move(props);
    m_spinner->setVisible(m_props.loading);
    // The gap hides with the spinner, so a message alone is centred without 8 stray pixels above
    // it.
    m_gap->setVisible(m_props.loading);
    m_message->setText(m_props.message);
}

} // namespace quorvel
