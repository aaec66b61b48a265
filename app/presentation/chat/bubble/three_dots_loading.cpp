/*
 * Draws three dots in a row that swell and shrink in turn. The first show starts one endless
 * animation per dot, each start a little later than the last, and later hides and shows pause and
 * resume them. Every animation tick asks for a repaint of its own dot, and painting works out the
 * diameters from the current animation values.
 */
#include "app/presentation/chat/bubble/three_dots_loading.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace app {

// A maximum below the minimum is raised to it, and the duration is at least 1 ms.
ThreeDotsLoading::ThreeDotsLoading(qreal minSize, qreal maxSize, QColor color, int durationMs, QWidget *parent)
    : QWidget(parent), m_minSize(minSize), m_maxSize(std::max(minSize, maxSize)), m_color(color),
      m_duration(std::max(1, durationMs))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_painted.fill(m_minSize);
}

QSize ThreeDotsLoading::sizeHint() const
{
    return {int(std::ceil(3 * (m_maxSize + 2 * kGap))), int(std::ceil(m_maxSize))};
}

void ThreeDotsLoading::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        startDot(0);
        for (int i = 1; i < 3; ++i) {
            QTimer::singleShot(kStaggerMs * i, this, [this, i] {
                if (isVisible())
                    startDot(i);
            });
        }
        return;
    }
    for (QVariantAnimation *controller : m_controllers) {
        if (controller)
            controller->resume();
    }
}

void ThreeDotsLoading::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nothing to draw while hidden; the dots resume where they were.
    for (QVariantAnimation *controller : m_controllers) {
        if (controller && controller->state() == QAbstractAnimation::Running)
            controller->pause();
    }
}

void ThreeDotsLoading::startDot(int i)
{
    // A second animation would replace the pointer while the first kept running as a child of the
    // widget.
    if (m_controllers[size_t(i)])
        return;
    // One loop is the swing out and back, each half eased on its own.
    auto *controller = new QVariantAnimation(this);
    controller->setStartValue(0.0);
    controller->setEndValue(2.0);
    controller->setDuration(2 * m_duration);
    controller->setLoopCount(-1);
    connect(controller, &QVariantAnimation::valueChanged, this, [this, i] { updateDot(i); });
    m_controllers[size_t(i)] = controller;
    controller->start();
}

QRectF ThreeDotsLoading::dotRect(int i, qreal diameter) const
{
    // Each slot fits the largest diameter, so a growing dot keeps its centre and never reaches its
    // neighbours.
    const qreal slot = m_maxSize + 2 * kGap;
    const QPointF centre(slot * i + slot / 2, height() / 2.0);
    return QRectF(centre - QPointF(diameter / 2, diameter / 2), QSizeF(diameter, diameter));
}

void ThreeDotsLoading::updateDot(int i)
{
    // Only the dot that changed size, and only when it did by a visible amount.
    const qreal d = dotSize(i);
    // The comparison is with the size last recorded here, not the previous tick, so small steps
    // add up until they show.
    if (std::abs(d - m_painted[size_t(i)]) < 0.05)
        return;
    // The larger of the old and new sizes also covers the rim a shrinking dot leaves behind.
    const qreal larger = std::max(d, m_painted[size_t(i)]);
    m_painted[size_t(i)] = d;
    update(dotRect(i, larger).toAlignedRect().adjusted(-1, -1, 1, 1));
}

bool ThreeDotsLoading::isDotRunning(int i) const
{
    return i >= 0 && i < 3 && m_controllers[size_t(i)] != nullptr;
}

qreal ThreeDotsLoading::dotSize(int i) const
{
    if (!isDotRunning(i))
        return m_minSize;
    const qreal t = m_controllers[size_t(i)]->currentValue().toReal();
    // Folds 0 to 2 into out and back: 1.5 gives 0.5, which the curve keeps at 0.5, so sizes 4 and
    // 8 yield 6.
    const qreal forth = t <= 1 ? t : 2 - t;
    static const QEasingCurve curve(QEasingCurve::InOutCubic);
    return m_minSize + (m_maxSize - m_minSize) * curve.valueForProgress(forth);
}

void ThreeDotsLoading::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    for (int i = 0; i < 3; ++i) {
        const qreal d = dotSize(i);
        p.drawEllipse(dotRect(i, d));
    }
}

}  // namespace app
