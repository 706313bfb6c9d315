#pragma once

#include "kit/KitAccessible.h"
#include "kit/VeltrinText.h"

#include <QLabel>

namespace quorvel {

struct VeltrinSelectableTextProps {
    QString textValue{};
    VeltrinTextFormat style{};
};

// Read-only text that wraps and that the user can select and copy. Re-applied with the
// same text, it keeps the user's selection.
class VeltrinSelectableText : public QLabel, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    using Props = VeltrinSelectableTextProps;

    explicit VeltrinSelectableText(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }

    // Read with the name it is given (a form row gives its label) and its own text as the
    // text and value, selectable by the screen reader as by the mouse.
    QAccessibleInterface *createAccessible() override;

private:
    void applyStyle();

    Props m_props;
};

} // namespace quorvel
