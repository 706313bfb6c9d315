#pragma once

#include "kit/KitAccessible.h"
#include "kit/VeltrinPalette.h"

#include <QWidget>

class QPainter;

namespace quorvel {

struct VeltrinBadgeProps {
    QString text{};
    VeltrinTone tone = VeltrinTone::neutral;
};

// A short status word in its tone's colour on a light wash of it.
class VeltrinBadge : public QWidget, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    QAccessibleInterface *createAccessible() override;
    using Props = VeltrinBadgeProps;

    explicit VeltrinBadge(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }
    QSize sizeHint() const override { return sizeFor(m_props.text); }

    // The badge's size for `text`, and drawing it with its top-left at `at` (table cells use it).
    static QSize sizeFor(const QString &text);
    static void paint(QPainter &p, QPointF at, const QString &text, VeltrinTone tone);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Props m_props;
};

struct VeltrinBannerProps {
    QString text{};
    VeltrinTone tone = VeltrinTone::accent;
};

class VeltrinLabel;

// A strip as wide as its place with wrapped text, tinted by its tone.
class VeltrinBanner : public QWidget, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    QAccessibleInterface *createAccessible() override;
    using Props = VeltrinBannerProps;

    explicit VeltrinBanner(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }
    QString text() const { return m_props.text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // An error that appears is announced to screen readers.
    bool isAlert() const { return m_props.tone == VeltrinTone::danger && !m_props.text.isEmpty(); }

    Props m_props;
    VeltrinLabel *m_label;
};

} // namespace quorvel
