/*
 * Collects one account entry: the store it is in, its id there, an operator for one of the stores,
 * and a note. A table gives each store its menu text and the wording of the id row. render() turns
 * the chosen store and the error text into what is visible, and runs again after either is set.
 * save() checks the fields and closes the typed handle with a LinkedAccount message, which
 * showLinkedSheet returns to its caller.
 */
#include "ui/people/LinkedAccountSheet.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinTextField.h"
#include "ui/common/Layout.h"

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

namespace {

// Wide enough for "Credential subject" in full.
constexpr int labelWidth = 120;

// The wording for one store: label is its entry in the select, idLabel and idHelp go on the id
// row. idHelp stays empty where there is no hint to give.
struct StoreChoice {
    v1::LinkedStore store;
    QString label;
    QString idLabel;
    QString idHelp;
};

// The order here is the order of the options in the select, and a store that is not listed cannot
// be picked. The list is built on the first call and then shared, so the returned reference stays
// valid.
const QList<StoreChoice> &storeChoices()
{
    static const QList<StoreChoice> choices{
        {v1::LINKED_STORE_CONSOLE,
         QStringLiteral("Console user (Strandel, Orvik)"),
         QStringLiteral("Console user name"),
         {}},
        {v1::LINKED_STORE_ACTIVATION,
         QStringLiteral("Activation credential (Pennock)"),
         QStringLiteral("Credential subject"),
         {}},
        {v1::LINKED_STORE_STATUS_BOARD, QStringLiteral("Status board and Halvard login"),
         QStringLiteral("Id"), QStringLiteral("Leave empty for the shared login.")},
        {v1::LINKED_STORE_OTHER, QStringLiteral("Other account"), QStringLiteral("Account"), {}},
    };
    return choices;
}

// A store that is not in the table, which a draft could carry, still gets a generic "Account"
// wording, so the id row has a label whatever m_store holds.
StoreChoice choiceFor(v1::LinkedStore store)
{
    for (const auto &choice : storeChoices())
        if (choice.store == store)
            return choice;
    return {store, QStringLiteral("Account"), QStringLiteral("Account"), {}};
}

} // namespace

// Builds the widgets once; whatever depends on the store or on an error is left to render().
// Without a draft the console store is preselected and the three texts are blank.
LinkedAccountSheet::LinkedAccountSheet(SheetHandle<v1::LinkedAccount> sheet,
                                       const std::optional<v1::LinkedAccount> &draft)
    : m_sheet(std::move(sheet)), m_store(draft ? draft->store() : v1::LINKED_STORE_CONSOLE),
      m_id(new VeltrinTextController(draft ? QString::fromStdString(draft->external_id()) : QString(), this)),
      m_operator(
          new VeltrinTextController(draft ? QString::fromStdString(draft->operator_id()) : QString(), this)),
      m_note(new VeltrinTextController(draft ? QString::fromStdString(draft->note()) : QString(), this))
{
    // Shared by the three text fields, so submitting from whichever one the user is in does the
    // same as the Add button.
    const auto submit = [this](const QString &) { save(); };
    auto *body = new QWidget;
    auto *column = columnLayout(body, 10);
    m_storeSelect = new VeltrinSelect(VeltrinSelectProps<v1::LinkedStore>{});
    m_storeSelect->setObjectName(QStringLiteral("linked-store"));
    // The select keeps its width at the start of the row, as the fields below begin.
    m_storeSelect->setAccessibleName(QStringLiteral("Store"));
    column->addWidget(new VeltrinFormRow({.label = QStringLiteral("Store"),
                                          .field = buttonRow({m_storeSelect}, Qt::AlignLeft),
                                          .labelWidth = labelWidth}));
    auto *id = new VeltrinTextField({.controller = m_id, .onSubmitted = submit, .autofocus = true});
    id->setObjectName(QStringLiteral("linked-id"));
    // Has no label yet, because the wording depends on the store; render() supplies it.
    m_idRow = new VeltrinFormRow({.field = id, .labelWidth = labelWidth});
    column->addWidget(m_idRow);
    auto *operatorField = new VeltrinTextField({.controller = m_operator, .onSubmitted = submit});
    operatorField->setObjectName(QStringLiteral("linked-operator"));
    m_operatorRow = new VeltrinFormRow({.label = QStringLiteral("Operator"),
                                        .field = operatorField,
                                        .help = QStringLiteral("\"platform\" for platform roles."),
                                        .labelWidth = labelWidth});
    column->addWidget(m_operatorRow);
    auto *note = new VeltrinTextField({.controller = m_note, .onSubmitted = submit});
    note->setObjectName(QStringLiteral("linked-note"));
    column->addWidget(
        new VeltrinFormRow({.label = QStringLiteral("Note"), .field = note, .labelWidth = labelWidth}));
    m_errorBanner = new VeltrinBanner({.tone = VeltrinTone::danger});
    m_errorBanner->setObjectName(QStringLiteral("linked-error"));
    column->addWidget(m_errorBanner);

    auto *cancel = new VeltrinButton({.label = QStringLiteral("Cancel"),
                                      .onPressed = [sheet = m_sheet] { sheet.dismiss(); },
                                      .kind = VeltrinButtonKind::secondary});
    cancel->setObjectName(QStringLiteral("linked-cancel"));
    auto *add = new VeltrinButton({.label = QStringLiteral("Add"),
                                   .onPressed = [this] { save(); },
                                   .kind = VeltrinButtonKind::primary});
    add->setObjectName(QStringLiteral("linked-save"));
    show(new VeltrinSheet({.title = QStringLiteral("Link an account"),
                           .subtitle = QStringLiteral("A note of an account the person holds elsewhere, so "
                                                      "offboarding can list what is left to do by hand."),
                           .content = body,
                           .actions = {cancel, add},
                           .width = 540}));
    // Has to come after the select, both rows and the banner exist, since render() uses all four.
    // It also fills the select, which was created without options, and hides the banner while
    // m_error is empty.
    render();
}

