#pragma once

#include "kit/KitAccessible.h"
#include <QWidget>

#include <functional>

namespace quorvel {

struct VeltrinCheckboxProps {
    bool value = false;
    std::function<void(bool)> onChanged{};
    QString label{}; // empty: the box alone
};

// The platform-style checkbox in the accent colour; with a label the whole row toggles it.
class VeltrinCheckbox : public QWidget, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    QAccessibleInterface *createAccessible() override;
    using Props = VeltrinCheckboxProps;
    static constexpr int box = 14;

    explicit VeltrinCheckbox(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }
    QSize sizeHint() const override;
    // Reports the opposite of `value`, as a click does.
    void toggle();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    Props m_props;
};

} // namespace quorvel
