/*
 * Builds all rows and buttons once and from then on only refills them: render() reads the
 * updater's decision, phase, error and location problem, and sets each row's text and each
 * button's action from them. The widgets keep no update state of their own, so render() has to run
 * again after each change in the updater. Clicks travel the other way, through the buttons'
 * actions into the updater. takeFocus() depends on the visibility and enabled state that render()
 * leaves behind, so it belongs after it.
 */
#include "update/screens/UpdateBlocking.h"

#include "update/Updater.h"
#include "update/screens/UpdateButton.h"
#include "update/screens/UpdateRows.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel::update {

// The child widgets start without a parent; adding them to the layouts below gives them one, and
// with it an owner that deletes them.
UpdateBlocking::UpdateBlocking(Updater &updater, QWidget *parent)
    : QWidget(parent), m_updater(updater), m_palette(UpdatePalette::current()),
      m_title(new UpdateText(nullptr)), m_subtitle(new UpdateText(nullptr)),
      m_reason(new UpdateText("update-reason")), m_releaseName(new UpdateText(nullptr)),
      m_notes(new UpdateNotes(140, 460)), m_lookingFor(new UpdateText(nullptr)),
      m_location(new UpdateText("update-location")), m_error(new UpdateText("update-error")),
      m_progress(new UpdateText(nullptr)), m_buttons(new QWidget),
      m_now(new UpdateButton(QStringLiteral("Update now"), "update-now", true)),
      m_retry(new UpdateButton(QStringLiteral("Try again"), "update-retry", false)),
      m_quit(new UpdateButton(QStringLiteral("Quit"), "update-quit", false))
{
    setObjectName(QStringLiteral("update-required"));
    setAccessibleName(QStringLiteral("Update required"));
    setLayoutDirection(Qt::LeftToRight);
    auto *outer = new QHBoxLayout(this);
    auto *holder = new QWidget;
    holder->setFixedWidth(460);
    // Equal stretches on both sides keep the 460 pixel column in the middle, and the vertical
    // alignment leaves it at its own height instead of filling the window.
    outer->addStretch();
    outer->addWidget(holder, 0, Qt::AlignVCenter);
    outer->addStretch();
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    for (QWidget *row : {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_subtitle),
                         static_cast<QWidget *>(m_reason), static_cast<QWidget *>(m_releaseName),
                         static_cast<QWidget *>(m_notes), static_cast<QWidget *>(m_lookingFor),
                         static_cast<QWidget *>(m_location), static_cast<QWidget *>(m_error)})
        column->addWidget(row);
    auto *buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->addWidget(m_now);
    buttons->addWidget(m_retry);
    buttons->addWidget(m_quit);
    buttons->addStretch();
    column->addWidget(m_buttons);
    column->addWidget(m_progress);
    render();
}

void UpdateBlocking::render()
{
    // Read again on each render, so a switch between light and dark reaches the screen with the
    // next one.
    m_palette = UpdatePalette::current();
    const auto &decision = m_updater.decision();
    const auto &release = decision.release;
    const bool idle = m_updater.phase() == UpdatePhase::idle;
    const auto problem = m_updater.locationProblem();
    const QString name = m_updater.identity().name;

    m_title->present(QStringLiteral("Update required"), m_palette.text, 22, 600);
    m_subtitle->present(
        QStringLiteral("%1 %2 can no longer be used.").arg(name, m_updater.identity().label()),
        m_palette.text, 14);
    m_reason->present(decision.reason, m_palette.textSecondary, 14, 400, true);
    // The release name is a heading for the notes and appears only with them. A true value also
    // implies that release is set, which the dereferences below rely on.
    const bool notes = release && !release->notes.isEmpty();
    m_releaseName->present(notes ? name + u' ' + release->version : QString(), m_palette.text, 13, 600);
    m_notes->present(notes ? release->notes : QString(), m_palette);
    QString looking;
    // Needed only while no release is known and nothing is running; an error turns the text from
    // searching to not available.
    if (!release && idle)
        looking = m_updater.error()
                      ? QStringLiteral("The new version is not available from the update store yet.")
                      : QStringLiteral("Looking for the new version…");
    m_lookingFor->present(looking, m_palette.textSecondary);
    m_location->present(problem.value_or(QString()), m_palette.danger, 13, 400, true);
    m_error->present(m_updater.error().value_or(QString()), m_palette.danger, 13, 400, true);

    Updater *updater = &m_updater;
    // An empty function disables the button. The type is spelled out in both branches because the
    // conditional operator needs a common one.
    m_now->setAction(release && !problem ? std::function<void()>([updater] { updater->installNow(); })
                                         : std::function<void()>());
    m_retry->setVisible(!release);
    m_retry->setAction([updater] { updater->checkNow(); });
    m_quit->setAction([updater] { updater->quit(); });
    for (UpdateButton *button : {m_now, m_retry, m_quit})
        button->setColours(m_palette);
    // While work is under way the whole button row gives way to the progress text.
    m_buttons->setVisible(idle);
    m_progress->present(idle ? QString() : m_updater.progressText(), m_palette.textSecondary);
    setAccessibleDescription(decision.reason);
    update();
}

// With an installable release this picks Update now; with no release that button is disabled, so
// Try again gets the focus; with a location problem only Quit is left. While the row is hidden no
// button qualifies and the screen itself takes the focus, which keeps keys away from the console.
// isVisibleTo() gives the right answer even before the window is shown.
void UpdateBlocking::takeFocus()
{
    for (UpdateButton *button : {m_now, m_retry, m_quit})
        if (button->isVisibleTo(this) && button->isEnabled()) {
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
    setFocus(Qt::OtherFocusReason);
}

void UpdateBlocking::paintEvent(QPaintEvent *)
{
    // A plain child widget paints no background of its own, so without this fill the console would
    // show through.
    QPainter painter(this);
    painter.fillRect(rect(), m_palette.backdrop);
}

} // namespace quorvel::update
