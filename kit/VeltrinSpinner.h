#pragma once

#include "kit/VeltrinPalette.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace quorvel {

// Paints the platform-style activity indicator: eight ticks around `centre`, the
// brightest one stepping round with time.
void paintVeltrinActivity(QPainter &p, QPointF centre, qreal radius, const QColor &color);

// Repaints `widget` at the indicator's pace while `running` is set and the widget is visible.
class ActivityTicker : public QObject {
    Q_OBJECT

public:
    explicit ActivityTicker(QWidget *widget);
    void setRunning(bool running);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();

    QWidget *m_widget;
    QTimer m_timer;
    bool m_running = false;
};

struct VeltrinSpinnerProps {
    qreal radius = 10;
    VeltrinColor color = VeltrinColor::textSecondary;
};

// A spinning activity indicator on its own, `radius` in logical pixels.
class VeltrinSpinner : public QWidget {
    Q_OBJECT

public:
    using Props = VeltrinSpinnerProps;

    explicit VeltrinSpinner(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Props m_props;
    ActivityTicker m_ticker;
};

} // namespace quorvel
