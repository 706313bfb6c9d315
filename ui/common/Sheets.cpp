/*
 * Builds and shows three sheets: a question for a written reason, the notice that a change waits
 * for a second person, and a one-time password. Each has a coroutine that opens the sheet and
 * awaits it. The reason sheet yields its text through a typed handle, and each edit of the text
 * renews its confirm button. The other two yield nothing, so they use the plain overlay handle and
 * open through a VeltrinKeptSpot.
 */
#include "ui/common/Sheets.h"

#include "kit/VeltrinButton.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinTextField.h"
#include "ui/common/ApproverInfo.h"
#include "ui/common/Layout.h"
#include "ui/common/Notes.h"
#include "ui/common/SecretBox.h"
#include "util/Labels.h"

namespace quorvel::ui {

namespace {

// Runs while the base class of ReasonSheet is still being built, so it takes all it needs as
// arguments and touches no member. The confirm button gets only its name and place here; its label
// and handler come from refresh().
VeltrinSheetProps reasonSheetProps(const ReasonQuestion &question, const SheetHandle<QString> &sheet,
                                   VeltrinTextController *text, VeltrinButton *confirm)
{
    const ReasonOptions &options = question.options;
    auto *body = new QWidget;
    auto *column = columnLayout(body, 10);
    if (options.extra)
        column->addWidget(new VeltrinBanner(*options.extra));
    auto *field = new VeltrinTextField(
        {.controller = text, .maxLines = 3, .minLines = 2, .enabled = true, .autofocus = true});
    field->setObjectName(QStringLiteral("reason-field"));
    // The caller's own help text wins. Without one, a required reason gets the standard sentence
    // and an optional one gets no help at all.
    const QString help = !options.help.isEmpty() ? options.help
                         : options.required      ? QStringLiteral("Required. It is kept in the audit.")
                                                 : QString();
    column->addWidget(
        new VeltrinFormRow({.label = options.label, .field = field, .help = help, .labelWidth = 70}));

    // The handler keeps its own copy of the handle, since `sheet` refers to a constructor argument
    // that is moved from and gone before the button can be pressed.
    auto *cancel = new VeltrinButton({.label = QStringLiteral("Cancel"),
                                      .onPressed = [sheet] { sheet.dismiss(); },
                                      .kind = VeltrinButtonKind::secondary});
    cancel->setObjectName(QStringLiteral("reason-cancel"));
    confirm->setObjectName(QStringLiteral("reason-confirm"));
    return {.title = question.title,
            .subtitle = question.message,
            .content = body,
            .actions = {cancel, confirm},
            .width = 480};
}

} // namespace

// The controller and the button are made here so that the props of the base class and the members
// share the same two objects. `question` is copied, not moved: the order in which arguments are
// evaluated is open, and a move could empty the draft before it is read.
ReasonSheet::ReasonSheet(ReasonQuestion question, SheetHandle<QString> sheet)
    : ReasonSheet(question, std::move(sheet), new VeltrinTextController(question.draft), new VeltrinButton)
{
}

// The base class is initialised before the members, so reasonSheetProps() reads `question` and
// `sheet` before they are moved away.
ReasonSheet::ReasonSheet(ReasonQuestion question, SheetHandle<QString> sheet, VeltrinTextController *text,
                         VeltrinButton *confirm)
    : VeltrinSheet(reasonSheetProps(question, sheet, text, confirm)), m_question(std::move(question)),
      m_text(text), m_confirm(confirm), m_sheet(std::move(sheet))
{
    // The sheet becomes the parent of the controller, which is thus deleted with it.
    text->setParent(this);
    connect(text, &VeltrinTextController::changed, this, &ReasonSheet::refresh);
    // The first call gives the button its label and sets its state for the draft, without waiting
    // for an edit.
    refresh();
}

QString ReasonSheet::reason() const
{
    return m_text ? m_text->text().trimmed() : QString();
}

void ReasonSheet::refresh()
{
    // Blanks do not count as a reason, because reason() trims: a required reason of two spaces
    // gives an empty string, so `ready` is false and the button gets an empty handler. An optional
    // reason is ready from the start.
    const bool ready = !m_question.options.required || !reason().isEmpty();
    // The handler reads the reason when it is pressed, so it closes with the text as it is then.
    m_confirm->setProps({.label = m_question.action,
                         .onPressed = ready ? std::function<void()>([this] { m_sheet.close(reason()); })
                                            : std::function<void()>(),
                         .kind = m_question.options.destructive ? VeltrinButtonKind::destructive
                                                                : VeltrinButtonKind::primary});
}

// Yields nothing when the sheet is dismissed, but an empty string when an optional reason is
// confirmed blank, so a caller must test the optional and not the text.
QCoro::Task<std::optional<QString>> askReason(QWidget *context, ReasonQuestion question)
{
    auto shown = showSheet<QString>(context, [question](SheetHandle<QString> sheet) -> QWidget * {
        return new ReasonSheet(question, std::move(sheet));
    });
    co_return co_await std::move(shown);
}

VeltrinSheet *requestResultSheet(const veltrin::identity::v1::ApprovalRequest &request,
                                 VeltrinOverlayHandle sheet)
{
    auto *body = new QWidget;
    auto *column = columnLayout(body, 12);
    auto *explain = new VeltrinLabel(
        {.text = QStringLiteral("This change gives more access, so nothing has changed yet. A different "
                                "identity-admin has to approve the request. It expires unanswered after 72 "
                                "hours."),
         .style = {.role = VeltrinTextRole::body},
         .wrap = true,
         .align = Qt::AlignLeft | Qt::AlignTop});
    explain->setObjectName(QStringLiteral("request-explain"));
    explain->setAccessibleName(explain->text());
    column->addWidget(explain);
    column->addWidget(new ApproverInfo(request, true));
    // The handle is captured by value because the press comes after this function has returned.
    auto *done = new VeltrinButton({.label = QStringLiteral("OK"),
                                    .onPressed = [sheet] { sheet.close(); },
                                    .kind = VeltrinButtonKind::primary});
    done->setObjectName(QStringLiteral("request-done"));
    return new VeltrinSheet({.title = QStringLiteral("Needs a second person"),
                             .subtitle = requestSummary(request),
                             .content = body,
                             .actions = {done},
                             .width = 500});
}

// The parameters are taken by value: the coroutine keeps them across its wait, when references to
// the caller's objects could have ended.
QCoro::Task<> showRequestResult(VeltrinKeptSpot spot, veltrin::identity::v1::ApprovalRequest request)
{
    auto shown = spot.sheet(
        VeltrinKept::record,
        [request](VeltrinOverlayHandle sheet) -> QWidget * {
            return requestResultSheet(request, std::move(sheet));
        },
        true);
    co_await std::move(shown);
}

VeltrinSheet *secretSheet(const QString &title, const QString &secret, VeltrinOverlayHandle sheet)
{
    auto *body = new QWidget;
    auto *column = columnLayout(body, 10);
    // SecretBox clears a copied password from the clipboard when it is destroyed, so the box must
    // not outlive the sheet.
    column->addWidget(
        new SecretBox(QStringLiteral("One-time password"), secret, QStringLiteral("secret-value")));
    column->addWidget(
        new ShownOnce(QStringLiteral("Shown once. Give it to the person yourself (in person or by "
                                     "phone). They must set their own password when they sign in.")));
    auto *done = new VeltrinButton({.label = QStringLiteral("Done"),
                                    .onPressed = [sheet] { sheet.close(); },
                                    .kind = VeltrinButtonKind::primary});
    done->setObjectName(QStringLiteral("secret-done"));
    return new VeltrinSheet({.title = title,
                             .subtitle = QStringLiteral("All their sessions were ended."),
                             .content = body,
                             .actions = {done},
                             .width = 500});
}

QCoro::Task<> showSecretSheet(VeltrinKeptSpot spot, QString title, QString secret)
{
    auto shown = spot.sheet(
        VeltrinKept::secret,
        [title, secret](VeltrinOverlayHandle sheet) -> QWidget * {
            return secretSheet(title, secret, std::move(sheet));
        },
        false);
    co_await std::move(shown);
}

} // namespace quorvel::ui
