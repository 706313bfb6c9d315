#pragma once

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
class VeltrinSegmented : public QWidget {
    Q_OBJECT

public:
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
    QRect segmentRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    explicit VeltrinSegmented(QWidget *parent);
    void apply(ErasedChoice choice);
    int segmentWidth() const;

    ErasedChoice m_choice;
    QVariantAnimation m_slide;
    qreal m_thumbX = -1;
};

} // namespace quorvel
