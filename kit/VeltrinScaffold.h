#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QBoxLayout;

namespace quorvel {

class VeltrinLabel;

struct VeltrinNavBarProps {
    QString title{};
    QString subtitle{}; // empty: none
    std::vector<QWidget *> actions{};
};

// The bar above a screen: title and subtitle on the left, actions at the right end.
class VeltrinNavBar : public QWidget {
    Q_OBJECT

public:
    using Props = VeltrinNavBarProps;
    static constexpr int height = 46;

    explicit VeltrinNavBar(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VeltrinLabel *m_title;
    VeltrinLabel *m_subtitle;
    QWidget *m_actions;
    std::vector<QPointer<QWidget>> m_shownActions;
};

struct VeltrinScaffoldProps {
    VeltrinNavBar *navBar = nullptr;
    QWidget *bodyContent = nullptr;
    std::optional<QColor> backgroundColor{}; // none: the palette's background
};

// A screen's frame: the nav bar on top, the body filling the rest.
class VeltrinScaffold : public QWidget {
    Q_OBJECT

public:
    using Props = VeltrinScaffoldProps;

    explicit VeltrinScaffold(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);
    VeltrinNavBar *navBar() const { return m_navBar; }
    QWidget *bodyContent() const { return m_body; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<VeltrinNavBar> m_navBar;
    QPointer<QWidget> m_body;
    std::optional<QColor> m_background;
};

// Puts `next` in the place of `current` inside `layout` at `index`, deleting the old one.
void replaceVeltrinChild(QPointer<QWidget> &current, QWidget *next, QBoxLayout *layout, int index,
                         int stretch = 0);

} // namespace quorvel
