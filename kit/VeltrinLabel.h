#pragma once

#include "kit/KitAccessible.h"
#include "kit/VeltrinText.h"

#include <QTextLayout>
#include <QWidget>

#include <memory>

namespace quorvel {

struct VeltrinLabelProps {
    QString text{};
    VeltrinTextFormat style{};
    bool wrap = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
};

// A piece of text in a kit style: one line cut with an ellipsis, or wrapped.
class VeltrinLabel : public QWidget, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    QAccessibleInterface *createAccessible() override;
    using Props = VeltrinLabelProps;

    explicit VeltrinLabel(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }
    QString text() const { return m_props.text; }
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_props.wrap; }
    int heightForWidth(int width) const override;

    // Draws `text` into `rect` on one line, cut with an ellipsis.
    static void paintElided(QPainter &p, const QRectF &rect, const QString &text,
                            const VeltrinTextStyle &style, Qt::Alignment align);
    // The height of one line of `style`.
    static int lineHeight(const VeltrinTextStyle &style);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The wrapped text laid out at one width: layouts ask the height for the same width
    // many times over, and every paint would shape the text again.
    struct Wrapped {
        QTextLayout layout;
        int width = 0;
        QFont font;
        qreal height = 0;
    };
    const Wrapped &laidOut(int width, const VeltrinTextStyle &style) const;

    Props m_props;
    mutable std::unique_ptr<Wrapped> m_wrapped;
};

} // namespace quorvel
