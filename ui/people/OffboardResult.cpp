/*
 * Reports what an offboarding ended and lists the steps left to do by hand as a checklist. The
 * constructor builds the whole view from the response, with a tick in m_done and a checkbox in
 * m_boxes under the same index for each step. Clicks on a row and changes of its checkbox both go
 * through setTick(), which keeps the two in line. Ticks are a reading aid: they are not sent
 * anywhere and do not hold back the Close button.
 */
#include "ui/people/OffboardResult.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinCheckbox.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSheet.h"
#include "ui/common/Layout.h"
#include "util/Labels.h"

#include <QHBoxLayout>
#include <QMouseEvent>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

namespace {

// Adds an "s" unless the count is exactly 1: "1 grant ended", but "0 grants ended" and "2 grants
// ended". The noun must therefore form its plural that way.
QString counted(int count, const QString &noun, const QString &done)
{
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s")) +
           QLatin1Char(' ') + done;
}

// Gives "store: id (operator). instruction"; the part in brackets is left out when the step has no
// operator.
QString stepText(const v1::ManualStep &step)
{
    QString text =
        linkedStoreLabel(step.store()) + QStringLiteral(": ") + QString::fromStdString(step.external_id());
    if (!step.operator_id().empty())
        text += QStringLiteral(" (") + QString::fromStdString(step.operator_id()) + QLatin1Char(')');
    return text + QStringLiteral(". ") + QString::fromStdString(step.instruction());
}

// A step of the checklist: a click anywhere on it flips its tick.
class StepRow : public QWidget {
public:
    StepRow(VeltrinCheckbox *box, const QString &text, std::function<void()> flip) : m_flip(std::move(flip))
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(8);
        // The layout makes the row the parent of the box. The box keeps its own width, and the
        // text, with stretch 1, takes the rest and wraps.
        row->addWidget(box, 0, Qt::AlignTop);
        row->addWidget(new VeltrinLabel({.text = text, .wrap = true, .align = Qt::AlignLeft | Qt::AlignTop}),
                       1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that took the press even if the pointer has left it,
        // so the rect test lets the user drag off the row to call the click off.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_flip();
    }

private:
    std::function<void()> m_flip;
};

} // namespace

// Two sessions, one grant and no requests give "Done here: 2 sessions ended, 1 grant ended, 0
// requests cancelled." Sessions arrive as a number, the other two as lists whose sizes are
// counted.
QString offboardSummary(const v1::OffboardPersonResponse &response)
{
    return QStringLiteral("Done here: ") +
           counted(response.sessions_ended(), QStringLiteral("session"), "ended") + QStringLiteral(", ") +
           counted(response.grants_ended_size(), QStringLiteral("grant"), "ended") + QStringLiteral(", ") +
           counted(response.requests_cancelled_size(), QStringLiteral("request"), "cancelled") +
           QLatin1Char('.');
}

// One false per remaining step is set up first, so every index used below is valid in m_done.
OffboardResult::OffboardResult(const v1::OffboardPersonResponse &response, VeltrinOverlayHandle sheet)
    : m_done(size_t(response.remaining_steps_size()), false)
{
    auto *body = new QWidget;
    auto *column = columnLayout(body, 10);
    auto *summary = new VeltrinLabel({.text = offboardSummary(response),
                                      .style = {.role = VeltrinTextRole::body},
                                      .wrap = true,
                                      .align = Qt::AlignLeft | Qt::AlignTop});
    summary->setObjectName(QStringLiteral("offboard-summary"));
    summary->setAccessibleName(summary->text());
    column->addWidget(summary);

    const int steps = response.remaining_steps_size();
    if (steps > 0) {
        auto *title = new VeltrinLabel(
            {.text = QStringLiteral("Still to do by hand (") + QString::number(steps) + QLatin1Char(')'),
             .style = {.role = VeltrinTextRole::headline}});
        title->setObjectName(QStringLiteral("offboard-steps-title"));
        title->setAccessibleName(title->text());
        column->addWidget(title);
        column->addWidget(
            new VeltrinLabel({.text = QStringLiteral("These accounts are in stores this app does not control "
                                                     "yet. Tick each one when it is done."),
                              .style = {.role = VeltrinTextRole::secondary},
                              .wrap = true,
                              .align = Qt::AlignLeft | Qt::AlignTop}));
        for (int i = 0; i < steps; ++i) {
            const auto step = size_t(i);
            const QString text = stepText(response.remaining_steps(i));
            auto *box = new VeltrinCheckbox;
            box->setAccessibleName(text);
            m_boxes.push_back(box);
            // step is captured by value, so each row keeps its own index, while m_done is read at
            // the time of the click and the flip starts from the current state.
            auto *row = new StepRow(box, text, [this, step] { setTick(step, !m_done[step]); });
            row->setObjectName(QStringLiteral("offboard-step-") + QString::number(i));
            column->addWidget(row);
        }
        // The boxes were made without props; this first call gives each its unticked value and its
        // change handler.
        for (size_t i = 0; i < m_boxes.size(); ++i)
            setTick(i, false);
    } else {
        auto *nothing = new VeltrinBanner(
            {.text = QStringLiteral(
                 "Nothing is left to do by hand: no linked accounts were recorded for this person."),
             .tone = VeltrinTone::success});
        nothing->setAccessibleName(nothing->text());
        column->addWidget(nothing);
    }

    // Captures a copy of the handle, because the constructor's parameter is gone by the time the
    // button is pressed.
    auto *close = new VeltrinButton({.label = QStringLiteral("Close"),
                                     .onPressed = [sheet] { sheet.close(); },
                                     .kind = VeltrinButtonKind::primary});
    close->setObjectName(QStringLiteral("offboard-done"));
    const auto &person = response.person();
    // A person without a full name is titled by user name.
    const QString name =
        QString::fromStdString(person.display_name().empty() ? person.username() : person.display_name());
    show(new VeltrinSheet({.title = name + QStringLiteral(" is offboarded"),
                           .subtitle = QString::fromStdString(person.username()),
                           .content = body,
                           .actions = {close},
                           .width = 560}));
}

// step must be a valid index into both m_done and m_boxes. The box is given its value from here,
// so a tick changed elsewhere without this call would not show.
void OffboardResult::setTick(size_t step, bool done)
{
    m_done[step] = done;
    m_boxes[step]->setProps({.value = done, .onChanged = [this, step](bool value) { setTick(step, value); }});
}

// The response is taken and captured by value, so it does not depend on the caller's object while
// the sheet is open.
QCoro::Task<> showOffboardResult(QWidget *context, v1::OffboardPersonResponse response)
{
    auto shown = showVeltrinSheet(
        context,
        [response](VeltrinOverlayHandle sheet) -> QWidget * {
            return new OffboardResult(response, std::move(sheet));
        },
        false);
    co_await std::move(shown);
}

} // namespace quorvel::ui
