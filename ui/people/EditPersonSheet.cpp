/*
 * Lets the user change a person's full name and note, and hands the result to the awaiting caller.
 * showEditSheet gives showSheet a factory that builds the widget around a typed handle, and that
 * handle also ends the wait: Save closes it with a PersonEdit, Cancel dismisses it without one.
 * The two controllers hold the texts while the sheet is open, and save() reads them from there.
 */
#include "ui/people/EditPersonSheet.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinTextField.h"
#include "ui/common/Layout.h"
#include "ui/people/PeopleRules.h"

namespace quorvel::ui {

// A draft replaces both texts together, even where its note is empty. With "Night shift" in the
// record and "" in the draft, the note opens empty, as the user left it.
EditPersonSheet::EditPersonSheet(const veltrin::identity::v1::Person &person, SheetHandle<PersonEdit> sheet,
                                 std::optional<PersonEdit> draft)
    : m_sheet(std::move(sheet)),
      m_name(new VeltrinTextController(
          draft ? draft->displayName : QString::fromStdString(person.display_name()), this)),
      m_note(new VeltrinTextController(draft ? draft->note : QString::fromStdString(person.note()), this))
{
    auto *body = new QWidget;
    auto *column = columnLayout(body, 10);
    auto *name = new VeltrinTextField(
        {.controller = m_name, .onSubmitted = [this](const QString &) { save(); }, .autofocus = true});
    name->setObjectName(QStringLiteral("edit-name"));
    auto *note = new VeltrinTextField({.controller = m_note, .maxLines = 3, .minLines = 2});
    note->setObjectName(QStringLiteral("edit-note"));
    column->addWidget(
        new VeltrinFormRow({.label = QStringLiteral("Full name"), .field = name, .labelWidth = 90}));
    column->addWidget(new VeltrinFormRow({.label = QStringLiteral("Note"), .field = note, .labelWidth = 90}));
    m_error = new VeltrinBanner({.tone = VeltrinTone::danger});
    m_error->setObjectName(QStringLiteral("edit-error"));
    m_error->setVisible(false);
    column->addWidget(m_error);

    auto *cancel = new VeltrinButton({.label = QStringLiteral("Cancel"),
                                      .onPressed = [sheet = m_sheet] { sheet.dismiss(); },
                                      .kind = VeltrinButtonKind::secondary});
    cancel->setObjectName(QStringLiteral("edit-cancel"));
    auto *saveButton = new VeltrinButton({.label = QStringLiteral("Save"),
                                          .onPressed = [this] { save(); },
                                          .kind = VeltrinButtonKind::primary});
    saveButton->setObjectName(QStringLiteral("edit-save"));
    show(new VeltrinSheet({.title = QStringLiteral("Edit ") + QString::fromStdString(person.username()),
                           .content = body,
                           .actions = {cancel, saveButton},
                           .width = 480}));
}

void EditPersonSheet::save()
{
    // Trimmed before the check, so outer spaces neither count against the rule nor reach the
    // caller: " Ann Lee " is tested and returned as "Ann Lee".
    const QString name = m_name->text().trimmed();
    if (!fitsFullName(name)) {
        m_error->setProps({.text = fullNameError, .tone = VeltrinTone::danger});
        m_error->setVisible(true);
        return;
    }
    m_sheet.close({.displayName = name, .note = m_note->text().trimmed()});
}

QCoro::Task<std::optional<PersonEdit>> showEditSheet(QWidget *context, veltrin::identity::v1::Person person,
                                                     std::optional<PersonEdit> draft)
{
    // Person and draft are taken by value and copied into the factory, so the caller's own objects
    // may go away while this coroutine waits.
    auto shown = showSheet<PersonEdit>(context, [person, draft](SheetHandle<PersonEdit> sheet) -> QWidget * {
        return new EditPersonSheet(person, std::move(sheet), draft);
    });
    co_return co_await std::move(shown);
}

} // namespace quorvel::ui
