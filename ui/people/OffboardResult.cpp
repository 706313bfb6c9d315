/*
 * Shows what an offboarding response reports and turns its remaining steps into a checklist to
 * tick. m_done, m_boxes and m_steps run in parallel: one index names a step's tick, its checkbox
 * and its text. Ticks change through setTick, whether the click landed on the box or on its row,
 * which keeps the stored state and the display together. closeAsking() reads the ticks to decide
 * whether to ask first, and checklistText() writes them out for the clipboard. showOffboardResult
 * opens the sheet and completes once it has closed.
 */
#include "ui/people/OffboardResult.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinCheckbox.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSheet.h"
#include "ui/common/Layout.h"
#include "ui/common/SheetHandle.h"
#include "util/Labels.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

namespace {

// Adds a plain "s" for every count but 1, so 0 gives "0 grants ended" and 1 gives "1 grant ended".
// The noun passed in must form its plural that way.
QString counted(int count, const QString &noun, const QString &done)
{
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s")) +
           QLatin1Char(' ') + done;
}

// The operator is put in brackets only when there is one: id "mk" with operator "north" reads
// "Store: mk (north). Instruction", and without it "Store: mk. Instruction". The same text serves
// as the row's label, the box's accessible name and the copied line.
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
        row->addWidget(box, 0, Qt::AlignTop);
        row->addWidget(new VeltrinLabel({.text = text, .wrap = true, .align = Qt::AlignLeft | Qt::AlignTop}),
                       1);
    }

protected:
    // Acts on release, and only with the pointer still inside the row, so a press can be called
    // off by dragging away before letting go.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_flip();
    }

private:
    std::function<void()> m_flip;
};

} // namespace

// Sessions arrive as a number; grants and requests arrive as lists, of which only the length is
// used.
QString offboardSummary(const v1::OffboardPersonResponse &response)
{
    return QStringLiteral("Done here: ") +
           counted(response.sessions_ended(), QStringLiteral("session"), "ended") + QStringLiteral(", ") +
           counted(response.grants_ended_size(), QStringLiteral("grant"), "ended") + QStringLiteral(", ") +
           counted(response.requests_cancelled_size(), QStringLiteral("request"), "cancelled") +
           QLatin1Char('.');
}

// m_done gets its full size before any row is built, because setTick and the row callbacks index
// into it.
OffboardResult::OffboardResult(const v1::OffboardPersonResponse &response, VeltrinOverlayHandle sheet)
    : m_done(size_t(response.remaining_steps_size()), false), m_summary(offboardSummary(response)),
      m_sheet(sheet)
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
        // Rows are added in the order of the response with none skipped; otherwise the index would
        // no longer name the same step in all three lists.
        for (int i = 0; i < steps; ++i) {
            const auto step = size_t(i);
            const QString text = stepText(response.remaining_steps(i));
            m_steps << text;
            auto *box = new VeltrinCheckbox;
            box->setAccessibleName(text);
            m_boxes.push_back(box);
            // The callback captures the index, not the tick, and reads m_done at the moment of the
            // click, so each click flips the current state.
            auto *row = new StepRow(box, text, [this, step] { setTick(step, !m_done[step]); });
            row->setObjectName(QStringLiteral("offboard-step-") + QString::number(i));
            column->addWidget(row);
        }
        // The boxes were created without props. This pass gives each its value and the callback
        // through which a click on the box itself reaches m_done.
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

    std::vector<QWidget *> actions;
    if (steps > 0) {
        auto *copy = new VeltrinButton(
            {.label = QStringLiteral("Copy checklist"),
             .icon = VeltrinGlyph::copy,
             .onPressed = [this] { QGuiApplication::clipboard()->setText(checklistText()); },
             .kind = VeltrinButtonKind::secondary});
        copy->setObjectName(QStringLiteral("offboard-copy"));
        actions.push_back(copy);
    }
    auto *close = new VeltrinButton({.label = QStringLiteral("Close"),
                                     .onPressed = [this] { closeAsking(); },
                                     .kind = VeltrinButtonKind::primary});
    close->setObjectName(QStringLiteral("offboard-done"));
    actions.push_back(close);
    const auto &person = response.person();
    // A person without a display name is called by user name, so the title still says who was
    // offboarded.
    const QString name =
        QString::fromStdString(person.display_name().empty() ? person.username() : person.display_name());
    // Kept in a member because it is also the first line of the copied checklist.
    m_title = name + QStringLiteral(" is offboarded");
    show(new VeltrinSheet({.title = m_title,
                           .subtitle = QString::fromStdString(person.username()),
                           .content = body,
                           .actions = actions,
                           .width = 560}));
}

