#include "update/screens/UpdateHost.h"

#include "update/Updater.h"
#include "update/screens/UpdateBlocking.h"
#include "update/screens/UpdateCard.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVBoxLayout>

namespace quorvel::update {

namespace {

// While the blocking screen is up, what it covers is out of the accessibility tree: a
// screen reader can reach and press only what a person sees, update, retry and quit.
class HostAccessible : public QAccessibleWidget {
public:
    explicit HostAccessible(UpdateHost *host) : QAccessibleWidget(host) {}

    int childCount() const override { return int(reachable().size()); }
    QAccessibleInterface *child(int index) const override { return reachable().value(index); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(reachable().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

private:
    QList<QAccessibleInterface *> reachable() const
    {
        const QWidget *covered = static_cast<UpdateHost *>(widget())->covered();
        QList<QAccessibleInterface *> children;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i)
            if (QAccessibleInterface *child = QAccessibleWidget::child(i);
                child && child->object() != covered)
                children << child;
        return children;
    }
};

// The card and the blocking screen draw themselves, so they tell screen readers what
// they are: a group of controls in the corner, and a dialog over the whole window.
QAccessibleInterface *updateScreensAccessible(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("quorvel::update::UpdateHost"))
        return new HostAccessible(static_cast<UpdateHost *>(widget));
    if (className == QLatin1String("quorvel::update::UpdateCard"))
        return new QAccessibleWidget(widget, QAccessible::Grouping, widget->accessibleName());
    if (className == QLatin1String("quorvel::update::UpdateBlocking"))
        return new QAccessibleWidget(widget, QAccessible::Dialog, widget->accessibleName());
    return nullptr;
}

void installAccessibleFactory()
{
    // A static's initialiser runs once, so several hosts still install a single factory.
    static const bool installed = [] {
        QAccessible::installFactory(updateScreensAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

UpdateHost::UpdateHost(QWidget *child, QWidget *parent) : UpdateHost(child, Updater::installed(), parent)
{
}

UpdateHost::UpdateHost(QWidget *child, Updater *updater, QWidget *parent)
    : QWidget(parent), m_child(child), m_updater(updater)
{
    setObjectName(QStringLiteral("update-host"));
    setLayoutDirection(Qt::LeftToRight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    if (!updater)
        return;
    installAccessibleFactory();
    connect(updater, &Updater::changed, this, &UpdateHost::render);
    render();
}

void UpdateHost::render()
{
    if (!m_updater)
        return;
    const bool mandatory = m_updater->decision().need == UpdateNeed::mandatory;
    const bool cardWanted = !mandatory && UpdateCard::wanted(*m_updater);
    // Each is made when first shown: most runs show neither, and the start does without them.
    if (mandatory && !m_blocking)
        m_blocking = new UpdateBlocking(*m_updater, this);
    if (cardWanted && !m_card)
        m_card = new UpdateCard(*m_updater, this);
    const bool wasBlocking = m_blocking && m_blocking->isVisibleTo(this);
    // A disabled tree takes no pointer input and no keyboard focus.
    m_child->setEnabled(!mandatory);
    if (mandatory != wasBlocking) {
        QAccessibleEvent covered(m_child, mandatory ? QAccessible::ObjectHide : QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&covered);
    }
    if (m_blocking) {
        m_blocking->render();
        m_blocking->setVisible(mandatory);
    }
    if (m_card) {
        m_card->render();
        m_card->setVisible(cardWanted);
    }
    place();
    if (mandatory) {
        m_blocking->raise();
        if (!wasBlocking || !m_blocking->isAncestorOf(focusWidget()))
            m_blocking->takeFocus();
    } else if (m_card) {
        m_card->raise();
    }
}

QWidget *UpdateHost::covered() const
{
    return m_blocking && m_blocking->isVisibleTo(this) ? m_child : nullptr;
}

void UpdateHost::place()
{
    if (m_blocking)
        m_blocking->setGeometry(rect());
    if (!m_card)
        return;
    m_card->adjustSize();
    const QSize size = m_card->sizeHint().expandedTo(QSize(380, 0));
    m_card->setGeometry(width() - 16 - 380, height() - 16 - size.height(), 380, size.height());
}

void UpdateHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

} // namespace quorvel::update
