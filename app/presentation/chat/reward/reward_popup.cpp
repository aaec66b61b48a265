/*
 * Shows the tip dialogue as a dimmed layer with a card over its host widget, and paints the chips,
 * the button and the card's picture itself. A click or an edit calls the cubit; its change signal
 * runs `apply`, which writes the state back to the visibility, the chips, the confirm button and
 * the amount field. The chip and edit handlers also write back directly, for the case where the
 * state stays equal and no signal comes. When it opens, the popup moves to the window its page is
 * in and follows that window's size through an event filter.
 */
#include "app/presentation/chat/reward/reward_popup.h"

#include "app/presentation/chat/reward/reward_cubit.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/navigation.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QChildEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <utility>

namespace app {

using ui::AppColors;
using ui::AppFonts;
namespace palette = ui::palette;

namespace {

// One digit 1-9 and at most three more: 1 to 9999. Only ASCII digits count, so the
// text always parses as the number it shows.
QString rewardAmountPrefix(const QString &text)
{
    // The match ends at the first character that does not fit: "12a4" gives "12" and "12345" gives
    // "1234". Without a match the captured text is empty.
    static const QRegularExpression pattern(QStringLiteral("^[1-9][0-9]{0,3}"));
    return pattern.match(text).captured(0);
}

QColor rewardInk(double opacity = 1.0) { return AppColors::withOpacity(palette::rewardInk, opacity); }

class RewardChip : public QAbstractButton {
public:
    RewardChip(int amount, QWidget *parent) : QAbstractButton(parent)
    {
        // Checked marks the chosen preset; the holder decides, never the click itself.
        setCheckable(true);
        setFixedSize(46, 32);
        setText(QString::number(amount));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        // Half a pixel in on each side, so the one pixel outline falls on whole pixels and is not
        // cut at the widget's edge: 46 x 32 becomes 45 x 31, with a radius of 15.5.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(selected ? Qt::NoPen : QPen(rewardInk(underMouse() ? 0.35 : 0.12), 1));
        p.setBrush(selected ? QColor::fromRgba(palette::rewardChipSelected) : QColor::fromRgba(palette::white));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (ui::showsFocusRing(this)) {
            p.setPen(QPen(QColor::fromRgba(palette::primary), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.height() / 2 - 1, r.height() / 2 - 1);
        }
        p.setFont(AppFonts::font(15, 600));
        p.setPen(selected ? QColor::fromRgba(palette::white) : rewardInk());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

class RewardConfirmButton : public QAbstractButton {
public:
    explicit RewardConfirmButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(212, 38);
        setText(QStringLiteral("确认打赏"));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Dimmed only while a tip is on its way.
        p.setOpacity(isEnabled() ? 1.0 : 0.55);
        const QRectF r = rect();
        QLinearGradient fill(r.topLeft(), r.topRight());
        fill.setColorAt(0, QColor::fromRgba(palette::rewardButtonLight));
        fill.setColorAt(1, QColor::fromRgba(palette::rewardButtonDark));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (ui::showsFocusRing(this)) {
            p.setPen(QPen(QColor::fromRgba(palette::white), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(2, 2, -2, -2), r.height() / 2 - 2, r.height() / 2 - 2);
        }
        p.setFont(AppFonts::font(16, 600));
        p.setPen(QColor::fromRgba(palette::white));
        p.drawText(r, Qt::AlignCenter, text());
    }
};

// The card's picture, and the line under the amount field.
class RewardCard : public QWidget {
public:
    explicit RewardCard(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(RewardPopup::cardWidth, RewardPopup::cardHeight);
    }

    // Set by the popup once the field exists; while it is null no line is drawn.
    QLineEdit *field = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::KitIcons::paint(p, QRectF(rect()), QStringLiteral("assets/images/chat/chat_reward_bg.png"));
        if (field) {
            const QRect g = field->geometry();
            p.setPen(QPen(rewardInk(field->hasFocus() ? 0.9 : 0.5), 1));
            // `right()` and `bottom()` name the last pixel inside the rectangle. A field 50 wide
            // ends at left + 49, so the 1 added gives a line of the full 50, and the 0.5 centres
            // it on the field's last pixel row.
            p.drawLine(QPointF(g.left(), g.bottom() + 0.5), QPointF(g.right() + 1, g.bottom() + 0.5));
        }
    }
};

// The colour goes in through the palette's `WindowText` role, which a label uses for its text.
QLabel *rewardLabel(const QString &text, qreal size, int weight, QColor color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(AppFonts::font(size, weight));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

}  // namespace

RewardPopup::RewardPopup(RewardCubit *cubit, QWidget *parent) : QWidget(parent), m_cubit(cubit)
{
    setAccessibleName(QStringLiteral("打赏"));
    // Over the window, it holds the keys until it closes.
    ui::keepFocusWithin(this);
    auto *card = new RewardCard(this);
    m_card = card;

    auto *title = rewardLabel(QStringLiteral("打赏喜欢的分身"), 18, 600, rewardInk(), card);
    title->setAlignment(Qt::AlignCenter);
    title->setGeometry(0, 97, cardWidth, 26);
    auto *subtitle = rewardLabel(QStringLiteral("你的支持将帮助我进化出更多智慧"), 13, 400, rewardInk(0.7), card);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setGeometry(0, 97 + 26 + 7, cardWidth, 19);

    // Four chips of 46 with three gaps of 10 make 184 + 30 = 214. The 46 repeats the width fixed
    // in `RewardChip`, so the two must change together.
    const int chipsWidth = int(RewardCubit::presetAmounts.size()) * 46 + (int(RewardCubit::presetAmounts.size()) - 1) * 10;
    int x = (cardWidth - chipsWidth) / 2;
    for (int amount : RewardCubit::presetAmounts) {
        auto *chip = new RewardChip(amount, card);
        chip->setObjectName(QStringLiteral("rewardChip%1").arg(amount));
        // The heights and gaps of the title and subtitle add up to a top of 173; moving either
        // text means changing this sum too.
        chip->move(x, 97 + 26 + 7 + 19 + 24);
        x += 46 + 10;
        connect(chip, &QAbstractButton::clicked, this, [this, amount] {
            if (!m_cubit)
                return;
            // The click has already toggled the chip. Clicking the chosen one again unchecks it
            // while the state stays equal, so no signal would restore the mark: `markChosenChip`
            // does it here.
            m_cubit->selectRewardAmount(amount);
            markChosenChip();
        });
        m_chips.append(chip);
    }
    // Opened, the keyboard is on the first amount: the popup itself shows nothing of it.
    ui::startFocusOn(m_chips.first());

    // "其他数额 [____] 积分", centred, its foot 86 pixels above the card's.
    const QFont rowFont = AppFonts::font(14, 400);
    auto *before = rewardLabel(QStringLiteral("其他数额 "), 14, 400, rewardInk(), card);
    auto *after = rewardLabel(QStringLiteral(" 积分"), 14, 400, rewardInk(), card);
    m_customField = new QLineEdit(card);
    m_customField->setObjectName(QStringLiteral("rewardCustomAmount"));
    m_customField->setAccessibleName(QStringLiteral("其他数额"));
    m_customField->setFrame(false);
    m_customField->setAlignment(Qt::AlignCenter);
    m_customField->setInputMethodHints(Qt::ImhDigitsOnly);
    m_customField->setFont(AppFonts::font(15, 600));
    {
        QPalette pal = m_customField->palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Text, rewardInk());
        m_customField->setPalette(pal);
    }
    card->field = m_customField;
    const QFontMetrics metrics(rowFont);
    // The labels get exactly the width of their text, spaces included, measured in the font they
    // are drawn with. Together with the 50 of the field this centres the three as one line.
    const int beforeWidth = metrics.horizontalAdvance(before->text());
    const int afterWidth = metrics.horizontalAdvance(after->text());
    const int rowHeight = 24;
    const int rowTop = cardHeight - 86 - rowHeight;
    int rowX = (cardWidth - (beforeWidth + 50 + afterWidth)) / 2;
    before->setGeometry(rowX, rowTop, beforeWidth, rowHeight);
    rowX += beforeWidth;
    m_customField->setGeometry(rowX, rowTop, 50, rowHeight);
    rowX += 50;
    after->setGeometry(rowX, rowTop, afterWidth, rowHeight);
    // `textEdited` comes only from the user's edits, not from `setText`, so the handler can
    // correct the text without calling itself.
    connect(m_customField, &QLineEdit::textEdited, this, &RewardPopup::onCustomAmountEdited);
    // The line under the field is painted by the card, so the filter watches the field's focus to
    // have the card repainted.
    m_customField->installEventFilter(this);

    auto *confirm = new RewardConfirmButton(card);
    confirm->setObjectName(QStringLiteral("rewardConfirm"));
    // The button is 38 high, so its top lies 62 above the card's foot, which leaves 24 below the
    // amount row.
    confirm->move(34, cardHeight - 24 - confirm->height());
    connect(confirm, &QAbstractButton::clicked, this, [this] {
        if (m_cubit)
            m_cubit->confirmReward();
    });
    m_confirm = confirm;

    m_close = new ui::NavigationItem(QStringLiteral("assets/images/nav/nav_close_icon.png"),
                                     [this] {
                                         if (m_cubit)
                                             m_cubit->setReward(false);
                                     },
                                     30, this);
    m_close->setObjectName(QStringLiteral("rewardClose"));
    m_close->setAccessibleName(QStringLiteral("关闭"));

    // Kept apart from `parentWidget()`, which changes when the popup is moved to the window; each
    // opening asks the page again which window it is in.
    m_page = parent;
    if (parent) {
        coverHost(parent);
        // Lent to the window while shown: it goes with the page all the same.
        connect(parent, &QObject::destroyed, this, [this] { delete this; });
    }
    connect(cubit, &StateHolder::changed, this, &RewardPopup::apply);
    // The signal tells only of later changes, so the state the cubit already has is applied once
    // by hand.
    apply();
}

// Makes `host` the parent, fills it and watches its events. The filter leaves the old host first,
// so that one's resizes no longer reach the popup. Installing it again on the same host does not
// double it. `setParent` hides a widget, so this has to run before the popup is shown.
void RewardPopup::coverHost(QWidget *host)
{
    if (QWidget *old = parentWidget(); old && old != host)
        old->removeEventFilter(this);
    if (parentWidget() != host)
        setParent(host);
    host->installEventFilter(this);
    setGeometry(host->rect());
}

bool RewardPopup::eventFilter(QObject *watched, QEvent *event)
{
    // The popup is in no layout, so it takes over the host's new size itself. Its own arrival is
    // also reported as a `ChildAdded`, hence the test for `this`.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    else if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible()
             && static_cast<QChildEvent *>(event)->child() != this)
        raise();  // stays above what the window adds while it is open (a new header)
    else if (watched == m_customField && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_card->update();
    return QWidget::eventFilter(watched, event);
}

void RewardPopup::apply()
{
    if (!m_cubit)
        return;
    const RewardState &state = m_cubit->state();
    // Read before `coverHost` and `setVisible`, which both change it: the steps below need to know
    // whether this call is the one that opens the popup.
    const bool wasVisible = isVisible();
    if (state.showReward && !wasVisible && m_page)
        coverHost(m_page->window());
    setVisible(state.showReward);
    // While hidden, the controls keep their old values; the next opening sets them all before the
    // focus is placed.
    if (!state.showReward)
        return;
    markChosenChip();
    m_confirm->setEnabled(!state.isConfirming);
    mirrorCustomAmount();
    // Only on opening. State changes also arrive while the user types, and taking the focus then
    // would pull it out of the amount field.
    if (!wasVisible) {
        raise();
        if (QWidget *start = ui::startControlIn(this))
            start->setFocus(Qt::OtherFocusReason);
    }
}

void RewardPopup::markChosenChip()
{
    if (!m_cubit)
        return;
    // No choice becomes 0, which is the text of no chip, so all of them are unchecked, as after an
    // amount was typed.
    const int chosen = m_cubit->state().selectedRewardAmount.value_or(0);
    for (QAbstractButton *chip : std::as_const(m_chips))
        chip->setChecked(chip->text().toInt() == chosen);
}

void RewardPopup::onCustomAmountEdited(const QString &text)
{
    // Pasting "12345" leaves "1234" in the field and sends 1234 to the cubit, which also clears
    // the preset.
    const QString kept = rewardAmountPrefix(text);
    if (kept != text)
        m_customField->setText(kept);
    if (!m_cubit)
        return;
    m_cubit->setCustomRewardAmount(kept.isEmpty() ? std::nullopt : std::optional<int>(kept.toInt()));
    // An equal state is not published: put the field right here as well.
    mirrorCustomAmount();
}

void RewardPopup::mirrorCustomAmount()
{
    if (!m_cubit)
        return;
    const QString shown = QString::number(m_cubit->state().customRewardAmount);
    // Setting the text moves the cursor to its end. Leaving equal text alone lets the user edit in
    // the middle of a number, though this runs after every edit.
    if (m_customField->text() == shown)
        return;
    m_customField->setText(shown);
    m_customField->setCursorPosition(int(shown.size()));
}

void RewardPopup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::black60());
}

void RewardPopup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The card is centred across but keeps a fixed distance from the top; the close button hangs
    // 27 below it. Both must therefore exist before the first resize arrives.
    const int x = (width() - cardWidth) / 2;
    m_card->move(x, cardTop);
    m_close->move((width() - m_close->width()) / 2, cardTop + cardHeight + 27);
}

void RewardPopup::keyPressEvent(QKeyEvent *event)
{
    // Keys come here when the focused child leaves them unhandled. Escape closes through the
    // cubit, as the close button does, so the state and the visible popup stay in step.
    if (event->key() == Qt::Key_Escape && m_cubit) {
        m_cubit->setReward(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Accepted mouse and wheel events go no further up to the host, so the page behind does not react.
// A press on the dimmed area does not close the popup.
void RewardPopup::mousePressEvent(QMouseEvent *event) { event->accept(); }
void RewardPopup::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
void RewardPopup::wheelEvent(QWheelEvent *event) { event->accept(); }

}  // namespace app
