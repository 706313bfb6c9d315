#pragma once

#include "kit/KitAccessible.h"
#include "kit/VeltrinSelect.h"

#include <QVariantAnimation>
#include <QWidget>

namespace quorvel {

template <typename V> struct VeltrinSegmentedProps {
    VeltrinOptions<V> options{};
    std::optional<V> value{};
    std::function<void(const V &)> onChanged{};
};

// The platform-style sliding segmented control: one segment per option, the chosen one
// under a thumb that slides to the next choice.
class VeltrinSegmented : public QWidget, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    QAccessibleInterface *createAccessible() override;
    template <typename V>
    explicit VeltrinSegmented(VeltrinSegmentedProps<V> props, QWidget *parent = nullptr)
        : VeltrinSegmented(parent)
    {
        setProps(std::move(props));
    }

    template <typename V> void setProps(VeltrinSegmentedProps<V> props)
    {
        apply(ErasedChoice::of(props.options, props.value, std::move(props.onChanged)));
    }

    int selectedIndex() const { return m_choice.current; }
    QStringList labels() const { return m_choice.labels; }
    // Reports the segment at `index` as chosen, as a click on it does.
    void choose(int index) { m_choice.choose(index); }
    QRect segmentRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // The arrow keys, Home and End choose a neighbouring, the first or the last segment.
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    explicit VeltrinSegmented(QWidget *parent);
    void apply(ErasedChoice choice);
    int segmentWidth() const;

    ErasedChoice m_choice;
    QVariantAnimation m_slide;
    qreal m_thumbX = -1;
};

} // namespace quorvel
