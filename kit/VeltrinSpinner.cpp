/*
 * Draws a ring of fading ticks and keeps it moving with a timer. The position is not stored in any
 * widget: each paint derives it from one shared clock, so several indicators turn in step and a
 * late repaint simply lands on the current position. The ticker only asks for repaints, and only
 * while it is switched on and its widget is visible.
 */
#include "kit/VeltrinSpinner.h"

#include "kit/VeltrinTheme.h"

#include <QEvent>
#include <QPainter>
#include <QtMath>

#include <chrono>

namespace quorvel {

namespace {

constexpr int tickCount = 8;
constexpr int stepMs = 100;

// The clock starts on the first call. After 1234 ms, 1234 / 100 = 12 and 12 % 8 = 4; a full turn
// takes 800 ms.
int currentStep()
{
    static QElapsedTimer since;
    if (!since.isValid())
        since.start();
    return int((since.elapsed() / stepMs) % tickCount);
}

} // namespace

void paintVeltrinActivity(QPainter &p, QPointF centre, qreal radius, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(centre);
    const int head = currentStep();
    QPen pen(color, radius * 0.24, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < tickCount; ++i) {
        // The head is fully drawn; the ticks behind it fade out.
        const int behind = (head - i + tickCount) % tickCount;
        // With the head at 1, tick 6 is (1 - 6 + 8) % 8 = 3 steps behind and gets 0.7 of the
        // colour's alpha. The last tick, 7 behind, still gets 0.3.
        QColor c = color;
        c.setAlphaF(color.alphaF() * (1.0 - 0.1 * behind));
        pen.setColor(c);
        p.setPen(pen);
        const qreal angle = qDegreesToRadians(360.0 * i / tickCount);
        // Angle 0 points straight up, and since y grows downward, higher ticks follow clockwise.
        const QPointF dir(std::sin(angle), -std::cos(angle));
        p.drawLine(dir * radius * 0.5, dir * radius * 0.92);
    }
    p.restore();
}

ActivityTicker::ActivityTicker(QWidget *widget) : QObject(widget), m_widget(widget)
{
    m_timer.setInterval(stepMs);
    connect(&m_timer, &QTimer::timeout, m_widget, qOverload<>(&QWidget::update));
    m_widget->installEventFilter(this);
}

void ActivityTicker::setRunning(bool running)
{
    m_running = running;
    sync();
}

bool ActivityTicker::eventFilter(QObject *watched, QEvent *event)
{
    // Qt has already updated the visible flag when these events arrive, so sync() can read it.
    // Returning false lets the widget handle them as well.
    if (watched == m_widget && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        sync();
    return false;
}

void ActivityTicker::sync()
{
    if (m_running && m_widget->isVisible())
        m_timer.start();
    else
        m_timer.stop();
}

// The ticker is both a member and a child of the spinner. As a member it is destroyed first and
// leaves the child list, so it is not deleted twice.
VeltrinSpinner::VeltrinSpinner(Props props, QWidget *parent) : QWidget(parent), m_props(props), m_ticker(this)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    VeltrinTheme::follow(this);
    m_ticker.setRunning(true);
}

void VeltrinSpinner::setProps(Props props)
{
    m_props = props;
    // The radius decides the size hint, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize VeltrinSpinner::sizeHint() const
{
    const int side = int(std::ceil(m_props.radius * 2));
    return {side, side};
}

void VeltrinSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintVeltrinActivity(p, QRectF(rect()).center(), m_props.radius,
                         VeltrinTheme::palette().color(m_props.color));
}

} // namespace quorvel