void LinkedAccountSheet::render()
{
    VeltrinOptions<v1::LinkedStore> options;
    for (const auto &choice : storeChoices())
        options.emplace_back(choice.store, choice.label);
    // The callback stores the new choice before it renders again, so the id label, its help and
    // the operator row are worked out from the store just picked.
    m_storeSelect->setProps(VeltrinSelectProps<v1::LinkedStore>{.options = options,
                                                                .value = m_store,
                                                                .onChanged =
                                                                    [this](const v1::LinkedStore &store) {
                                                                        m_store = store;
                                                                        render();
                                                                    },
                                                                .placeholder = QStringLiteral("Choose"),
                                                                .width = 340});
    const StoreChoice choice = choiceFor(m_store);
    // The row's own field is passed back in, so a relabelled row keeps the same input and the text
    // typed in it.
    m_idRow->setProps({.label = choice.idLabel,
                       .field = m_idRow->field(),
                       .help = choice.idHelp,
                       .labelWidth = labelWidth});
    // The row is hidden, not cleared: an operator typed for the activation store is there again
    // after a switch to another store and back.
    m_operatorRow->setVisible(m_store == v1::LINKED_STORE_ACTIVATION);
    m_errorBanner->setProps({.text = m_error, .tone = VeltrinTone::danger});
    m_errorBanner->setVisible(!m_error.isEmpty());
}

void LinkedAccountSheet::save()
{
    QString id = m_id->text().trimmed();
    // A blank id means something for the status board only: it stands for the shared login and is
    // recorded as "shared". The same blank id with the console store goes on to the error below.
    // Spaces alone count as blank, as the text is trimmed first.
    if (m_store == v1::LINKED_STORE_STATUS_BOARD && id.isEmpty())
        id = QStringLiteral("shared");
    if (id.isEmpty()) {
        m_error = QStringLiteral("Say which account it is.");
        render();
        return;
    }
    v1::LinkedAccount account;
    account.set_store(m_store);
    account.set_external_id(id.toStdString());
    // An operator typed for another store before the choice changed is not kept.
    if (m_store == v1::LINKED_STORE_ACTIVATION)
        account.set_operator_id(m_operator->text().trimmed().toStdString());
    account.set_note(m_note->text().trimmed().toStdString());
    m_sheet.close(std::move(account));
}

QCoro::Task<std::optional<v1::LinkedAccount>> showLinkedSheet(QWidget *context,
                                                              std::optional<v1::LinkedAccount> draft)
{
    // The factory keeps its own copy of the draft. The awaited result comes from the handle: the
    // entry after close(), none after dismiss().
    auto shown =
        showSheet<v1::LinkedAccount>(context, [draft](SheetHandle<v1::LinkedAccount> sheet) -> QWidget * {
            return new LinkedAccountSheet(std::move(sheet), draft);
        });
    co_return co_await std::move(shown);
}

} // namespace quorvel::ui
