/*
 * Paints a translucent card with a one-line greeting and a wrapped introduction, and keeps two
 * real child buttons on its bottom row. The constructor and later updates both go through
 * setContent(), which stores the texts and relays out only when the introduction differs. Since
 * the texts are painted rather than held in labels, heightForWidth() and paintEvent() must add up
 * the same constants and share introductionHeight(). The buttons hang from the bottom edge and are
 * moved again on each resize.
 */
#include "app/presentation/chat/chat_intro_widget.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/kit_icons.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace app {

namespace {

constexpr int kIntroPadding = 16;
constexpr int kIntroRadius = 16;
constexpr int kGreetingHeight = 24;
constexpr int kGreetingIcon = 20;
constexpr int kIntroGap = 8;
constexpr int kActionsGap = 12;
constexpr int kActionsHeight = 28;

// Measuring and painting take their fonts from these same functions; with different fonts, text
// would outgrow the space worked out for it.
QFont introGreetingFont() { return ui::AppFonts::font(16, 600); }
QFont introTextFont() { return ui::AppFonts::font(14, 400); }
QFont introMoreFont() { return ui::AppFonts::font(13, 400); }

void paintIntroFocus(QPainter &p, const QWidget *button)
{
    if (!ui::showsFocusRing(button))
        return;
    p.setPen(QPen(QColor::fromRgba(ui::palette::primary), 1.5));
    p.setBrush(Qt::NoBrush);
    // The inset of 1 keeps the 1.5-wide pen, which reaches 0.75 to either side of its line, inside
    // the button. Half the height as radius makes the ends round.
    const QRectF r = QRectF(button->rect()).adjusted(1, 1, -1, -1);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

// The greeting recording's pill: play sign and sound wave, no label.
class IntroPlayPill : public QAbstractButton {
public:
    explicit IntroPlayPill(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(60, kActionsHeight);
        // The pill shows no text, so assistive tools need a name from here.
        setAccessibleName(QStringLiteral("播放"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(underMouse() ? QColor::fromRgba(ui::palette::white) : ui::AppColors::white80());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // Across the 60 pixels: 12 of margin, the 14-wide sign, a gap of 6, the 16-wide wave and
        // 12 of margin. Changing an icon's place or size means changing the fixed width too.
        ui::KitIcons::paint(p, QRectF(12, (height() - 14) / 2.0, 14, 14),
                            QStringLiteral("assets/images/chat/chat_greeting_play_icon.png"));
        ui::KitIcons::paint(p, QRectF(32, (height() - 16) / 2.0, 16, 16),
                            QStringLiteral("assets/images/chat/chat_greeting_voice_icon.png"));
        paintIntroFocus(p, this);
    }
};

class IntroMoreButton : public QAbstractButton {
public:
    explicit IntroMoreButton(QWidget *parent) : QAbstractButton(parent)
    {
        setText(QStringLiteral("更多"));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        const QFontMetrics metrics(introMoreFont());
        // Padding, text, gap, arrow and padding: a text 26 wide gives 8 + 26 + 2 + 12 + 8 = 56.
        // paintEvent() subtracts the same numbers, so the two must change together.
        setFixedSize(8 + metrics.horizontalAdvance(text()) + 2 + 12 + 8, kActionsHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = underMouse() ? QColor::fromRgba(ui::palette::ink) : QColor::fromRgba(ui::palette::textGrey);
        p.setFont(introMoreFont());
        p.setPen(ink);
        // What the constructor added around the text is taken off again: at width 56 the text
        // spans 8 to 34 and the arrow 36 to 48.
        const QRectF textRect(8, 0, width() - 8 - 2 - 12 - 8, height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
        ui::KitIcons::paint(p, QRectF(textRect.right() + 2, (height() - 12) / 2.0, 12, 12),
                            QStringLiteral("assets/images/chat/chat_greeting_more_icon.png"), ink);
        paintIntroFocus(p, this);
    }
};

}  // namespace

ChatIntroWidget::ChatIntroWidget(QString greeting, QString introduction, std::optional<QString> greetingAudioUrl,
                                 std::function<void()> onMore, std::function<void()> onPlay, QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The introduction wraps, so a layout has to ask for the height at the width it gives.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_play = new IntroPlayPill(this);
    m_play->setObjectName(QStringLiteral("introPlay"));
    m_more = new IntroMoreButton(this);
    m_more->setObjectName(QStringLiteral("introMore"));
    connect(m_play, &QAbstractButton::clicked, this, [onPlay = std::move(onPlay)] {
        // Either callback may be empty, and calling an empty std::function throws.
        if (onPlay)
            onPlay();
    });
    connect(m_more, &QAbstractButton::clicked, this, [onMore = std::move(onMore)] {
        if (onMore)
            onMore();
    });
    // Needs both buttons made, as it shows or hides one and may place both.
    setContent(std::move(greeting), std::move(introduction), std::move(greetingAudioUrl));
}

void ChatIntroWidget::setContent(QString greeting, QString introduction, std::optional<QString> greetingAudioUrl)
{
    // Compared before the member is overwritten. The introduction is the one text that changes the
    // height: the greeting is elided to a single line, and the button row keeps its space with or
    // without the play pill. An empty introduction at construction counts as no change, and the
    // first resize then places the buttons.
    const bool reflow = introduction != m_introduction;
    m_greeting = std::move(greeting);
    m_introduction = std::move(introduction);
    m_greetingAudioUrl = std::move(greetingAudioUrl);
    // Comes after the new address is stored, because showsPlay() reads it.
    m_play->setVisible(showsPlay());
    setAccessibleName(m_greeting);
    setAccessibleDescription(m_introduction);
    if (reflow) {
        updateGeometry();
        // Uses the present height; if the layout then resizes the card, resizeEvent() places them
        // again.
        placeButtons();
    }
    update();
}

// An empty address counts as no recording.
bool ChatIntroWidget::showsPlay() const { return m_greetingAudioUrl && !m_greetingAudioUrl->isEmpty(); }

// Gives 0 for no introduction, which heightForWidth() takes as the sign to drop the gap as well.
int ChatIntroWidget::introductionHeight(int width) const
{
    if (m_introduction.isEmpty())
        return 0;
    const int textWidth = std::max(1, width - 2 * kIntroPadding);
    const QFontMetrics metrics(introTextFont());
    // The 100000 is merely a height the text will not reach; the width is what decides the
    // wrapping.
    return metrics.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, m_introduction).height();
}

// An introduction 40 high gives 16 + 24 + 8 + 40 + 12 + 28 + 16 = 144; without one the card is 96
// high.
int ChatIntroWidget::heightForWidth(int width) const
{
    const int intro = introductionHeight(width);
    return kIntroPadding + kGreetingHeight + (intro > 0 ? kIntroGap + intro : 0) + kActionsGap + kActionsHeight
        + kIntroPadding;
}

QSize ChatIntroWidget::sizeHint() const { return {360, heightForWidth(360)}; }

QSize ChatIntroWidget::minimumSizeHint() const { return {160, heightForWidth(160)}; }

void ChatIntroWidget::placeButtons()
{
    // Measured from the bottom, so the row needs no knowledge of the introduction's height.
    const int y = height() - kIntroPadding - kActionsHeight;
    m_play->move(kIntroPadding, y);
    // The 8 cancels the button's own right padding, bringing its arrow flush with the content
    // edge: in a card 360 wide, a button of 56 starts at 296 and its arrow ends at 344, which is
    // 360 - 16.
    m_more->move(width() - kIntroPadding - m_more->width() + 8, y);
}

void ChatIntroWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void ChatIntroWidget::changeEvent(QEvent *event)
{
    // No height is cached here, so having the layout ask again is enough to measure the text
    // afresh.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void ChatIntroWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Frosted: a light translucent panel whose rim catches the light.
    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(ui::AppColors::white90(), 1));
    p.setBrush(ui::AppColors::white70());
    p.drawRoundedRect(panel, kIntroRadius, kIntroRadius);

    const int contentWidth = width() - 2 * kIntroPadding;
    // Centres the 20-pixel icon in the 24-pixel greeting line, 2 below its top.
    const QRectF icon(kIntroPadding, kIntroPadding + (kGreetingHeight - kGreetingIcon) / 2.0, kGreetingIcon,
                      kGreetingIcon);
    ui::KitIcons::paint(p, icon, QStringLiteral("assets/images/chat/chat_greeting_icon.png"));
    const int textLeft = kIntroPadding + kGreetingIcon + 6;
    const QFont greetingFont = introGreetingFont();
    p.setFont(greetingFont);
    p.setPen(QColor::fromRgba(ui::palette::ink));
    // Runs from the text's left edge to the right padding: at width 360, 16 + 328 - 42 = 302. A
    // very narrow card gets 0 rather than a negative width.
    const int greetingWidth = std::max(0, kIntroPadding + contentWidth - textLeft);
    const QString elided = QFontMetrics(greetingFont).elidedText(m_greeting, Qt::ElideRight, greetingWidth);
    p.drawText(QRectF(textLeft, kIntroPadding, greetingWidth, kGreetingHeight), Qt::AlignVCenter | Qt::AlignLeft,
               elided);

    if (!m_introduction.isEmpty()) {
        p.setFont(introTextFont());
        p.setPen(QColor::fromRgba(ui::palette::secondaryText));
        // The same sum with which heightForWidth() reaches the introduction: 16 + 24 + 8 = 48.
        const int top = kIntroPadding + kGreetingHeight + kIntroGap;
        // Width, font and word wrap must match introductionHeight(), or the lines would break
        // elsewhere than measured and could run into the buttons.
        p.drawText(QRectF(kIntroPadding, top, contentWidth, introductionHeight(width())),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_introduction);
    }
}

}  // namespace app
