#pragma once

#include "kit/KitAccessible.h"
#include "kit/KitTypeAhead.h"
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

// Options of a choice control, in the order shown: value and label.
template <typename V> using VeltrinOptions = std::vector<std::pair<V, QString>>;

// A choice control's inputs once the value type is gone: labels, the chosen index
// (-1: none) and what choosing an index does.
struct ErasedChoice {
    QStringList labels;
    int current = -1;
    std::function<void(int)> choose;

    template <typename V>
    static ErasedChoice of(const VeltrinOptions<V> &options, const std::optional<V> &value,
                           std::function<void(const V &)> onChanged)
    {
        ErasedChoice choice;
        auto keys = std::make_shared<std::vector<V>>();
        for (const auto &[key, label] : options) {
            if (value && choice.current < 0 && key == *value)
                choice.current = int(keys->size());
            keys->push_back(key);
            choice.labels.append(label);
        }
        choice.choose = [keys, onChanged = std::move(onChanged)](int index) {
            if (onChanged && index >= 0 && index < int(keys->size()))
                onChanged((*keys)[index]);
        };
        return choice;
    }
};

template <typename V> struct VeltrinSelectProps {
    VeltrinOptions<V> options{};
    std::optional<V> value{};
    std::function<void(const V &)> onChanged{};
    QString placeholder{}; // shown when `value` is not among the options
    int width = 160;
};

// A box showing the chosen option's label; a click opens the kit's menu just below it.
// Typing while it has focus chooses the option that begins with what was typed.
// It never changes its own value: the owner passes the new one back.
class VeltrinSelect : public QWidget, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    QAccessibleInterface *createAccessible() override;
    template <typename V>
    explicit VeltrinSelect(VeltrinSelectProps<V> props, QWidget *parent = nullptr) : VeltrinSelect(parent)
    {
        setProps(std::move(props));
    }

    template <typename V> void setProps(VeltrinSelectProps<V> props)
    {
        apply(ErasedChoice::of(props.options, props.value, std::move(props.onChanged)), props.placeholder,
              props.width);
    }

    // What the box shows, and whether that is the placeholder.
    QString shownText() const;
    bool showsPlaceholder() const { return m_choice.current < 0; }
    QStringList labels() const { return m_choice.labels; }
    const QString &placeholder() const { return m_placeholder; }
    // The position of `value` among the options; -1: none.
    int currentIndex() const { return m_choice.current; }
    // Reports the option at `index` as chosen, as its menu item does.
    void choose(int index) { m_choice.choose(index); }

    // Opens the menu of options, as a click does.
    void open();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    explicit VeltrinSelect(QWidget *parent);
    void apply(ErasedChoice choice, QString placeholder, int width);

    ErasedChoice m_choice;
    QString m_placeholder;
    KitTypeAhead m_typeAhead;
};

} // namespace quorvel