// With two steps and the first ticked, the lines are the title, the summary, "Still to do by hand
// (2)", then one starting "[x] " and one starting "[ ] ". The number counts all steps, ticked or
// not. Without steps only the title and summary remain. The last line ends with a newline too.
QString OffboardResult::checklistText() const
{
    QStringList lines{m_title, m_summary};
    if (!m_steps.isEmpty())
        lines << QStringLiteral("Still to do by hand (") + QString::number(m_steps.size()) + QLatin1Char(')');
    for (qsizetype i = 0; i < m_steps.size(); ++i)
        lines << (m_done[size_t(i)] ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + m_steps[i];
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Closes at once when no step is open, which includes a response without steps, as counting an
// empty list gives 0. Otherwise a second sheet asks, and its answer decides.
QCoro::Task<> OffboardResult::closeAsking()
{
    const auto open = std::ranges::count(m_done, false);
    if (open == 0) {
        m_sheet.close();
        co_return;
    }
    // The ticks are kept nowhere else: closing loses what is left to do.
    QPointer<OffboardResult> self(this);
    auto asking = showSheet<bool>(this, [open](SheetHandle<bool> sheet) -> QWidget * {
        auto *keep = new VeltrinButton({.label = QStringLiteral("Keep open"),
                                        .onPressed = [sheet] { sheet.dismiss(); },
                                        .kind = VeltrinButtonKind::secondary});
        keep->setObjectName(QStringLiteral("offboard-keep"));
        auto *leave = new VeltrinButton({.label = QStringLiteral("Close anyway"),
                                         .onPressed = [sheet] { sheet.close(true); },
                                         .kind = VeltrinButtonKind::destructive});
        leave->setObjectName(QStringLiteral("offboard-close-anyway"));
        auto *text = new VeltrinLabel(
            {.text =
                 (open == 1 ? QStringLiteral("1 step is not ticked.")
                            : QString::number(open) + QStringLiteral(" steps are not ticked.")) +
                 QStringLiteral(" The checklist is not kept anywhere: copy it first if it is still needed."),
             .wrap = true,
             .align = Qt::AlignLeft | Qt::AlignTop});
        text->setObjectName(QStringLiteral("offboard-unticked"));
        text->setAccessibleName(text->text());
        return new VeltrinSheet({.title = QStringLiteral("Close the checklist?"),
                                 .content = text,
                                 .actions = {keep, leave},
                                 .width = 480});
    });
    // Only "Close anyway" supplies a value; "Keep open" dismisses and leaves this empty, so having
    // a value at all is the consent. This widget may be gone by the time the answer comes, so self
    // is tested before the member m_sheet is used.
    const std::optional<bool> closeAnyway = co_await std::move(asking);
    if (self && closeAnyway)
        m_sheet.close();
}

// Sets the state first, then the box. The callback given to the box leads back here with the same
// index, so later clicks on it are recorded as well. The step must be below the number of
// remaining steps, as it indexes both vectors directly.
void OffboardResult::setTick(size_t step, bool done)
{
    m_done[step] = done;
    m_boxes[step]->setProps({.value = done, .onChanged = [this, step](bool value) { setTick(step, value); }});
}

QCoro::Task<> showOffboardResult(VeltrinKeptSpot spot, v1::OffboardPersonResponse response)
{
    // The factory holds its own copy of the response, from which the sheet takes all its texts.
    auto shown = spot.sheet(
        VeltrinKept::record,
        [response](VeltrinOverlayHandle sheet) -> QWidget * {
            return new OffboardResult(response, std::move(sheet));
        },
        false);
    co_await std::move(shown);
}

} // namespace quorvel::ui
