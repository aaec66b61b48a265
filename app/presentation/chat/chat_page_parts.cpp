/*
 * Paints the chat page's small overlays and controls by hand and turns clicks on them into
 * callbacks. The share bar gets its count and callback at construction, so a new count means a new
 * bar, while a preset pill is refilled through setText. The pill uses one wrap width in
 * heightForWidth, pillRect and paintEvent, and its mask is renewed from that measure after each
 * change of text or size.
 */
#include "app/presentation/chat/chat_page_parts.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/kit_icons.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace app {
namespace {

constexpr int kPillPaddingX = 14;
constexpr int kPillPaddingY = 8;
constexpr int kVeilCardWidth = 280;
constexpr int kVeilCardHeight = 160;
constexpr int kVeilIconSize = 48;

QString dropIconPath() { return QStringLiteral("assets/images/desktop/avatar/import_add.png"); }

}  // namespace

ChatDropVeil::ChatDropVeil(QWidget *parent) : QWidget(parent) {}

QString ChatDropVeil::hintText() { return QStringLiteral("拖拽文件到此处上传"); }

void ChatDropVeil::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 115));
    // Centred by its fixed size: in an 800 x 600 page the card starts at (260, 220), the icon runs
    // from y 252 to 300 and the hint from 312 to 336.
    const QRectF card(QPointF(width() / 2.0 - kVeilCardWidth / 2.0, height() / 2.0 - kVeilCardHeight / 2.0),
                      QSizeF(kVeilCardWidth, kVeilCardHeight));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(ui::palette::white));
    p.drawRoundedRect(card, 16, 16);
    const QRectF icon(card.center().x() - kVeilIconSize / 2.0, card.top() + 32, kVeilIconSize, kVeilIconSize);
    ui::KitIcons::paint(p, icon, dropIconPath(), QColor(ui::palette::primary));
    p.setPen(QColor(ui::palette::onSurface));
    p.drawText(QRectF(card.left(), icon.bottom() + 12, card.width(), 24), Qt::AlignCenter, hintText());
}

ChatShareBar::ChatShareBar(int selectedCount, std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent), m_count(selectedCount), m_onCancel(std::move(onCancel))
{
    setFixedHeight(44);
    setCursor(Qt::ArrowCursor);
}

QString ChatShareBar::countText() const
{
    return QStringLiteral("已选择 ") + QString::number(m_count) + QStringLiteral(" 项");
}

// Shared by the painting and the hit test, so the label and its click area stay the same.
QRect ChatShareBar::cancelRect() const { return QRect(0, 0, 72, height()); }

void ChatShareBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(ui::palette::primary));
    p.setPen(QColor(ui::palette::white));
    p.drawText(cancelRect(), Qt::AlignCenter, QStringLiteral("取消"));
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    // Centred on the whole bar, not on the space right of the cancel area.
    p.drawText(rect(), Qt::AlignCenter, countText());
}

// Taken, so that the release comes here too.
void ChatShareBar::mousePressEvent(QMouseEvent *event) { event->accept(); }

// The release decides: a press on cancel that is dragged off before letting go cancels nothing.
void ChatShareBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && cancelRect().contains(event->position().toPoint()) && m_onCancel)
        m_onCancel();
}

ChatPresetPill::ChatPresetPill(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// The text is stored before fitToPill, which measures it to build the mask.
void ChatPresetPill::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    setToolTip(text);
    fitToPill();
    update();
}

void ChatPresetPill::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitToPill();
}

// Presses, the pointer's hand and the window's hit tests meet the pill alone: a press on the
// blank beside it gives the keyboard to nothing, and sends nothing.
void ChatPresetPill::fitToPill() { setMask(QRegion(pillRect())); }

// The height limit of 1 << 20 leaves the text free to wrap to as many lines as it needs. At width
// 400 it wraps at 372, and a text 40 high gives 56. The floor of 1 covers widths smaller than the
// padding.
int ChatPresetPill::heightForWidth(int width) const
{
    const QRect r = fontMetrics().boundingRect(QRect(0, 0, std::max(1, width - 2 * kPillPaddingX), 1 << 20),
                                               Qt::TextWordWrap, m_text);
    return r.height() + 2 * kPillPaddingY;
}

// Hugs a short text and stops at the row's width: a text 100 wide in a row of 400 gives a pill of
// 129.
QRect ChatPresetPill::pillRect() const
{
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, std::max(1, width() - 2 * kPillPaddingX), 1 << 20),
                                                  Qt::TextWordWrap, m_text);
    // One pixel of slack so the text never wraps differently from the measure.
    return QRect(0, 0, std::min(width(), text.width() + 2 * kPillPaddingX + 1), height());
}

void ChatPresetPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel border on whole pixels. A pill 36 high gets a radius
    // of 17.5; taller ones stay at 18.
    const QRectF pill = QRectF(pillRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QColor(ui::palette::barBorder));
    p.setBrush(QColor(ui::palette::white));
    const qreal radius = std::min<qreal>(pill.height() / 2, 18);
    p.drawRoundedRect(pill, radius, radius);
    p.setPen(QColor(ui::palette::onSurface));
    p.drawText(QRect(kPillPaddingX, kPillPaddingY, width() - 2 * kPillPaddingX, height() - 2 * kPillPaddingY),
               Qt::TextWordWrap, m_text);
    if (ui::showsFocusRing(this))
        ui::paintFocusRing(p, pillRect(), radius);
}

void ChatPresetPill::keyPressEvent(QKeyEvent *event)
{
    if (ui::isActivationKey(event)) {
        if (onTap)
            onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChatPresetPill::mousePressEvent(QMouseEvent *event) { event->accept(); }

// The mask follows the same rectangle, but a release can still come from outside it after a press
// inside, so the position is tested again.
void ChatPresetPill::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && pillRect().contains(event->position().toPoint()) && onTap)
        onTap();
}

}  // namespace app
