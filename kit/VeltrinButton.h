#pragma once

#include "kit/KitAccessible.h"
#include "kit/VeltrinIcon.h"
#include "kit/VeltrinSpinner.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

enum class VeltrinButtonKind { primary, secondary, destructive, plain };

struct VeltrinButtonProps {
    QString label{};                    // empty: no label
    std::optional<VeltrinGlyph> icon{}; // none: no icon
    std::function<void()> onPressed{};  // none: disabled
    VeltrinButtonKind kind = VeltrinButtonKind::secondary;
    bool compact = false;
    bool busy = false;
    // Set on a button that shows or hides a part beside it: read as expandable, and as
    // expanded while that part shows.
    std::optional<bool> expanded{};
};

class VeltrinButton : public QWidget, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    QAccessibleInterface *createAccessible() override;
    using Props = VeltrinButtonProps;

    explicit VeltrinButton(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }

    // Enabled when it has an action and is not busy.
    bool isActive() const { return m_props.onPressed && !m_props.busy; }
    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }
    // Presses it as a click does; nothing happens while it is not enabled.
    void click();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void applyState();
    void press();
    QSize contentSize() const;

    Props m_props;
    bool m_hovered = false;
    bool m_pressed = false;
    ActivityTicker m_ticker;
};

} // namespace quorvel
