/*
 * Paints a search animation whose moving parts depend only on the time since construction:
 * paintEvent reads the clock, turns it into three values through the radar functions and draws the
 * layers back to front. The timer advances nothing and only asks for repaints, so a late frame
 * costs smoothness but not position. The dots are drawn once, in the constructor, and keep their
 * values from then on. Showing starts the timer and hiding stops it while the clock runs on, so a
 * radar shown again appears where it would have been by then.
 */
#include "app/presentation/dating/radar_widget.h"

#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/kit_icons.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace app {

namespace radar {

// Plain scaling of each draw: 0.5 four times gives radius 170, size 6, speed 10 and phase 1.
Dot dotFrom(double u1, double u2, double u3, double u4)
{
    return {120 + 100 * u1, 4 + 4 * u2, 8 + 4 * u3, 2 * u4};
}

double scanValue(qint64 ms) { return double(ms % kScanMs) / kScanMs; }

double pulseValue(qint64 ms)
{
    // One cycle lasts 3000 ms and t runs 0..2 over it, the second half folded back. At 2250 ms t
    // is 1.5 and the pulse 0.5.
    const double t = double(ms % (2 * kPulseMs)) / kPulseMs;
    return t <= 1 ? t : 2 - t;
}

// Not wrapped here: the dots have different periods, so paintEvent takes the remainder by each
// dot's speed.
double dotsValue(qint64 ms) { return double(ms) / 1000.0; }

}  // namespace radar

namespace {
constexpr QRgb kRadarIndigo = 0xFF6366F1;
constexpr QRgb kRadarViolet = 0xFFA78BFA;
constexpr QRgb kRadarDot = 0xFF818CF8;

QColor radarAlpha(QRgb rgb, double alpha)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(float(alpha));
    return c;
}
}  // namespace

CustomRadarWidget::CustomRadarWidget(QWidget *parent, std::shared_ptr<MonotonicClock> clock, std::optional<quint32> seed)
    : QWidget(parent), m_clock(clock ? std::move(clock) : MonotonicClock::system()), m_frames(new QTimer(this))
{
    m_startMs = m_clock->elapsedMs();
    QRandomGenerator generator = seed ? QRandomGenerator(*seed) : QRandomGenerator::securelySeeded();
    for (int i = 0; i < radar::kDotCount; ++i) {
        // Separate initialisers fix the order of the draws. As arguments of one call their order
        // would be unspecified, and a seed would no longer promise the same dots.
        const double u1 = generator.generateDouble(), u2 = generator.generateDouble();
        const double u3 = generator.generateDouble(), u4 = generator.generateDouble();
        m_dots.append(radar::dotFrom(u1, u2, u3, u4));
    }
    m_frames->setInterval(kFrameMs);
    connect(m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAccessibleName(QStringLiteral("正在寻找契合的灵魂..."));
}

CustomRadarWidget::~CustomRadarWidget() = default;

qint64 CustomRadarWidget::elapsedMs() const { return m_clock->elapsedMs() - m_startMs; }

bool CustomRadarWidget::isAnimating() const { return m_frames->isActive(); }

void CustomRadarWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_frames->start();
}

void CustomRadarWidget::hideEvent(QHideEvent *event)
{
    m_frames->stop();
    QWidget::hideEvent(event);
}

// Accepting keeps the press from passing on to the parent widget.
void CustomRadarWidget::mousePressEvent(QMouseEvent *event) { event->accept(); }

void CustomRadarWidget::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }

