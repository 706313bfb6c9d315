/*
 * Shows one of two faces in a card of fixed width: an offer with release notes, Later and Update
 * now, or a message with OK. offering() picks the face within render(), while wanted() tells the
 * owner whether the card should be seen at all; render() leaves the card's own visibility alone.
 * Both read the updater afresh, and the buttons call back into it, so the card has to be rendered
 * again after each change.
 */
#include "update/screens/UpdateCard.h"

#include "update/Updater.h"
#include "update/screens/UpdateButton.h"
#include "update/screens/UpdateRows.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel::update {

namespace {

// Asks for a release as well as the need, because render() dereferences the release whenever this
// is true.
bool offering(const Updater &updater)
{
    return updater.decision().need == UpdateNeed::optional && !updater.dismissed() &&
           updater.decision().release.has_value();
}

} // namespace

// A mandatory update rules the card out before anything else is looked at. Info counts in any
// phase, but an error by itself counts only when idle, so an old error does not bring up the card
// while work is running.
bool UpdateCard::wanted(const Updater &updater)
{
    if (updater.decision().need == UpdateNeed::mandatory)
        return false;
    return (updater.decision().need == UpdateNeed::optional && !updater.dismissed()) || updater.info() ||
           (updater.error() && updater.phase() == UpdatePhase::idle);
}

// The notes are measured at 380 - 32 = 348 pixels, the card's width less its left and right
// margins of 16. Width, margins and this figure have to change together.
UpdateCard::UpdateCard(Updater &updater, QWidget *parent)
    : QFrame(parent), m_updater(updater), m_palette(UpdatePalette::current()),
      m_title(new UpdateText("update-title")), m_notes(new UpdateNotes(110, 380 - 32)),
      m_location(new UpdateText("update-location")), m_info(new UpdateText("update-info")),
      m_error(new UpdateText("update-error")), m_progress(new UpdateText(nullptr)),
      m_offerButtons(new QWidget), m_later(new UpdateButton(QStringLiteral("Later"), "update-later", false)),
      m_now(new UpdateButton(QStringLiteral("Update now"), "update-now", true)),
      m_ok(new UpdateButton(QStringLiteral("OK"), "update-ok", false))
{
    setObjectName(QStringLiteral("update-card"));
    setAccessibleName(QStringLiteral("Software update"));
    setFixedWidth(380);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    // The leading 0x33 is the alpha, 51 of 255, so the shadow is black at 20 percent.
    shadow->setColor(QColor::fromRgba(0x33000000));
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(16);
    setGraphicsEffect(shadow);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    for (QWidget *row : {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_notes),
                         static_cast<QWidget *>(m_location), static_cast<QWidget *>(m_info),
                         static_cast<QWidget *>(m_error)})
        column->addWidget(row);
    auto *buttons = new QHBoxLayout(m_offerButtons);
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->addStretch();
    buttons->addWidget(m_later);
    buttons->addWidget(m_now);
    buttons->addWidget(m_ok);
    column->addWidget(m_offerButtons);
    column->addWidget(m_progress);
    // Puts the progress text at the right edge, where the buttons it replaces stood.
    m_progress->setAlignment(Qt::AlignRight);
    render();
}

void UpdateCard::render()
{
    m_palette = UpdatePalette::current();
    const bool offer = offering(m_updater);
    const bool idle = m_updater.phase() == UpdatePhase::idle;
    // Without an offer there is nothing to install here, so the location is not checked.
    const auto problem = offer ? m_updater.locationProblem() : std::nullopt;
    const auto &release = m_updater.decision().release;

    m_title->present(
        offer ? QStringLiteral("%1 %2 is available").arg(m_updater.identity().name, release->version)
              : QString(),
        m_palette.text, 14, 600);
    m_notes->present(offer ? release->notes : QString(), m_palette);
    m_location->present(problem.value_or(QString()), m_palette.danger, 13, 400, true);
    // An offer takes precedence over info, whereas an error is shown on either face.
    m_info->present(!offer ? m_updater.info().value_or(QString()) : QString(), m_palette.text);
    m_error->present(m_updater.error().value_or(QString()), m_palette.danger, 13, 400, true);

    Updater *updater = &m_updater;
    m_later->setVisible(idle && offer);
    m_later->setAction([updater] { updater->later(); });
    m_now->setVisible(idle && offer);
    // With a location problem the button stays visible but disabled, next to the row that gives
    // the reason.
    m_now->setAction(problem ? std::function<void()>() : [updater] { updater->installNow(); });
    m_ok->setVisible(idle && !offer);
    // Clearing both removes what this face shows, and wanted() then has no message left to report.
    m_ok->setAction([updater] { updater->clearInfoAndError(); });
    for (UpdateButton *button : {m_later, m_now, m_ok})
        button->setColours(m_palette);
    m_offerButtons->setVisible(idle);
    m_progress->present(idle ? QString() : m_updater.progressText(), m_palette.textSecondary);
    // Takes the title's text, so it must come after the title has been presented.
    setAccessibleDescription(offer ? m_title->text() : QString());
    // Rows that appear or vanish change the height the card needs.
    adjustSize();
    update();
}

void UpdateCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_palette.border, 1));
    painter.setBrush(m_palette.surface);
    // The half pixel inset centres the one pixel border on the pixel grid, which keeps its
    // straight edges sharp.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace quorvel::update
