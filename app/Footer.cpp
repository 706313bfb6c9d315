/*
 * Paints the foot of the sidebar from two sources that change apart: the workspace's watcher
 * drives the dot and its wording, the session controller drives the name and the roles. The
 * constructor builds the labels first, then connects each source to its own render method and
 * calls both once, so neither half waits for a first signal. Both sources are held by reference
 * and not owned.
 */
#include "app/Footer.h"

#include "kit/VeltrinLabel.h"
#include "kit/VeltrinTheme.h"
#include "state/SessionController.h"
#include "state/WatchController.h"
#include "state/Workspace.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel::app {

// The colour is picked at paint time from the current palette, so a repaint is enough to show a
// new state or a new theme.
class StatusDot : public QWidget {
public:
    StatusDot()
    {
        setFixedSize(8, 8);
        VeltrinTheme::follow(this);
    }
    void setLive(bool live)
    {
        m_live = live;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const auto &pal = VeltrinTheme::palette();
        p.setBrush(m_live ? pal.success : pal.warning);
        p.drawEllipse(rect());
    }

private:
    bool m_live = false;
};

Footer::Footer(state::Workspace &workspace, state::SessionController &controller, QWidget *parent)
    : QWidget(parent), m_watcher(workspace.status()), m_controller(controller)
{
    VeltrinTheme::follow(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_dot = new StatusDot;
    statusRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_status = new VeltrinLabel({.style = {.role = VeltrinTextRole::caption}});
    m_status->setObjectName(QStringLiteral("watch-status"));
    statusRow->addWidget(m_status, 1);
    column->addLayout(statusRow);
    column->addSpacing(6);
    m_name = new VeltrinLabel({.style = {.role = VeltrinTextRole::body, .weight = QFont::DemiBold}});
    m_name->setObjectName(QStringLiteral("footer-name"));
    column->addWidget(m_name);
    m_roles = new VeltrinLabel({.style = {.role = VeltrinTextRole::caption}});
    m_roles->setObjectName(QStringLiteral("footer-roles"));
    column->addWidget(m_roles);

    connect(&m_watcher, &state::WatchController::changed, this, &Footer::renderStatus);
    connect(&controller, &state::SessionController::changed, this, &Footer::renderPerson);
    renderStatus();
    renderPerson();
}

QString Footer::statusText(const state::WatchController &watcher)
{
    switch (watcher.status()) {
    case state::WatchStatus::stopped:
        // A stopped watcher that has a stop message asks for refreshing by hand; one without a
        // message reads as offline.
        return watcher.stopMessage() ? QStringLiteral("Refresh by hand") : QStringLiteral("Offline");
    case state::WatchStatus::connecting:
        return QStringLiteral("Connecting");
    case state::WatchStatus::live:
        return QStringLiteral("Live");
    case state::WatchStatus::reconnecting:
        return QStringLiteral("Reconnecting");
    }
    // Reached only by a value outside the cases above, which then shows as no text.
    return {};
}

void Footer::renderStatus()
{
    m_dot->setLive(m_watcher.status() == state::WatchStatus::live);
    m_status->setText(statusText(m_watcher));
}

void Footer::renderPerson()
{
    // Stays empty when nobody is signed in, which clears the previous person's name. An empty
    // display name falls back to the username.
    QString name;
    if (const auto &user = m_controller.user()) {
        name = QString::fromStdString(user->display_name());
        if (name.isEmpty())
            name = QString::fromStdString(user->username());
    }
    m_name->setText(name);
    const QStringList roles = m_controller.permissions().roles();
    m_roles->setText(roles.isEmpty() ? QStringLiteral("self-service") : roles.join(QStringLiteral(", ")));
}

void Footer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A one-pixel rule along the top edge; the layout's margin of 10 keeps the labels clear of it.
    p.fillRect(QRect(0, 0, width(), 1), VeltrinTheme::palette().separator);
}

} // namespace quorvel::app