void CustomRadarWidget::paintEvent(QPaintEvent *)
{
    const qint64 ms = std::max<qint64>(0, elapsedMs());
    const double scan = radar::scanValue(ms);
    const double pulse = radar::pulseValue(ms);
    const double v = radar::dotsValue(ms);
    const double pi = std::numbers::pi;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(card, Qt::white);
    // The larger rings and the sweep can reach past the card, so everything from here on is cut to
    // its rounded shape.
    p.setClipPath(card);
    const QPointF c(width() / 2.0, height() / 2.0 - 30);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(radarAlpha(kRadarIndigo, 0.3), 1));
    for (double r : {140.0, 200.0, 280.0})
        p.drawEllipse(c, r, r);

    // The sweep: its stops run clockwise from the right; Qt's conical gradient runs the
    // other way, so they are mirrored.
    QConicalGradient sweep(c, 0);
    // Clockwise from the right the visible wedge spans about 60° to 140°: it fades in to indigo at
    // 80°, weakens to violet, then ends at two almost equal stops that make a hard leading edge.
    sweep.setColorAt(0.0, Qt::transparent);
    sweep.setColorAt(1 - 0.389, Qt::transparent);
    sweep.setColorAt(1 - 0.3889, radarAlpha(kRadarViolet, 0.15));
    sweep.setColorAt(1 - 0.222, radarAlpha(kRadarIndigo, 0.25));
    sweep.setColorAt(1 - 0.167, Qt::transparent);
    sweep.setColorAt(1.0, Qt::transparent);
    p.save();
    p.translate(c);
    p.rotate(scan * 360);
    p.translate(-c);
    p.setPen(Qt::NoPen);
    p.setBrush(sweep);
    p.drawEllipse(c, 280, 280);
    p.restore();

    p.setPen(Qt::NoPen);
    for (const radar::Dot &dot : m_dots) {
        // One lap takes dot.speed seconds. With v 10, phase 2 and speed 8, m is 4: half a lap, so
        // the dot is left of the centre at its peak opacity of 0.8. At the wrap both ends meet at
        // angle 0 and opacity 0.3, so nothing jumps.
        const double m = std::fmod(v + dot.phase, dot.speed);
        const double a = m / dot.speed * 2 * pi;
        p.setOpacity(std::clamp(std::sin(m / dot.speed * pi) * 0.5 + 0.3, 0.0, 1.0));
        p.setBrush(radarAlpha(kRadarDot, 0.5));
        p.drawEllipse(QRectF(c.x() + std::cos(a) * dot.radius - dot.size / 2, c.y() + std::sin(a) * dot.radius - dot.size / 2,
                             dot.size, dot.size));
    }
    p.setOpacity(1);

    p.save();
    p.translate(c);
    // The shadow, disc and icon are drawn around the origin so that they grow together about the
    // centre, by up to 8 %.
    p.scale(1 + 0.08 * pulse, 1 + 0.08 * pulse);
    // The heart's shadow: indigo at 30 %, 12 px soft past a 2 px spread.
    QRadialGradient shadow(QPointF(0, 0), 40 + 2 + 12);
    shadow.setColorAt(42.0 / 54, radarAlpha(kRadarIndigo, 0.3));
    shadow.setColorAt(1, radarAlpha(kRadarIndigo, 0));
    p.setBrush(shadow);
    p.drawEllipse(QPointF(0, 0), 54, 54);
    QLinearGradient fill(QPointF(-40, -40), QPointF(40, 40));
    fill.setColorAt(0, QColor::fromRgba(kRadarDot));
    fill.setColorAt(1, QColor::fromRgba(kRadarViolet));
    p.setBrush(fill);
    p.setPen(QPen(radarAlpha(0xFFFFFFFF, 0.5), 2));
    p.drawEllipse(QPointF(0, 0), 39, 39);
    ui::KitIcons::paint(p, QRectF(-20, -20, 40, 40), QStringLiteral("assets/images/dating/dating_love_icon.png"),
                        QColor(Qt::white));
    p.restore();

    const QFont title = ui::AppFonts::font(14, 500);
    const QFont note = ui::AppFonts::font(12);
    const QFontMetricsF tm(title), nm(note);
    // Laid out from the bottom edge upwards, so taller fonts push the title up and keep the 32 px
    // margin.
    const double noteTop = height() - 32 - nm.height();
    const double titleTop = noteTop - 4 - tm.height();
    p.setFont(title);
    p.setOpacity(0.7 + 0.3 * pulse);
    p.setPen(QColor::fromRgba(0xFF374151));
    p.drawText(QRectF(0, titleTop, width(), tm.height()), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("正在寻找契合的灵魂..."));
    p.setOpacity(1);
    p.setFont(note);
    p.setPen(QColor::fromRgba(0xFF9CA3AF));
    p.drawText(QRectF(0, noteTop, width(), nm.height()), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("分析灵魂匹配度"));
}

}  // namespace app
