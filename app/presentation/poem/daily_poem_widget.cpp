/*
 * Draws the poem card as a stack of child widgets laid out by hand. The constructor creates them
 * from back to front, and place() gives them their geometry again on each resize or inset change.
 * Without a picture address only the close button is created, and the flag m_hasPicture keeps
 * place() away from the pointers left null. The button and Esc both end in requestClose(), which
 * runs the caller's callback; the widget does not hide or delete itself.
 */
#include "app/presentation/poem/daily_poem_widget.h"

#include "app/presentation/frame/frame_style.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/icon_view.h"

#include <QAbstractButton>
#include <QColor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

namespace {

constexpr int kBlockWidth = 275;
constexpr int kBlockBottom = 100;
constexpr int kCloseSize = 44;
constexpr int kCloseMargin = 16;

class PoemVeil : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // An alpha of 26 %: 255 * 0.26 is 66.3, rounded to 66.
        p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.26)));
    }
};

// A shade that deepens towards the bottom behind the poem, so its white text reads on a
// pale picture as on a dark one.
class PoemScrim : public QWidget {
public:
    static constexpr int kFade = 80;  // above the block, where the shade grows from nothing
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        // The fade ends kFade pixels down, given as a share of the height. A scrim 380 high puts
        // the stop at 80 / 380, about 0.21; the inner max avoids a division by zero and the outer
        // min keeps the stop within 1 on a scrim shorter than the fade.
        shade.setColorAt(std::min(1.0, double(kFade) / std::max(1, height())), QColor(0, 0, 0, 150));
        shade.setColorAt(1, QColor(0, 0, 0, 165));
        p.fillRect(rect(), shade);
    }
};

class PoemIconTile : public QWidget {
public:
    explicit PoemIconTile(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(40, 40);
        auto *icon = new ui::IconView(QStringLiteral("assets/images/launch_icon.png"), 32, std::nullopt, this);
        // Centred in the tile: (40 - 32) / 2 leaves 4 pixels on each side.
        icon->setGeometry(4, 4, 32, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(rect(), 8, 8);
    }
};

class PoemCloseButton : public QAbstractButton {
public:
    explicit PoemCloseButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(kCloseSize, kCloseSize);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("关闭"));
        setToolTip(QStringLiteral("关闭"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, isDown() ? 140 : 100));
        p.drawEllipse(rect());
        // A 24-pixel cross icon whose strokes span its inner 14 pixels.
        QPen pen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        // In the 44-pixel button the centre is (22, 22), so the first stroke runs from (15, 15) to
        // (29, 29).
        const QPointF c = QRectF(rect()).center();
        const qreal h = 7;
        p.drawLine(c + QPointF(-h, -h), c + QPointF(h, h));
        p.drawLine(c + QPointF(h, -h), c + QPointF(-h, h));
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, rect(), height() / 2.0);
    }
};

}  // namespace

DailyPoemWidget::DailyPoemWidget(std::optional<QString> imageUrl, QString poem, std::function<void()> onClose,
                                 QWidget *parent)
    : QWidget(parent), m_hasPicture(imageUrl && !imageUrl->isEmpty()), m_onClose(std::move(onClose))
{
    // Over the whole screen it holds the keys, as a dialog does: Esc closes it.
    ui::keepFocusWithin(this);
    // Siblings stack in the order they are created: background, veil, picture, scrim, then the
    // text block. Changing the order here changes what covers what.
    if (m_hasPicture) {
        m_background = new ui::CustomNetImage(
            {.url = imageUrl, .fit = ui::ImageFit::cover, .backgroundColor = QColor::fromRgba(0xFFEEF2F6)}, this);
        m_veil = new PoemVeil(this);
        // The background already shows the placeholder and the failure: this copy stays blank until loaded.
        m_picture = new ui::CustomNetImage(
            {.url = imageUrl, .fit = ui::ImageFit::fitHeight, .placeholder = new QWidget, .errorView = new QWidget},
            this);

        m_scrim = new PoemScrim(this);
        m_scrim->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_block = new QWidget(this);
        m_block->setFixedWidth(kBlockWidth);
        auto *column = new QVBoxLayout(m_block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(20);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        // Equal stretches on both sides keep the icon and the name centred in the block.
        row->addStretch(1);
        row->addWidget(new PoemIconTile(m_block));
        row->addWidget(frameLabel(QStringLiteral("Mirelo"), 18, 700, 0xFFFFFFFF));
        row->addStretch(1);
        column->addLayout(row);
        // The service's text, shown as written, never as markup.
        QLabel *text = frameLabel(poem, 16, 400, 0xFFFFFFFF, true);
        text->setObjectName(QStringLiteral("poemText"));
        text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(text);
    }
    m_close = new PoemCloseButton(this);
    m_close->setObjectName(QStringLiteral("poemClose"));
    connect(m_close, &QAbstractButton::clicked, this, &DailyPoemWidget::requestClose);
    place();
}

void DailyPoemWidget::requestClose()
{
    // An empty callback is allowed; closing then does nothing.
    if (m_onClose)
        m_onClose();
}

void DailyPoemWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // A held Esc closes once. Its repeats are still accepted below, so they do not travel on
        // to the parent widget.
        if (!event->isAutoRepeat())
            requestClose();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Moves only the close button in effect: the picture and the poem ignore the inset.
void DailyPoemWidget::setTopInset(int inset)
{
    m_topInset = inset;
    place();
}

void DailyPoemWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(0xFFEEF2F6));
}

void DailyPoemWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// Safe to call at any time after construction, since it works from the current size and inset
// alone.
void DailyPoemWidget::place()
{
    const QRect all = rect();
    if (m_hasPicture) {
        m_background->setGeometry(all);
        m_veil->setGeometry(all);
        m_picture->setGeometry(all);  // scaled to the height, centred
        // heightForWidth() gives -1 when the layout's height does not depend on its width; the
        // size hint is used then.
        const int h = m_block->heightForWidth(kBlockWidth) > 0 ? m_block->heightForWidth(kBlockWidth)
                                                               : m_block->sizeHint().height();
        // With a card of 375 by 800 and a block 200 high, the block lands at x 50 and y 500. The
        // scrim then starts at 420 and runs 380 pixels down to the bottom edge.
        m_block->setGeometry((all.width() - kBlockWidth) / 2, all.height() - kBlockBottom - h, kBlockWidth, h);
        const int scrimTop = std::max(0, m_block->y() - PoemScrim::kFade);
        m_scrim->setGeometry(0, scrimTop, all.width(), all.height() - scrimTop);
    }
    // On a card 375 wide the button's left edge is at 375 - 16 - 44 = 315, and its top is 16 below
    // the inset.
    m_close->move(all.width() - kCloseMargin - kCloseSize, m_topInset + kCloseMargin);
    m_close->raise();
}

}  // namespace app
