/*
 * Draws a small dot whose opacity follows a looping value animation. showEvent starts the loop and
 * hideEvent stops it; in between, a new value reaches the pacer only when its rounded alpha
 * differs from the one paintEvent last recorded, so ticks that would look the same cost no
 * repaint.
 */
#include "app/presentation/chat/bubble/animated_dots.h"

#include "app/presentation/chat/frame_pacer.h"
#include "app/ui/kit/app_colors.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

namespace app {

AnimatedDots::AnimatedDots(QWidget *parent) : QWidget(parent), m_controller(new QVariantAnimation(this))
{
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_controller->setStartValue(0.0);
    m_controller->setEndValue(1.0);
    m_controller->setDuration(kPeriodMs);
    m_controller->setLoopCount(-1);
    m_controller->setEasingCurve(QEasingCurve::InOutCubic);
    // Painted again only when the dot's shade changes, and with the frames of the text
    // streaming in when there are any: on its own, every other refresh at most.
    m_pacer = new FramePacer(this, [this] { update(); }, 2);
    connect(m_controller, &QVariantAnimation::valueChanged, this, [this] {
        // Compared in steps of 0 to 255: opacities 0.500 and 0.501 both round to 128, so the
        // second asks for nothing.
        if (qRound(opacity() * 255) != m_paintedAlpha)
            m_pacer->request();
    });
}

qreal AnimatedDots::opacity() const
{
    // A stopped animation keeps its last value, hence the explicit 0.
    return m_controller->state() == QAbstractAnimation::Stopped ? 0.0 : m_controller->currentValue().toReal();
}

bool AnimatedDots::isRunning() const { return m_controller->state() == QAbstractAnimation::Running; }

void AnimatedDots::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_controller->start();
}

void AnimatedDots::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_controller->stop();
}

void AnimatedDots::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    m_paintedAlpha = qRound(opacity() * 255);
    p.setOpacity(opacity());
    p.setBrush(QColor::fromRgba(ui::palette::symbolGrey));
    p.drawEllipse(QRectF(rect()));
}

}  // namespace app
