/*
 * Paints the glyphs, buttons and cards of the voice pages and swaps the content of their list.
 * paintGlyph() is the base: the round buttons, the tiles and the card's badge draw through it. A
 * card paints its own texts and progress bar, while its play and delete buttons are real child
 * widgets placed over the painting, so both must use the same measures. VoiceListArea turns card
 * signals into signals with an index, and rebuilds its content just when the form or the data
 * behind it changes.
 */
#include "app/presentation/voice/voice_widgets.h"

#include "app/presentation/account/account_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/pull_to_refresh_widget.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace app::voice {

using namespace app::ui;

namespace {

// sizeHint(), place() and paintEvent() of the card all compute from these, which keeps the child
// buttons on top of the painted bar and header.
constexpr int kCardPadding = 16;
constexpr int kBadge = 40;
constexpr int kBarHeight = 40;
constexpr int kPlayDiameter = 28;

QColor rgba(QRgb v) { return QColor::fromRgba(v); }

QLabel *centredLabel(const QString &text, int size, int weight, QRgb colour)
{
    auto *label = new QLabel(text);
    label->setFont(AppFonts::font(size, weight));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, rgba(colour));
    label->setPalette(pal);
    return label;
}

// A picture without focus or press handling, for places where a GlyphButton would wrongly look
// clickable to the keyboard.
class GlyphTile : public QWidget {
public:
    GlyphTile(Glyph glyph, int size, QRgb colour) : m_glyph(glyph), m_colour(colour) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintGlyph(p, QRectF(rect()), m_glyph, rgba(m_colour));
    }

private:
    Glyph m_glyph;
    QRgb m_colour;
};

}  // namespace

// The shapes are given on a 24 by 24 grid, scaled to the shorter side of `box` and centred in it.
// A box of 48 by 72 scales by 2 and moves the glyph down by 12. The painter is restored at the
// end, so callers can go on in their own coordinates.
void paintGlyph(QPainter &p, const QRectF &box, Glyph glyph, const QColor &colour)
{
    p.save();
    p.translate(box.topLeft());
    const qreal s = std::min(box.width(), box.height());
    p.translate((box.width() - s) / 2, (box.height() - s) / 2);
    p.scale(s / 24.0, s / 24.0);
    // Its width is in grid units, so strokes grow with the glyph.
    QPen pen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Filled shapes are the default; the outlined glyphs below switch to the pen and drop the
    // brush, since an open path would otherwise be filled.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    QPainterPath path;
    switch (glyph) {
    case Glyph::play:
        path.moveTo(8, 5);
        path.lineTo(19, 12);
        path.lineTo(8, 19);
        path.closeSubpath();
        p.drawPath(path);
        break;
    case Glyph::pause:
        p.drawRoundedRect(QRectF(6.5, 5, 4, 14), 1, 1);
        p.drawRoundedRect(QRectF(13.5, 5, 4, 14), 1, 1);
        break;
    case Glyph::stop: p.drawRoundedRect(QRectF(6, 6, 12, 12), 2, 2); break;
    case Glyph::mic:
        p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        // The body above is filled; from here on the holder and stem are strokes.
        p.setBrush(Qt::NoBrush);
        p.setPen(pen);
        path.moveTo(5.5, 11);
        path.cubicTo(5.5, 19, 18.5, 19, 18.5, 11);
        p.drawPath(path);
        // The curve's lowest point is at y = 17, so the stem starts within its stroke and the two
        // join.
        p.drawLine(QPointF(12, 17.5), QPointF(12, 21));
        break;
    case Glyph::bin:
        p.setBrush(Qt::NoBrush);
        p.setPen(pen);
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.5));
        p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
        p.drawLine(QPointF(14, 3.5), QPointF(14.5, 6.5));
        path.moveTo(6, 6.5);
        path.lineTo(7, 20);
        path.lineTo(17, 20);
        path.lineTo(18, 6.5);
        p.drawPath(path);
        p.drawLine(QPointF(10, 10), QPointF(10, 16.5));
        p.drawLine(QPointF(14, 10), QPointF(14, 16.5));
        break;
    case Glyph::plus:
        p.setBrush(Qt::NoBrush);
        p.setPen(pen);
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Glyph::close:
        p.setBrush(Qt::NoBrush);
        p.setPen(pen);
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Glyph::tick:
        p.setBrush(Qt::NoBrush);
        p.setPen(pen);
        path.moveTo(5, 12.5);
        path.lineTo(10, 17.5);
        path.lineTo(19, 7);
        p.drawPath(path);
        break;
    case Glyph::error:
        p.setBrush(Qt::NoBrush);
        p.setPen(pen);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        // The round cap turns this single point into the dot of the exclamation mark.
        p.drawPoint(QPointF(12, 16.5));
        break;
    }
    p.restore();
}

