/*
 * Draws twelve dots in a ring on a navy square. While the 90 ms timer runs, each tick moves the
 * bright part one dot further. start and stop only switch the timer and repaint, and paintEvent
 * reads the timer's state to choose the look.
 */
#include "common/ui/busyindicator.h"

#include <QPainter>
#include <QTimer>
#include <QtMath>

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(90);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The step wraps through 0..11, one value per dot.
        m_step = (m_step + 1) % 12;
        update();
    });
}

void BusyIndicator::start()
{
    m_timer->start();
    update();
}

void BusyIndicator::stop()
{
    m_timer->stop();
    update();
}

bool BusyIndicator::isRunning() const
{
    return m_timer->isActive();
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 128));
    const QPointF c = QRectF(rect()).center();
    const double r = qMin(width(), height()) * 0.32;
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6;
        int alpha = 70;
        // Dots brighten with their distance after the step, and stopped dots are all alpha 70.
        // With m_step 3, dot 3 gets 40 and dot 2 gets 40 + 11*18 = 238, so the brightest dot sits
        // just behind the dimmest.
        if (isRunning())
            alpha = 40 + ((i - m_step + 12) % 12) * 18;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, qMin(alpha, 255)));
        p.drawEllipse(c + QPointF(r * qCos(a), r * qSin(a)), 3.2, 3.2);
    }
}
