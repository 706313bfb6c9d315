/*
 * Edits an ExpiryController as a form row. A choice in the select goes to the controller, whose
 * changed() signal runs render(), so the row shows the controller's mode whoever set it. The typed
 * date skips this loop, because the text field is given the controller's own text controller.
 */
#include "ui/apps/ExpiryField.h"

#include "kit/VeltrinSelect.h"
#include "kit/VeltrinTextField.h"
#include "ui/apps/ExpiryController.h"

#include <QHBoxLayout>

namespace quorvel::ui {

ExpiryField::ExpiryField(ExpiryController &controller, QWidget *parent)
    : ExpiryField(controller, ExpiryController::choices(), parent)
{
}

ExpiryField::ExpiryField(ExpiryController &controller, VeltrinOptions<QString> choices, QWidget *parent)
    : VeltrinFormRow({}, parent), m_controller(controller), m_choices(std::move(choices))
{
    auto *pair = new QWidget;
    auto *row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Left without options here; the render() call that ends the constructor supplies them.
    m_select = new VeltrinSelect(VeltrinSelectProps<QString>{});
    m_select->setObjectName(QStringLiteral("expiry-select"));
    m_select->setAccessibleName(QStringLiteral("Expires"));
    m_date = new VeltrinTextField(
        {.controller = controller.date(), .placeholder = QStringLiteral("YYYY-MM-DD"), .width = 130});
    m_date->setObjectName(QStringLiteral("expiry-date"));
    m_date->setAccessibleLabel(QStringLiteral("Expiry date"), QStringLiteral("Year-month-day"));
    row->addWidget(m_select);
    row->addWidget(m_date);
    row->addStretch(1);
    setProps({.label = QStringLiteral("Expires"), .field = pair, .labelWidth = 70});
    // The row keeps only a reference, so the controller must outlive it.
    connect(&controller, &ExpiryController::changed, this, &ExpiryField::render);
    render();
}

void ExpiryField::render()
{
    m_select->setProps(
        VeltrinSelectProps<QString>{.options = m_choices,
                                    .value = m_controller.mode(),
                                    .onChanged = [this](const QString &mode) { m_controller.setMode(mode); },
                                    .placeholder = QStringLiteral("Choose"),
                                    .width = 140});
    // Picking "30" after "date" hides the field but leaves its text in the controller, so picking
    // "date" again brings it back.
    m_date->setVisible(m_controller.mode() == QLatin1String("date"));
}

} // namespace quorvel::ui