GlyphButton::GlyphButton(Glyph glyph, const QString &label, int diameter, QWidget *parent)
    : QAbstractButton(parent), m_glyph(glyph), m_diameter(diameter), m_ink(rgba(palette::textGrey))
{
    setFixedSize(diameter, diameter);
    setToolTip(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

// Changes the drawing alone. A caller whose button changes its meaning must also set the tooltip
// and accessible name.
void GlyphButton::setLook(Glyph glyph, QColor fill, QColor ink)
{
    m_glyph = glyph;
    m_fill = fill;
    m_ink = ink;
    update();
}

void GlyphButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel is kept free so that smoothed edges are not cut off.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A fully transparent fill, as the card's delete button has, skips the disc.
    if (m_fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? m_fill.darker(110) : m_fill);
        p.drawEllipse(box);
    }
    // The glyph takes the middle 56 %: a button of 104 has a disc of 102, an inset of 22.44 and a
    // glyph of about 57.
    const qreal inset = box.width() * 0.22;
    paintGlyph(p, box.adjusted(inset, inset, -inset, -inset), m_glyph, isEnabled() ? m_ink : rgba(palette::faintText));
    if (showsFocusRing(this))
        paintFocusRing(p, box, box.width() / 2);
}

// Activation keys go through click(), so they send the same signal as the mouse and do nothing on
// a disabled button. Other keys stay with the base class.
void GlyphButton::keyPressEvent(QKeyEvent *event)
{
    if (isActivationKey(event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

TextAction::TextAction(const QString &text, QWidget *parent) : QAbstractButton(parent), m_colour(rgba(palette::symbolGrey))
{
    setText(text);
    setFont(AppFonts::font(16, 500));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
}

void TextAction::setColour(QColor colour)
{
    m_colour = colour;
    update();
}

// Leaves 12 pixels on either side of the text. The font is set in the constructor, so the measure
// matches what paintEvent() draws.
QSize TextAction::sizeHint() const { return {QFontMetrics(font()).horizontalAdvance(text()) + 24, 36}; }

void TextAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    p.setPen(m_colour);
    p.drawText(rect(), Qt::AlignCenter, text());
    if (showsFocusRing(this))
        paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 8);
}

void TextAction::keyPressEvent(QKeyEvent *event)
{
    if (isActivationKey(event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

VoiceCard::VoiceCard(const PersonalVoiceData &voice, Look look, QWidget *parent)
    : QWidget(parent), m_voice(voice), m_look(look), m_play(new GlyphButton(Glyph::play, QStringLiteral("播放"), kPlayDiameter, this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(voice.voiceName.value_or(QStringLiteral("未命名声音")));
    setCursor(Qt::PointingHandCursor);
    // Keeps the layout from squeezing the card below its painted rows.
    setMinimumHeight(sizeHint().height());
    connect(m_play, &QAbstractButton::clicked, this, &VoiceCard::playTapped);
    // The delete button is made here or not at all; later looks cannot add it.
    if (look.deletable) {
        m_bin = new GlyphButton(Glyph::bin, QStringLiteral("删除"), 32, this);
        m_bin->setLook(Glyph::bin, Qt::transparent, rgba(palette::actionDelete));
        connect(m_bin, &QAbstractButton::clicked, this, &VoiceCard::deleteTapped);
    }
    // Comes last because it sets up the play button and must find m_look.deletable already stored.
    setLook(look);
}

// Takes over playing, position and selection, but keeps `deletable` from construction. Looks built
// for a playback update may leave that flag out.
void VoiceCard::setLook(Look look)
{
    look.deletable = m_look.deletable;
    m_look = look;
    m_play->setLook(look.playing ? Glyph::pause : Glyph::play,
                    look.playing ? rgba(palette::primary) : rgba(palette::closeButtonFill),
                    look.playing ? rgba(palette::white) : rgba(palette::textGrey));
    m_play->setToolTip(look.playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
    m_play->setAccessibleName(m_play->toolTip());
    update();
}

QString VoiceCard::timeText() const
{
    // Rounded down, so a second shows once it has fully passed: 61.9 reads as "01:01" before the
    // slash.
    return minutesSeconds(static_cast<qint64>(std::floor(m_look.position))) + QLatin1Char('/') + m_voice.formattedDuration();
}

QSize VoiceCard::sizeHint() const
{
    // Two paddings, the badge row, a gap of 12, the bar, a gap of 10 and the date line: 32 + 40 +
    // 12 + 40 + 10 + 18 = 152.
    return {320, kCardPadding * 2 + kBadge + 12 + kBarHeight + 10 + 18};
}

void VoiceCard::resizeEvent(QResizeEvent *) { place(); }

void VoiceCard::place()
{
    // Must equal the top of the bar in paintEvent(): 16 + 40 + 12 = 68. The play button then sits
    // at y = 74, centred in the bar's 40 pixels.
    const int barTop = kCardPadding + kBadge + 12;
    m_play->move(kCardPadding + 6, barTop + (kBarHeight - kPlayDiameter) / 2);
    // Depends on the width, which is why place() runs on each resize. At a width of 320 the button
    // is at x = 272.
    if (m_bin)
        m_bin->move(width() - kCardPadding - 32, kCardPadding + (kBadge - 32) / 2);
}

void VoiceCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The extra pixel at the bottom leaves room for the shadow, which is the same shape moved down
    // by 1.5 and painted first.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::black05());
    p.drawRoundedRect(card.translated(0, 1.5), 12, 12);
    p.setPen(QPen(rgba(palette::navBorder), 1));
    p.setBrush(rgba(palette::white));
    p.drawRoundedRect(card, 12, 12);
    if (m_look.selected)
        paintSelectionMark(p, card, 12);

    // Badge.
    const QRectF badge(kCardPadding, kCardPadding, kBadge, kBadge);
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(palette::moneyOrange));
    p.drawRoundedRect(badge, 10, 10);
    paintGlyph(p, badge.adjusted(9, 9, -9, -9), Glyph::mic, rgba(palette::white));

    // Name and description.
    const qreal textLeft = badge.right() + 12;
    // The delete button and the selection mark each take room from the texts. At a width of 320
    // the texts start at 68 and end at 304, or at 236 with both present, which leaves 168.
    qreal textRight = width() - kCardPadding;
    if (m_bin)
        textRight -= 40;
    if (m_look.selected)
        textRight -= 28;
    // A very narrow card would give a negative width.
    const qreal textWidth = std::max<qreal>(0, textRight - textLeft);
    const QString description = m_voice.description.value_or(QString());
    const QFont nameFont = AppFonts::font(16, 600);
    const QFont smallFont = AppFonts::font(12);
    p.setFont(nameFont);
    p.setPen(rgba(palette::titleText));
    const QString name = m_voice.voiceName.value_or(QStringLiteral("未命名声音"));
    // Without a description the name moves to the middle of the badge, from y = 16 to y = 25.
    const qreal nameTop = description.isEmpty() ? badge.top() + (kBadge - 22) / 2.0 : badge.top();
    p.drawText(QRectF(textLeft, nameTop, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, int(textWidth)));
    if (!description.isEmpty()) {
        p.setFont(smallFont);
        p.setPen(rgba(palette::symbolGrey));
        p.drawText(QRectF(textLeft, badge.top() + 22, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(smallFont).elidedText(description, Qt::ElideRight, int(textWidth)));
    }

    // Player bar.
    const QRectF bar(kCardPadding, badge.bottom() + 12, width() - 2 * kCardPadding, kBarHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(palette::barBackground));
    p.drawRoundedRect(bar, 8, 8);
    p.setFont(smallFont);
    const QString time = timeText();
    const int timeWidth = QFontMetrics(smallFont).horizontalAdvance(time);
    // Starts 12 pixels after the play button, whose place in place() is also 6 pixels inside the
    // bar.
    const qreal trackLeft = bar.left() + 6 + kPlayDiameter + 12;
    // The time is measured first, because the track gets what its text leaves over.
    const qreal trackRight = bar.right() - 12 - timeWidth - 12;
    const QRectF track(trackLeft, bar.center().y() - 2, std::max<qreal>(0, trackRight - trackLeft), 4);
    p.setBrush(rgba(palette::closeButtonFill));
    p.drawRoundedRect(track, 2, 2);
    const qint64 total = m_voice.duration.value_or(0);
    // An unset or zero duration gives no progress instead of a division by zero. 15 of 60 seconds
    // give 0.25. The clamp matters because the duration is in whole seconds and the position may
    // run past it, as 10.4 of 10 does.
    const double share = total > 0 ? std::clamp(m_look.position / double(total), 0.0, 1.0) : 0.0;
    if (share > 0) {
        // A paused sample keeps its progress, drawn in grey.
        p.setBrush(rgba(m_look.playing ? palette::primary : palette::symbolGrey));
        p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * share, 4), 2, 2);
    }
    p.setPen(rgba(palette::symbolGrey));
    p.drawText(QRectF(bar.right() - 12 - timeWidth, bar.top(), timeWidth, bar.height()), Qt::AlignVCenter | Qt::AlignRight, time);

    // Dates.
    const QRectF bottom(kCardPadding, bar.bottom() + 10, bar.width(), 18);
    p.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, m_voice.formattedCreateTime());
    // Without a size the right side stays blank.
    if (m_voice.fileSize)
        p.drawText(bottom, Qt::AlignRight | Qt::AlignVCenter, m_voice.formattedFileSize());

    // Painted last so that nothing covers the ring.
    if (showsFocusRing(this))
        paintFocusRing(p, card, 12);
}

void VoiceCard::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the card and released outside does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void VoiceCard::keyPressEvent(QKeyEvent *event)
{
    if (isActivationKey(event)) {
        Q_EMIT tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

VoiceListArea::VoiceListArea(std::function<void()> onPull, QWidget *parent) : QWidget(parent), m_scroll(new QScrollArea)
{
    // The content follows the width of the viewport, so the cards shorten their texts instead of
    // scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Together with the unfilled content widget in show(), this lets the page background through.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_refresh = new PullToRefreshWidget(m_scroll, {.onRefresh = [onPull]() -> QCoro::Task<> {
                                                       // Not awaited: the reload shows through the state.
                                                       onPull();
                                                       co_return;
                                                   }});
    m_refresh->setEnablePullUp(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_refresh);
}

// Replaces the content, or just updates the cards when form and data are unchanged. Playback
// states arrive often, and a rebuild for each would lose the scroll position, the focus and a
// press in progress. The spinner and the empty form have no data to compare, so the same form is
// enough there.
void VoiceListArea::show(Form form, const QList<PersonalVoiceData> &voices, const QList<VoiceCard::Look> &looks, const QString &error)
{
    if (m_form == form && (form != Form::cards || voices == m_voices) && (form != Form::failed || error == m_error)) {
        // Bounded by both lists, so a shorter `looks` leaves the remaining cards as they are.
        for (int i = 0; i < m_cards.size() && i < looks.size(); ++i)
            m_cards.at(i)->setLook(looks.at(i));
        return;
    }
    m_form = form;
    m_voices = voices;
    m_error = error;
    // Drops the pointers alone; the cards belong to the old content and go with it below.
    m_cards.clear();
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(12);
    switch (form) {
    case Form::cards:
        for (int i = 0; i < voices.size(); ++i) {
            // value() gives a default look when `looks` is shorter than `voices`.
            auto *card = new VoiceCard(voices.at(i), looks.value(i));
            // The captured index fits this list alone. A changed list does not reuse the cards but
            // builds new ones with new indexes.
            connect(card, &VoiceCard::tapped, this, [this, i] { Q_EMIT cardTapped(i); });
            connect(card, &VoiceCard::playTapped, this, [this, i] { Q_EMIT playTapped(i); });
            connect(card, &VoiceCard::deleteTapped, this, [this, i] { Q_EMIT deleteTapped(i); });
            m_cards.append(card);
            column->addWidget(card);
        }
        // Takes the spare height, so a few cards stay at the top.
        column->addStretch();
        break;
    case Form::spinner: {
        auto *spinner = new CircularProgress;
        spinner->setObjectName(QStringLiteral("voicesSpinner"));
        column->addStretch();
        column->addWidget(spinner, 0, Qt::AlignCenter);
        column->addStretch();
        break;
    }
    case Form::empty: {
        auto *empty = emptyVoicesView();
        empty->setFixedHeight(200);
        column->addStretch();
        column->addWidget(empty);
        // Twice the stretch of the one above puts the view over the middle: of 300 spare pixels,
        // 100 go above and 200 below.
        column->addStretch(2);
        break;
    }
    case Form::failed:
        column->addStretch();
        column->addWidget(failedVoicesView(error, [this] { Q_EMIT retry(); }));
        column->addStretch(2);
        break;
    }
    // Later: a button of the old content may be the one whose signal got us here.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    // setWidget() deletes a widget the area still holds at once, so the old content had to be
    // taken out first.
    m_scroll->setWidget(content);
}

QWidget *emptyVoicesView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("emptyVoices"));
    auto *column = new QVBoxLayout(view);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(8);
    column->addWidget(new GlyphTile(Glyph::mic, 56, palette::faintText), 0, Qt::AlignHCenter);
    column->addWidget(centredLabel(QStringLiteral("暂无声音文件"), 16, 500, palette::textGrey));
    column->addWidget(centredLabel(QStringLiteral("快去录制你的第一个声音吧"), 13, 400, palette::symbolGrey));
    return view;
}

// The callback is moved into a connection bound to the view, so it lives as long as the view does.
// In the list it sends `retry` on, and the page decides how to reload.
QWidget *failedVoicesView(const QString &error, std::function<void()> retry)
{
    auto *view = new ui::ErrorView;
    view->setObjectName(QStringLiteral("failedVoices"));
    view->setTitle(QStringLiteral("加载失败"));
    view->setMessage(error);
    QObject::connect(view, &ui::ErrorView::retry, view, [retry = std::move(retry)] { retry(); });
    return view;
}

}  // namespace app::voice
