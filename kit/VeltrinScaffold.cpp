/*
 * A screen's frame is laid out and painted here: a bar of fixed height over a body that takes the
 * remaining space. Both widgets are driven by whole sets of props, so each setProps call compares
 * the widgets it is given with those shown, keeps the ones that stay and deletes the ones dropped.
 * Colours are read from the theme's palette at paint time.
 */
#include "kit/VeltrinScaffold.h"

#include "kit/VeltrinLabel.h"
#include "kit/VeltrinTheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel {

void replaceVeltrinChild(QPointer<QWidget> &current, QWidget *next, QBoxLayout *layout, int index,
                         int stretch)
{
    // Must come before the delete, or passing the widget already shown would destroy it and then
    // insert it again.
    if (current == next)
        return;
    // The QPointer is null if the widget has been destroyed elsewhere, so it isn't deleted twice.
    // A null `next` just empties the place.
    if (current)
        delete current.data();
    current = next;
    if (next)
        layout->insertWidget(index, next, stretch);
}

VeltrinNavBar::VeltrinNavBar(Props props, QWidget *parent) : QWidget(parent)
{
    // The class constant, 46, which hides QWidget::height() inside this class.
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    VeltrinTheme::follow(this);

    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the row clear of the hairline that paintEvent draws there.
    row->setContentsMargins(16, 0, 12, 1);
    row->setSpacing(8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    // This stretch and the one after the subtitle centre the titles vertically, also when the
    // subtitle is hidden and takes no space.
    titles->addStretch(1);
    m_title = new VeltrinLabel(
        {.text = {}, .style = {.role = VeltrinTextRole::body, .weight = QFont::DemiBold, .size = 14}}, this);
    m_title->setObjectName(QStringLiteral("navbar-title"));
    m_subtitle = new VeltrinLabel({.text = {}, .style = {.role = VeltrinTextRole::caption}}, this);
    m_subtitle->setObjectName(QStringLiteral("navbar-subtitle"));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    titles->addStretch(1);
    row->addLayout(titles, 1);
    m_actions = new QWidget(this);
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    row->addWidget(m_actions, 0, Qt::AlignVCenter);
    setProps(std::move(props));
}

void VeltrinNavBar::setProps(Props props)
{
    m_title->setText(props.title);
    m_subtitle->setText(props.subtitle);
    m_subtitle->setVisible(!props.subtitle.isEmpty());

    std::vector<QPointer<QWidget>> next(props.actions.begin(), props.actions.end());
    if (next == m_shownActions)
        return;
    auto *layout = m_actions->layout();
    // Actions that stay are taken out too, because adding them again in sequence is what gives the
    // new order. Going from A, B to B, C deletes A, then adds B and C.
    for (auto &old : m_shownActions) {
        if (!old)
            continue;
        layout->removeWidget(old);
        if (std::find(next.begin(), next.end(), old) == next.end())
            delete old.data();
    }
    for (auto &action : next) {
        if (action)
            layout->addWidget(action);
    }
    m_shownActions = std::move(next);
}

void VeltrinNavBar::paintEvent(QPaintEvent *)
{
    const auto &pal = VeltrinTheme::palette();
    QPainter p(this);
    p.fillRect(rect(), pal.bar);
    p.fillRect(QRect(0, height - 1, width(), 1), pal.separator);
}

VeltrinScaffold::VeltrinScaffold(Props props, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    VeltrinTheme::follow(this, [this] {
        // Qt's own text below takes the body style in the current text colour.
        setFont(VeltrinText::body().font);
        QPalette qp = palette();
        qp.setColor(QPalette::WindowText, VeltrinTheme::palette().text);
        qp.setColor(QPalette::Text, VeltrinTheme::palette().text);
        setPalette(qp);
    });
    setProps(std::move(props));
}

void VeltrinScaffold::setProps(Props props)
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    // The helper needs a QPointer<QWidget>, which m_navBar isn't, so a local one stands in and
    // m_navBar is set afterwards.
    QPointer<QWidget> bar = m_navBar.data();
    replaceVeltrinChild(bar, props.navBar, column, 0);
    m_navBar = props.navBar;
    // The bar is settled first because the body's index depends on it: 1 below a bar, 0 without
    // one. Stretch 1 gives the body the height that is left.
    replaceVeltrinChild(m_body, props.bodyContent, column, m_navBar ? 1 : 0, 1);
    m_background = props.backgroundColor;
    update();
}

void VeltrinScaffold::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_background.value_or(VeltrinTheme::palette().background));
}

} // namespace quorvel
