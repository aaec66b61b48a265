/*
 * Draws the phone home and turns input on it into navigation. The screen listens to its cubit and,
 * on each change, picks one of four stacked views and hands the current avatar's sessions to a
 * hand-painted scrolling list. That list measures its entries when the width or the sessions
 * change, then uses the measurements for painting, hit testing and keyboard scrolling, while its
 * scroll offset sets how solid the navigation bar looks. The drawer depends on being signed in and
 * having a current avatar code, and the share sheet is a separate dialog working on its own copy
 * of the avatar. Work that may finish after the screen is gone checks a guarded pointer first.
 */
#include "app/presentation/avatar_home/avatar_base_screen.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/services/share/share_helper.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/connectivity_util.h"
#include "app/core/utils/date_time_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/avatar_home/avatar_base_cubit.h"
#include "app/presentation/avatar_home/avatar_home_drawer.h"
#include "app/presentation/avatar_home/home_navigation.h"
#include "app/presentation/avatar_home/home_repository.h"
#include "app/presentation/avatar_home/home_widgets.h"
#include "app/presentation/avatar_page/avatar_sidebar_cubit.h"
#include "app/presentation/frame/frame_style.h"
#include "app/routes/route_args.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/snack_bar.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/privacy_policy_dialog.h"
#include "app/ui/kit/pull_to_refresh_widget.h"
#include "app/ui/kit/kit_parts.h"

#include <QPointer>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace app {

using ui::palette::pageBackgroundLight;

namespace {

constexpr int kNavHeight = 44;
constexpr int kFadeDistance = 160;
constexpr int kEntryMargin = 16;
constexpr int kHeaderRow = 24;
constexpr int kCardPad = 12;
constexpr int kTitleLine = 20;
constexpr int kContentLine = 18;
// Room below a card that has a reply: the 6 pixel gap and the 40 pixel bubble drawn by
// paintEvent(). The three have to change together.
constexpr int kReplyRoom = 46;
constexpr int kMenuBlock = 36 + 16;  // the avatar row and its gap above the first session

QFont titleFont() { return ui::AppFonts::font(13, 500); }
// Used both for wrapping in relayout() and for drawing in paintEvent(); with two different fonts
// the wrapped lines would no longer fit the card.
QFont contentFont() { return ui::AppFonts::font(12); }
QFont timeFont() { return ui::AppFonts::font(12); }

// Up to `maxLines` lines of `text` at `width`, the last one cut with an ellipsis.
QStringList wrappedLines(const QString &text, const QFont &font, qreal width, int maxLines)
{
    // Empty text or no width gives no lines, and relayout() then leaves the content block out of
    // the card's height.
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
        // When the last permitted line stops short of the end, it is rebuilt from all the text
        // from its start onwards, so the ellipsis marks a real cut. With three lines allowed and
        // text for five, the third is elided from what lines three to five would hold;
        // simplified() turns line breaks in that rest into spaces.
        if (lines.size() == maxLines && line.textStart() + line.textLength() < text.size()) {
            lines.last() = QFontMetricsF(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
    }
    layout.endLayout();
    for (QString &l : lines)
        l = l.trimmed();
    return lines;
}

// A summary title wins even when it is an empty string; the plain title is used just when the
// summary title is absent.
QString sessionTitle(const AiChatSession &s)
{
    if (s.summaryTitle)
        return *s.summaryTitle;
    return s.title.value_or(QString());
}

QString sessionContent(const AiChatSession &s) { return s.summaryContent ? s.summaryContent->content.value_or(QString()) : QString(); }

// The gradient circle is drawn at full size and the picture inset by one pixel on top of it, which
// leaves the gradient visible as a thin ring. The green dot comes last so that it lies over both.
void paintBadge(QPainter &p, const QRectF &box, bool appIcon)
{
    QLinearGradient ring(box.topLeft(), box.bottomRight());
    ring.setColorAt(0, QColor::fromRgba(ui::palette::gradientStart));
    ring.setColorAt(1, QColor::fromRgba(ui::palette::gradientEnd));
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawEllipse(box);
    const QRectF inner = box.adjusted(1, 1, -1, -1);
    if (appIcon) {
        QPainterPath clip;
        clip.addEllipse(inner);
        // The clip is undone before the dot is drawn, since the dot reaches outside the inner
        // circle and would be cut.
        p.save();
        p.setClipPath(clip);
        ui::KitIcons::paint(p, inner, QStringLiteral("assets/images/launch_icon.png"));
        p.restore();
    } else {
        ui::CustomNetImage::paintDefault(p, inner, ui::CustomNetImageType::avatar, false, ui::CornerRadii::all(inner.width() / 2),
                                         std::nullopt, inner.width() / 2);
    }
    p.setBrush(QColor::fromRgba(ui::palette::successGreen));
    p.setPen(QPen(Qt::white, 1));
    p.drawEllipse(QRectF(box.right() - 5, box.top(), 5, 5));
}

}  // namespace

AvatarSessionList::AvatarSessionList(AvatarBaseCubit *cubit, QWidget *parent) : QAbstractScrollArea(parent), m_cubit(cubit)
{
    setObjectName(QStringLiteral("avatarSessionList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("会话列表"));
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }"));
    verticalScrollBar()->setSingleStep(40);
    // The avatar row is a real child widget among painted entries, so it does not scroll by
    // itself: placeMenu() moves it on each scroll and each relayout.
    m_menu = new AvatarMenuWidget(cubit, viewport());
    placeMenu();
}

// Whitespace is removed inside the text too: "a b\n" becomes "ab", and a reply of blanks becomes
// empty. relayout(), cardRect() and paintEvent() all decide by this result whether there is a
// bubble, so they agree on the height of an entry.
QString AvatarSessionList::replyText(const AiChatSession &session)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return session.lastAssistantMessage.value_or(QString()).remove(space);
}

void AvatarSessionList::setTopPadding(int top)
{
    if (top == m_top)
        return;
    // The padding shifts the entries without changing their heights, so the measured layouts stay
    // valid and relayout() just renews the scroll range and the menu's place.
    m_top = top;
    relayout();
}

void AvatarSessionList::setSessions(QList<AiChatSession> sessions)
{
    if (sessions == m_sessions)
        return;
    m_sessions = std::move(sessions);
    // Keeps the selection inside the new list: index 5 becomes 2 in a list of three, an empty list
    // gives -1, and -1 for no selection stays -1.
    m_current = std::min(m_current, int(m_sessions.size()) - 1);
    // No viewport has a width of -1, so relayout() is forced to measure the new sessions although
    // the width is unchanged. Without this m_layouts would still describe the old list, and
    // painting indexes both lists with the same number.
    m_layoutWidth = -1;
    relayout();
}

// Distance from the top of the scrolled content to the first entry. Layout::top counts from here,
// so a viewport position is this value plus the entry's top minus the scroll value.
int AvatarSessionList::listTop() const { return m_top + kMenuBlock; }

void AvatarSessionList::relayout()
{
    const int width = viewport()->width();
    const int entryWidth = width - 2 * kEntryMargin;
    // A card is 24 pixels narrower than its entry, and cardRect() repeats the same sum. At a
    // viewport width of 375 the entry is 343, the card 319 and the text inside it 295 wide.
    const int cardWidth = entryWidth - 24;
    if (width != m_layoutWidth) {
        m_layoutWidth = width;
        m_layouts.resize(m_sessions.size());
        int y = 0;
        for (int i = 0; i < m_sessions.size(); ++i) {
            const AiChatSession &s = m_sessions.at(i);
            Layout &l = m_layouts[i];
            l.title = sessionTitle(s);
            l.contentLines = wrappedLines(sessionContent(s), contentFont(), cardWidth - 2 * kCardPad, 3);
            // With two content lines the card is 24 + 20 + 4 + 36 = 84 high. With a reply the
            // whole entry then takes 24 + 8 + 84 + 46 + 16 = 178. Without content the card shrinks
            // to 44.
            l.cardHeight = 2 * kCardPad + kTitleLine + (l.contentLines.isEmpty() ? 0 : 4 + kContentLine * int(l.contentLines.size()));
            l.top = y;
            l.height = kHeaderRow + 8 + l.cardHeight + (replyText(s).isEmpty() ? 0 : kReplyRoom) + kEntryMargin;
            y += l.height;
        }
        m_contentHeight = y;
    }
    const int total = listTop() + m_contentHeight + kBottomPadding;
    verticalScrollBar()->setPageStep(viewport()->height());
    // Content shorter than the viewport gives a range of zero. Setting the range can pull the
    // scroll value back, so the menu is placed after it.
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    placeMenu();
    viewport()->update();
}

void AvatarSessionList::placeMenu()
{
    m_menu->setGeometry(kEntryMargin, m_top - verticalScrollBar()->value(), std::max(0, viewport()->width() - 2 * kEntryMargin),
                        AvatarMenuWidget::kRowHeight);
}

// The result is in viewport coordinates and takes in the reply bubble, so a tap on the bubble
// counts as a tap on the entry. Dialogue type 2 sits on the left and other types on the right: at
// a width of 375 the card starts at x 16 or x 40. An index outside the list gives an empty
// rectangle.
QRect AvatarSessionList::cardRect(int index) const
{
    if (index < 0 || index >= m_layouts.size())
        return {};
    const AiChatSession &s = m_sessions.at(index);
    const Layout &l = m_layouts.at(index);
    const int entryWidth = viewport()->width() - 2 * kEntryMargin;
    const int cardWidth = entryWidth - 24;
    const bool left = s.dialogueType == 2;
    const int x = left ? kEntryMargin : kEntryMargin + entryWidth - cardWidth;
    const int y = listTop() + l.top + kHeaderRow + 8 - verticalScrollBar()->value();
    return QRect(x, y, cardWidth, l.cardHeight + (replyText(s).isEmpty() ? 0 : kReplyRoom));
}

int AvatarSessionList::entryAt(const QPoint &point) const
{
    const int y = point.y() + verticalScrollBar()->value() - listTop();
    if (y < 0 || m_layouts.isEmpty())
        return -1;
    // Finds the first entry that starts below the point; the one before it is the candidate. With
    // tops 0, 178 and 270, a y of 200 stops at the third entry and yields index 1. The card test
    // afterwards rejects taps on the header, on the gap between entries or beside the card.
    const auto it = std::upper_bound(m_layouts.cbegin(), m_layouts.cend(), y, [](int v, const Layout &l) { return v < l.top; });
    const int index = int(it - m_layouts.cbegin()) - 1;
    if (index < 0 || !cardRect(index).contains(point))
        return -1;
    return index;
}

void AvatarSessionList::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int offset = verticalScrollBar()->value();
    const int width = viewport()->width();
    // Behind the list: from clear white into the page colour over its first 400 pixels.
    const int start = m_top - offset;
    QLinearGradient fade(0, start, 0, start + 400);
    fade.setColorAt(0, ui::AppColors::withOpacity(ui::palette::white, 0));
    fade.setColorAt(0.4, QColor::fromRgba(pageBackgroundLight));
    // Nothing is painted above the start, so the header picture stays visible there. The page
    // colour is reached at 0.4 of the gradient, 160 pixels down, and holds from then on; the
    // second fill continues it to the bottom of the viewport.
    p.fillRect(QRect(0, start, width, 400), fade);
    p.fillRect(QRect(0, start + 400, width, std::max(0, viewport()->height() - start - 400)), QColor::fromRgba(pageBackgroundLight));

    const QRect clip = event->rect();
    const int firstY = clip.top() + offset - listTop();
    // Painting begins with the last entry that starts at or above the exposed area and ends at the
    // first one below it, so a long history costs no more than its visible part. An area above the
    // first entry gives index 0.
    auto it = std::upper_bound(m_layouts.cbegin(), m_layouts.cend(), firstY, [](int v, const Layout &l) { return v < l.top; });
    int i = std::max(0, int(it - m_layouts.cbegin()) - 1);
    const int entryWidth = width - 2 * kEntryMargin;
    for (; i < m_layouts.size(); ++i) {
        const Layout &l = m_layouts.at(i);
        const int top = listTop() + l.top - offset;
        if (top > clip.bottom())
            break;
        const AiChatSession &s = m_sessions.at(i);
        const bool left = s.dialogueType == 2;
        // Header: the badge and the time, on the entry's side.
        const QString time = DateTimeUtil::formatTimeWithAmPm(DateTimeUtil::timestampToDateTime(s.createTime.value_or(QString())));
        const qreal timeWidth = QFontMetricsF(timeFont()).horizontalAdvance(time);
        const QRectF badge = left ? QRectF(kEntryMargin, top, 24, 24) : QRectF(kEntryMargin + entryWidth - 24, top, 24, 24);
        paintBadge(p, badge, left);
        const QRectF timeBox = left ? QRectF(badge.right() + 6, top, timeWidth + 1, 24)
                                    : QRectF(badge.left() - 6 - timeWidth - 1, top, timeWidth + 1, 24);
        p.setFont(timeFont());
        p.setPen(QColor::fromRgba(ui::palette::historyTime));
        p.drawText(timeBox, Qt::AlignVCenter | Qt::AlignLeft, time);

        const QRect card = cardRect(i);
        const QRectF body(card.left(), card.top(), card.width(), l.cardHeight);
        QPainterPath path;
        path.addRoundedRect(body, 12, 12);
        p.fillPath(path, Qt::white);
        drawElided(p, QRectF(body.left() + kCardPad, body.top() + kCardPad, body.width() - 2 * kCardPad, kTitleLine), l.title,
                   titleFont(), QColor::fromRgba(ui::palette::titleText));
        p.setFont(contentFont());
        p.setPen(QColor::fromRgba(ui::palette::textGrey));
        // The padding, title line and 4 pixel gap repeat the sum for the card height in
        // relayout(); a change in one place alone would push text out of the card.
        qreal y = body.top() + kCardPad + kTitleLine + 4;
        for (const QString &line : l.contentLines) {
            p.drawText(QRectF(body.left() + kCardPad, y, body.width() - 2 * kCardPad, kContentLine), Qt::AlignVCenter | Qt::AlignLeft, line);
            y += kContentLine;
        }
        const QString reply = replyText(s);
        if (!reply.isEmpty()) {
            // The bubble starts 43 pixels in, leaving the space to its left for the 44 pixel
            // message icon, which reaches 2 pixels below the bubble.
            const QRectF bubble(card.left() + 43, body.bottom() + 6, card.width() - 43, 40);
            QPainterPath bubblePath;
            bubblePath.addRoundedRect(bubble, 20, 20);
            p.fillPath(bubblePath, ui::AppColors::withOpacity(ui::palette::white, 0.9));
            ui::KitIcons::paint(p, QRectF(bubble.left() + 12, bubble.center().y() - 8, 16, 16), QStringLiteral("assets/images/launch_icon.png"));
            drawElided(p, QRectF(bubble.left() + 34, bubble.top(), bubble.width() - 46, bubble.height()), reply, contentFont(),
                       QColor::fromRgba(ui::palette::onSurface));
            ui::KitIcons::paint(p, QRectF(card.left(), bubble.bottom() - 44 + 2, 44, 44),
                                QStringLiteral("assets/images/avatarbase/avatarbase_message_icon.png"));
        }
        // The ring is drawn around the selected card, not around the widget, so keyboard users see
        // which session Enter would open.
        if (i == m_current && ui::showsFocusRing(this))
            ui::paintFocusRing(p, QRectF(card), 12);
    }
}

void AvatarSessionList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// The deltas are ignored because positions are worked out from the absolute scroll value. The
// whole viewport is repainted, as the background fade moves along with the entries, and listeners
// also receive the absolute value.
void AvatarSessionList::scrollContentsBy(int, int)
{
    placeMenu();
    viewport()->update();
    Q_EMIT scrolled(verticalScrollBar()->value());
}

void AvatarSessionList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = entryAt(viewport()->mapFrom(this, event->position().toPoint()));
    if (index >= 0)
        Q_EMIT sessionActivated(index);
}

// Expects an index inside the list, which keyPressEvent() ensures by clamping. A card at top -30
// with the bar at 200 sets the bar to 200 - 30 - 44 = 126, which brings the card's top to 44. A
// card that is too low is moved until its bottom edge meets the bottom padding.
void AvatarSessionList::ensureVisible(int index)
{
    const QRect card = cardRect(index);
    QScrollBar *bar = verticalScrollBar();
    if (card.top() < kNavHeight)
        bar->setValue(bar->value() + card.top() - kNavHeight);
    else if (card.bottom() > viewport()->height() - kBottomPadding)
        bar->setValue(bar->value() + card.bottom() - viewport()->height() + kBottomPadding);
}

void AvatarSessionList::keyPressEvent(QKeyEvent *event)
{
    const int count = int(m_sessions.size());
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        // An empty list leaves the arrow keys to the base class; the clamp below also needs count
        // - 1 to be at least 0.
        if (count == 0)
            break;
        // With nothing selected, -1, both keys end at the first session: Down gives 0, and Up
        // gives -2, which is clamped to 0.
        m_current = std::clamp(m_current + (event->key() == Qt::Key_Down ? 1 : -1), 0, count - 1);
        ensureVisible(m_current);
        viewport()->update();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A held key repeats, and without the check it would open the session again and again. The
        // key counts as handled either way.
        if (m_current >= 0 && m_current < count && !event->isAutoRepeat())
            Q_EMIT sessionActivated(m_current);
        return;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool AvatarSessionList::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

void AvatarSessionList::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Focus needs a selected entry, or there would be no ring to show and nothing for Enter to
    // open. A selection made earlier is kept.
    if (m_current < 0 && !m_sessions.isEmpty())
        m_current = 0;
    viewport()->update();
}

// The share sheet.

namespace {

struct ShareOption {
    const char *label;
    const char *icon;
};
// The position in this table is the number that choose() switches on, and the sheet's loop counts
// four entries, so order and length have to change together with both.
const ShareOption kShareOptions[] = {{"微信好友", "assets/images/avatarbase/icon_wechat.png"},
                                     {"朋友圈", "assets/images/avatarbase/icon_pyq.png"},
                                     {"复制链接", "assets/images/avatarbase/icon_link.png"},
                                     {"更多", "assets/images/avatarbase/icon_more.png"}};

QString shareName(const UserAvatarBriefResponse &a) { return a.name ? *a.name : QStringLiteral("dive"); }

// The avatar is taken by value, so the coroutine keeps its own copy while it is suspended, after
// choose() has returned and the sheet has been popped.
QCoro::Task<> shareToChat(UserAvatarBriefResponse a, WeChatScene scene)
{
    co_await ShareHelper::shareToWeChat(a.avatarCode, a.avatarUrl, a.briefIntroduction, a.name, scene);
}

QCoro::Task<> shareThroughSystem(UserAvatarBriefResponse a)
{
    // choose() does not await this coroutine, so a failure has no caller to reach and is shown as
    // a toast here.
    try {
        co_await ShareHelper::systemShare(shareName(a), a.avatarCode.value_or(QString()));
    } catch (const std::exception &e) {
        ToastUtil::showError(QString::fromUtf8(e.what()));
    }
}

}  // namespace

AvatarShareSheet::AvatarShareSheet(UserAvatarBriefResponse avatar, QWidget *parent) : QWidget(parent), m_avatar(std::move(avatar))
{
    setObjectName(QStringLiteral("avatarShareSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 24);
    column->setSpacing(20);
    auto *head = new QHBoxLayout;
    head->addWidget(frameLabel(QStringLiteral("分享到"), 16, 600, ui::palette::titleText));
    head->addStretch(1);
    auto *close = new ui::NavigationItem(QStringLiteral("close"), [this] { PageDialog::pop(this); }, 28, this);
    close->setToolTip(QStringLiteral("关闭"));
    close->setAccessibleName(QStringLiteral("关闭"));
    head->addWidget(close);
    column->addLayout(head);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        const QString label = QString::fromUtf8(kShareOptions[i].label);
        const QString icon = QString::fromLatin1(kShareOptions[i].icon);
        // Label and icon are captured by value, because the painter runs long after this pass of
        // the loop has ended.
        auto *option = new PaintedTap(
            label,
            [label, icon](QPainter &p, const QRectF &box, bool hover) {
                const QRectF picture(box.center().x() - 24, box.top() + 4, 48, 48);
                if (hover) {
                    QPainterPath path;
                    path.addRoundedRect(box, 8, 8);
                    p.fillPath(path, ui::AppColors::withOpacity(0xFF000000, 0.04));
                }
                ui::KitIcons::paint(p, picture, icon);
                drawElided(p, QRectF(box.left(), picture.bottom() + 6, box.width(), 18), label, ui::AppFonts::font(12),
                           QColor::fromRgba(ui::palette::onSurface), Qt::AlignCenter);
            },
            8, this);
        option->setFixedHeight(84);
        connect(option, &PaintedTap::clicked, this, [this, i] { choose(i); });
        row->addWidget(option, 1);
        m_options.append(option);
    }
    column->addLayout(row);
    column->addStretch(1);
}

void AvatarShareSheet::choose(int option)
{
    // Copied before the pop, since the sheet and its m_avatar may not last as long as the sharing
    // that follows.
    const UserAvatarBriefResponse a = m_avatar;
    // The sheet goes now: its message shows on the page beneath it.
    QPointer<QWidget> beneath = AppRouter::root() ? AppRouter::root()->currentPage() : window();
    PageDialog::pop(this);
    switch (option) {
    case 0:
        shareToChat(a, WeChatScene::session);
        break;
    case 1:
        shareToChat(a, WeChatScene::timeline);
        break;
    case 2:
        ShareHelper::copyLink(shareName(a), a.avatarCode.value_or(QString()));
        ui::SnackBar::showIn(ui::snackBarPageOf(beneath), ui::plainSnack(QStringLiteral("链接已复制"), std::chrono::seconds(4)));
        break;
    default:
        shareThroughSystem(a);
        break;
    }
}

void AvatarShareSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The shape reaches 16 pixels below the widget, as far as its corner radius, so the lower
    // corners fall outside and the sheet ends in a straight edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 16), 16, 16);
    p.fillPath(path, Qt::white);
}

QCoro::Task<> AvatarShareSheet::show(UserAvatarBriefResponse avatar)
{
    co_await PlatformUtils::showPage(new AvatarShareSheet(std::move(avatar)), 375, 180);
}

// The screen.

int AvatarBaseScreen::headerHeight(QSize screen)
{
    // The picture's ratio, capped at 80 % of the screen height. A 375 by 812 screen gives 614, as
    // the cap would be 649; at 375 by 667 the cap applies and gives 533.
    return int(std::min(screen.width() * 614.0 / 375.0, 0.8 * screen.height()));
}

// The navigation height is taken off because placeLayers() starts the list below the bar. 375 by
// 812 gives 614 - 44 - 202 - 30 = 338. On a very low screen the result is negative, and
// placeLayers() raises it to 0.
int AvatarBaseScreen::listTopPadding(QSize screen) { return headerHeight(screen) - kNavHeight - 202 - 30; }

namespace {

// The default header picture, 375 : 614 across the full width.
class HeaderDefault : public QWidget {
public:
    explicit HeaderDefault(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ui::KitIcons::paint(p, QRectF(0, 0, width(), width() * 614.0 / 375.0), QStringLiteral("assets/images/avatarbase/avatarbase_bg.png"));
    }
};

// The navigation bar: the page colour at the fade's opacity behind two round buttons.
class HomeNavBar : public QWidget {
public:
    explicit HomeNavBar(QWidget *parent) : QWidget(parent) {}
    void setOpacity(qreal opacity)
    {
        // qFuzzyCompare() does not work against zero, which is the opacity at the top of the list,
        // so both sides are shifted by one. An unchanged value skips the repaint, as this runs on
        // each scroll step.
        if (qFuzzyCompare(opacity + 1, m_opacity + 1))
            return;
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), ui::AppColors::withOpacity(pageBackgroundLight, m_opacity)); }

private:
    qreal m_opacity = 0;
};

void paintChatBar(QPainter &p, const QRectF &box, bool hover)
{
    QLinearGradient rim(box.topLeft(), box.topRight());
    rim.setColorAt(0, QColor::fromRgba(ui::palette::chatRimStart));
    rim.setColorAt(1, QColor::fromRgba(ui::palette::chatRimEnd));
    QPainterPath outer;
    outer.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(outer, rim);
    // Insetting the white pill by 2 pixels leaves the gradient beneath it visible as a rim.
    const QRectF inner = box.adjusted(2, 2, -2, -2);
    QPainterPath innerPath;
    innerPath.addRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    p.fillPath(innerPath, hover ? QColor(0xFA, 0xFB, 0xFF) : QColor(Qt::white));
    ui::KitIcons::paint(p, QRectF(inner.left() + 16, inner.center().y() - 11, 22, 22), QStringLiteral("assets/images/chat/chat_input_icon.png"));
    // The text starts 46 pixels in and ends 54 before the right edge, 8 short of the send icon,
    // which begins 46 before it.
    drawElided(p, QRectF(inner.left() + 46, inner.top(), inner.width() - 100, inner.height()), QStringLiteral("快来和我聊聊吧～"),
               ui::AppFonts::font(15), QColor::fromRgba(ui::palette::symbolGrey));
    ui::KitIcons::paint(p, QRectF(inner.right() - 46, inner.center().y() - 16, 32, 32), QStringLiteral("assets/images/chat/chat_send_icon.png"));
}

QWidget *centredColumn(QWidget *parent, const std::function<void(QVBoxLayout *)> &fill)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    // Equal stretches above and below what the callback adds keep it in the middle at any height.
    column->addStretch(1);
    fill(column);
    column->addStretch(1);
    return page;
}

// The empty home's call to action: the creation's dark gradient.
void paintCreatePill(QPainter &p, const QRectF &box, bool hover)
{
    ui::paintPrimaryFill(p, box, true, {ui::palette::darkGradientStart, ui::palette::darkGradientEnd});
    if (hover) {
        p.setBrush(ui::AppColors::white10());
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
}

}  // namespace

AvatarBaseScreen::AvatarBaseScreen(Options options, QWidget *parent)
    : QWidget(parent), m_cubit(std::move(options.cubit)), m_makeSidebar(std::move(options.sidebar)), m_auth(options.auth),
      m_privacyCheck(options.privacyCheck)
{
    setObjectName(QStringLiteral("AvatarBaseScreen"));
    ServiceLocator &locator = serviceLocator();
    if (!m_auth && locator.isRegistered<AuthCubit>())
        m_auth = locator.get<AuthCubit>().get();
    // A cubit passed in wins, then one made by the locator, then one built here on the home
    // repositories. It has to exist before the widgets below, because the list takes its pointer
    // and the first render() reads its state.
    if (!m_cubit) {
        m_cubit = locator.isRegistered<AvatarBaseCubit>()
                      ? locator.make<AvatarBaseCubit>()
                      : std::make_unique<AvatarBaseCubit>(homeRepository<PersonalityUserAvatarRepository, PersonalityUserAvatarRepositoryImpl>(),
                                                          homeRepository<AiChatRepository, AiChatRepositoryImpl>(), EventBus::instance());
    }
    if (!m_makeSidebar) {
        m_makeSidebar = [] {
            return std::make_unique<AvatarSidebarCubit>(homeRepository<PlatformAvatarRepository, PlatformAvatarRepositoryImpl>(),
                                                        homeRepository<PersonalityUserAvatarRepository, PersonalityUserAvatarRepositoryImpl>());
        };
    }
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(pageBackgroundLight));
    setPalette(pal);

    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    // Loading.
    m_loading = centredColumn(this, [](QVBoxLayout *c) {
        c->addWidget(new ui::CircularProgress(32, 3), 0, Qt::AlignHCenter);
        c->addWidget(frameLabel(QStringLiteral("加载中..."), 14, 400, ui::palette::textGrey), 0, Qt::AlignHCenter);
    });
    // Error.
    m_error = centredColumn(this, [this](QVBoxLayout *c) {
        auto *icon = new ui::IconView(QStringLiteral("error_outline"), 64, QColor::fromRgba(ui::palette::stateGrey));
        c->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel *text = frameLabel(QString(), 14, 400, ui::palette::textGrey, true);
        text->setAlignment(Qt::AlignCenter);
        m_errorLabel = text;
        c->addWidget(text);
        auto *retry = new ui::PrimaryButton(QStringLiteral("重新加载"));
        retry->setObjectName(QStringLiteral("retryButton"));
        retry->setFixedSize(120, 40);
        connect(retry, &QPushButton::clicked, this, [this] { m_cubit->refreshAll(); });
        m_retry = retry;
        c->addSpacing(8);
        c->addWidget(retry, 0, Qt::AlignHCenter);
    });
    // Empty.
    {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *top = new QHBoxLayout;
        top->setContentsMargins(16, 7, 16, 7);
        top->addStretch(1);
        auto *scanItem = new ui::NavigationItem(QStringLiteral("assets/images/nav/nav_scan.png"), [this] { scan(); }, 30);
        scanItem->setObjectName(QStringLiteral("scanButton"));
        scanItem->setToolTip(QStringLiteral("扫一扫"));
        scanItem->setAccessibleName(QStringLiteral("扫一扫"));
        m_scan = scanItem;
        top->addWidget(scanItem);
        column->addLayout(top);
        auto *body = new QWidget;
        auto *bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(0, 12, 0, 24);
        bodyColumn->setSpacing(0);
        QLabel *headline = frameLabel(QStringLiteral("让分身超越本体\n让记忆成为永恒"), 26, 600, ui::palette::titleText, true);
        headline->setFixedWidth(190 + 8);
        auto *headRow = new QHBoxLayout;
        headRow->setContentsMargins(24, 0, 24, 0);
        headRow->addWidget(headline);
        headRow->addStretch(1);
        bodyColumn->addLayout(headRow);
        auto *picture = new QWidget;
        picture->setFixedHeight(480);
        auto *pictureLayout = new QVBoxLayout(picture);
        pictureLayout->setContentsMargins(30, 0, 30, 24);
        pictureLayout->addStretch(1);
        auto *create = new PaintedTap(
            QStringLiteral("开始创建分身"),
            [](QPainter &p, const QRectF &box, bool hover) {
                paintCreatePill(p, box, hover);
                drawElided(p, box, QStringLiteral("开始创建分身"), ui::AppFonts::font(16, 500), Qt::white, Qt::AlignCenter);
            },
            23, picture);
        create->setObjectName(QStringLiteral("createAvatarButton"));
        create->setFixedHeight(46);
        connect(create, &PaintedTap::clicked, this,
                [] { HomeNavigation::current().push(routeLocation(QStringLiteral("/create_empty_avatar"))); });
        m_create = create;
        pictureLayout->addWidget(create);
        picture->installEventFilter(this);
        // eventFilter() recognises this widget by its name and paints the picture on it, so the
        // name has to match the one tested there.
        picture->setObjectName(QStringLiteral("emptyPicture"));
        bodyColumn->addWidget(picture);
        bodyColumn->addStretch(1);
        QScrollArea *scroll = account::scrollColumn(body);
        column->addWidget(scroll, 1);
        m_empty = new ui::CustomBgView(content, std::nullopt, QColor::fromRgba(pageBackgroundLight));
    }
    // Home.
    {
        m_home = new QWidget(this);
        m_home->setObjectName(QStringLiteral("avatarHome"));
        m_headerDefault = new HeaderDefault(m_home);
        m_header = new ui::CustomNetImage({.fit = ui::ImageFit::cover}, m_home);
        m_header->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_list = new AvatarSessionList(m_cubit.get());
        m_pull = new ui::PullToRefreshWidget(
            m_list, {.onRefresh = [this]() -> QCoro::Task<> { return m_cubit->refreshData(); },
                     .onLoading = [this]() -> QCoro::Task<> { return m_cubit->loadMore(); },
                     .enablePullUp = true},
            m_home);
        connect(m_list, &AvatarSessionList::sessionActivated, this, &AvatarBaseScreen::openSession);
        connect(m_list, &AvatarSessionList::scrolled, this, &AvatarBaseScreen::updateNavigation);
        auto *nav = new HomeNavBar(m_home);
        nav->setObjectName(QStringLiteral("homeNavigationBar"));
        auto *navRow = new QHBoxLayout(nav);
        navRow->setContentsMargins(16, 7, 16, 7);
        m_side = new ui::NavigationItem(QStringLiteral("assets/images/avatarbase/icon_side.png"), [this] { openDrawer(); }, 30, nav);
        m_side->setToolTip(QStringLiteral("侧边栏"));
        m_side->setAccessibleName(QStringLiteral("侧边栏"));
        m_share = new ui::NavigationItem(
            QStringLiteral("assets/images/nav/nav_share.png"),
            [this] {
                // Without a current avatar there is nothing to share and the button does nothing.
                if (m_cubit->state().currentAvatar)
                    AvatarShareSheet::show(*m_cubit->state().currentAvatar);
            },
            30, nav);
        m_share->setToolTip(QStringLiteral("分享"));
        m_share->setAccessibleName(QStringLiteral("分享"));
        navRow->addWidget(m_side);
        navRow->addStretch(1);
        navRow->addWidget(m_share);
        m_nav = nav;
        m_chat = new PaintedTap(QStringLiteral("快来和我聊聊吧～"), paintChatBar, 27, m_home);
        m_chat->setObjectName(QStringLiteral("chatBar"));
        connect(m_chat, &PaintedTap::clicked, this, &AvatarBaseScreen::openChat);
        // The left edge opens the drawer with a drag. It is watched, not laid over the page: a
        // tap there still reaches what lies beneath (the first avatar's chip among others).
        m_edge = new QWidget(m_home);
        m_edge->setObjectName(QStringLiteral("drawerEdge"));
        m_edge->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The filter sits on the application because mouse events go to whichever child lies under
        // the pointer, and the edge widget, transparent to the mouse, receives none. eventFilter()
        // therefore sees events from all over the application and has to sort out those of the
        // home.
        qApp->installEventFilter(this);
        setTabOrder(m_side, m_share);
        setTabOrder(m_share, m_list);
        setTabOrder(m_list, m_chat);
    }
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_error);
    m_stack->addWidget(m_home);

    connect(m_cubit.get(), &StateHolder::changed, this, [this] {
        // The side bar follows the current avatar on every state.
        if (AvatarSidebarCubit *sidebar = ensureSidebar())
            sidebar->onAvatarChanged(m_cubit->state().currentAvatarId);
        render();
    });
    if (m_auth) {
        // Recorded before the signal is connected, so a first notice with the same status is not
        // taken for a sign-in by followAuth().
        m_wasSignedIn = signedIn();
        connect(m_auth, &StateHolder::changed, this, &AvatarBaseScreen::followAuth);
    }
    // No change signal has come yet, so the first view is chosen by hand; otherwise the stack
    // would show its first widget, the loading view, even when signed out.
    render();
    if (options.refreshOnStart)
        m_cubit->refreshAll();
}

AvatarBaseScreen::~AvatarBaseScreen()
{
    *m_alive = false;
    // Listening can start no earlier than afterFirstFrame(), which the first show schedules, so a
    // screen that was not shown has nothing to stop.
    if (m_firstFrameDone)
        connectivityUtil().stopNetworkListening();
    // The overlay was given the window as its host, not this screen, so it is removed here
    // explicitly. Closing the cubits afterwards stops the main one's pending debounce timers and
    // bus subscriptions.
    if (m_drawer)
        m_drawer->deleteLater();
    if (m_sidebar)
        m_sidebar->close();
    m_cubit->close();
}

QWidget *AvatarBaseScreen::sideButton() const { return m_side; }
QWidget *AvatarBaseScreen::shareButton() const { return m_share; }
QWidget *AvatarBaseScreen::chatBar() const { return m_chat; }
QWidget *AvatarBaseScreen::scanButton() const { return m_scan; }
QString AvatarBaseScreen::errorText() const { return static_cast<QLabel *>(m_errorLabel)->text(); }

bool AvatarBaseScreen::signedIn() const { return m_auth && m_auth->state().status == AuthStatus::authenticated; }

bool AvatarBaseScreen::hasDrawer() const
{
    const std::optional<QString> &code = m_cubit->state().currentAvatarId;
    return signedIn() && code.has_value();
}

// The side bar's cubit is made on first need and then kept, so the state handler and the drawer
// work with the same one. Callers that follow the state still check for null.
AvatarSidebarCubit *AvatarBaseScreen::ensureSidebar()
{
    if (!m_sidebar && m_makeSidebar)
        m_sidebar = m_makeSidebar();
    return m_sidebar.get();
}

void AvatarBaseScreen::followAuth()
{
    const bool now = signedIn();
    // Acts on crossing between signed in and not, so other changes of the auth state do not
    // trigger a reload.
    if (now == m_wasSignedIn)
        return;
    m_wasSignedIn = now;
    if (now) {
        m_cubit->refreshAll();
    } else {
        if (m_drawer)
            m_drawer->dismiss();
        m_cubit->cleanAll();
    }
    // What is shown depends on the auth state as well as on the cubit, so it is drawn again here
    // without waiting for the cubit to emit.
    render();
}

void AvatarBaseScreen::render()
{
    // Signed out, nothing of the last account is shown, whatever the holder still has.
    static const AvatarBaseState signedOut;
    const AvatarBaseState &s = m_auth && !signedIn() ? signedOut : m_cubit->state();
    View view = View::home;
    // Avatars in the state always mean the home view, so a reload, or one that failed, does not
    // replace a filled page. With an empty list, loading and error are shown just when signed in;
    // everything else is the empty view. Without an AuthCubit, signedIn() is false, and an empty
    // list therefore shows the empty view too.
    if (s.userAvatars.isEmpty()) {
        if (s.isLoading && signedIn())
            view = View::loading;
        else if (!s.errorMessage || s.errorMessage->isEmpty() || !signedIn())
            view = View::empty;
        else
            view = View::error;
    }
    m_view = view;
    switch (view) {
    case View::loading:
        m_stack->setCurrentWidget(m_loading);
        break;
    case View::empty:
        m_stack->setCurrentWidget(m_empty);
        break;
    case View::error:
        static_cast<QLabel *>(m_errorLabel)->setText(s.errorMessage && !s.errorMessage->isEmpty() ? *s.errorMessage : QStringLiteral("加载失败"));
        m_stack->setCurrentWidget(m_error);
        break;
    case View::home:
        m_stack->setCurrentWidget(m_home);
        break;
    }
    // The header: the current avatar's picture (else the first avatar's), or the default.
    std::optional<UserAvatarBriefResponse> shown;
    for (const UserAvatarBriefResponse &a : s.userAvatars) {
        // Two absent codes would compare equal, so an unset current code has to be ruled out
        // first, or an avatar without a code would match it.
        if (s.currentAvatarId && a.avatarCode == s.currentAvatarId) {
            shown = a;
            break;
        }
    }
    if (!shown && !s.userAvatars.isEmpty())
        shown = s.userAvatars.first();
    const QString url = shown ? shown->avatarUrl.value_or(QString()) : QString();
    m_header->setVisible(!url.isEmpty());
    m_headerDefault->setVisible(url.isEmpty());
    if (!url.isEmpty())
        m_header->setUrl(url);
    const std::optional<IPageAiChatSession> page = s.sessionList();
    // render() runs on each state change, but setSessions() returns early for an equal list, so
    // unrelated changes cause no new measuring.
    m_list->setSessions(page ? page->records.value_or(QList<AiChatSession>{}) : QList<AiChatSession>{});
    // Without a stored page hasMore() is true, so pulling up stays possible and loadMore() can ask
    // for the first page.
    m_pull->setEnablePullUp(s.hasMore());
    const bool drawer = hasDrawer();
    m_side->setEnabled(drawer);
    m_edge->setVisible(drawer);
    // An open drawer is closed as soon as its conditions no longer hold, after signing out or once
    // no avatar code is current.
    if (!drawer && m_drawer)
        m_drawer->dismiss();
}

// The layers overlap, so they are placed by hand on each resize and show instead of by a layout.
// Bar, chat bar and edge strip are raised last to stay above the scrolling list.
void AvatarBaseScreen::placeLayers()
{
    const QSize screen = size();
    const int w = screen.width();
    const int h = headerHeight(screen);
    m_header->setGeometry(0, 0, w, h);
    // Unlike the loaded picture, the default one keeps its full ratio without the 80 % cap.
    // Rounding up avoids losing a part of the last row: a width of 390 gives 638.56 and so 639.
    m_headerDefault->setGeometry(0, 0, w, int(std::ceil(w * 614.0 / 375.0)));
    m_pull->setGeometry(0, kNavHeight, w, std::max(0, height() - kNavHeight));
    m_list->setTopPadding(std::max(0, listTopPadding(screen)));
    m_nav->setGeometry(0, 0, w, kNavHeight);
    // On a screen 812 high the chat bar starts at 736 and ends 22 above the bottom. The edge strip
    // below runs from 44 for 692 pixels, exactly to the top of the bar.
    m_chat->setGeometry(16, height() - 22 - 54, std::max(0, w - 32), 54);
    m_edge->setGeometry(0, kNavHeight, 30, std::max(0, height() - kNavHeight - 22 - 54));
    m_nav->raise();
    m_chat->raise();
    m_edge->raise();
}

void AvatarBaseScreen::updateNavigation(int offset)
{
    // The bar stays clear until the avatar row has reached it, then turns solid over the fade
    // distance. With a padding of 338, an offset of 338 gives 0, 418 gives 0.5 and 498 or more
    // gives 1.
    m_navOpacity = std::clamp(qreal(offset - m_list->topPadding()) / kFadeDistance, 0.0, 1.0);
    static_cast<HomeNavBar *>(m_nav)->setOpacity(m_navOpacity);
}

void AvatarBaseScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLayers();
}

void AvatarBaseScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeLayers();
    // The flag is cleared as it is read, so one reconnection while the home was hidden leads to
    // one reload.
    if (std::exchange(m_reloadWhenShown, false))
        m_cubit->refreshAll();
    if (!m_firstFrameDone) {
        m_firstFrameDone = true;
        // The zero timer lets the event loop return before the connectivity check and a possible
        // dialog. With the screen as its context, it does not fire once the screen is destroyed.
        QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
    }
}

QCoro::Task<> AvatarBaseScreen::afterFirstFrame()
{
    std::weak_ptr<bool> alive = m_alive;
    QPointer<AvatarBaseScreen> self(this);
    const bool connected = co_await connectivityUtil().isConnected();
    // The screen can be destroyed during an await, so members are not touched until both guards
    // have been checked; the same follows the second await.
    if (alive.expired() || !self)
        co_return;
    if (!connected) {
        // Named before the await: g++ 12 destroys a lambda temporary of the operand twice.
        std::function<void()> onConnected = [self] {
            // Comes before the check of the screen, so that listening ends after the first
            // reconnection even if the screen is gone by then.
            connectivityUtil().stopNetworkListening();
            if (!self)
                return;
            // Another tab is shown: the listener is gone, so the reload waits for the home.
            if (self->isVisible())
                self->m_cubit->refreshAll();
            else
                self->m_reloadWhenShown = true;
        };
        co_await connectivityUtil().startNetworkListening(std::move(onConnected));
        if (alive.expired() || !self)
            co_return;
    }
    if (self->m_privacyCheck)
        co_await ui::PrivacyPolicyDialog::showIfNeeded(self);
}

bool AvatarBaseScreen::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) {
        // The type test comes before the cast because a filter on the application also sees
        // objects that are not widgets. The global position is passed on, as the event's own one
        // is relative to whichever widget was hit.
        if (m_edge && m_edge->isVisible() && watched->isWidgetType() && m_home->isAncestorOf(static_cast<QWidget *>(watched)))
            followEdgeDrag(type, static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
    } else if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("emptyPicture")) {
        auto *w = static_cast<QWidget *>(watched);
        QPainter p(w);
        // A square drawing on nothing: the page's own background shows around it.
        const qreal side = std::min(w->width(), w->height());
        // The square is centred in the widget: at 390 by 480 its side is 390 and it starts 45
        // pixels down. Child widgets such as the create button are drawn later and lie on top.
        const QRectF box((w->width() - side) / 2, (w->height() - side) / 2, side, side);
        ui::KitIcons::paint(p, box, QStringLiteral("assets/images/avatarbase/avatarbase_empty_bg.png"));
    }
    // The watched events are not consumed here, so a press or drag followed at the edge still
    // reaches the widget under it.
    return QWidget::eventFilter(watched, event);
}

// m_edgePressX holds where a press began inside the strip, and -1 means there is no drag to
// follow. A press at x 5 opens the drawer at x 18, not yet at 17, and moving left does nothing.
// Later positions may leave the strip, since just the press has to lie in it.
void AvatarBaseScreen::followEdgeDrag(QEvent::Type type, QPoint global)
{
    const QPoint at = m_edge->mapFromGlobal(global);
    if (type == QEvent::MouseButtonPress) {
        m_edgePressX = m_edge->rect().contains(at) ? at.x() : -1;
    } else if (type == QEvent::MouseMove && m_edgePressX >= 0) {
        if (at.x() - m_edgePressX > 12) {
            // Cleared before opening, so further moves of the same drag do not ask for the drawer
            // again.
            m_edgePressX = -1;
            openDrawer();
        }
    } else if (type == QEvent::MouseButtonRelease) {
        m_edgePressX = -1;
    }
}

void AvatarBaseScreen::openDrawer()
{
    // The button and the edge drag both end here, so the conditions are checked again and a drawer
    // that is still present is not doubled.
    if (!hasDrawer() || m_drawer)
        return;
    QWidget *host = window();
    m_drawer = new AvatarDrawerOverlay(host, m_cubit->state().currentAvatarId, ensureSidebar());
}

void AvatarBaseScreen::openChat()
{
    const AvatarBaseState &s = m_cubit->state();
    if (!s.currentAvatar)
        return;
    const UserAvatarBriefResponse &a = *s.currentAvatar;
    QString sessionId;
    if (const std::optional<IPageAiChatSession> page = s.sessionList()) {
        for (const AiChatSession &session : page->records.value_or(QList<AiChatSession>{})) {
            // Takes the first stored session whose business type is 1 or missing: with types 2,
            // missing and 1 it is the second. If none fits, or no page is stored, the chat opens
            // with an empty session id.
            if (!session.businessType || *session.businessType == 1) {
                sessionId = session.id.value_or(QString());
                break;
            }
        }
    }
    HomeNavigation::current().push(routeLocation(QStringLiteral("/chat"),
                                                 {{QStringLiteral("avatarCode"), a.avatarCode.value_or(QString())},
                                                  {QStringLiteral("avatarName"), a.name.value_or(QString())},
                                                  {QStringLiteral("avatarUrl"), a.avatarUrl.value_or(QString())},
                                                  {QStringLiteral("sessionId"), sessionId},
                                                  {QStringLiteral("isFavorited"), a.isFavorited.value_or(false) ? QStringLiteral("true") : QStringLiteral("false")}}));
}

void AvatarBaseScreen::openSession(int index)
{
    // The index comes from the list's signal, so it is looked up in the list's own sessions, the
    // ones that were on screen. The avatar code comes from the session itself; name, picture and
    // favourite mark come from the current avatar, with empty or false in their place when there
    // is none.
    const QList<AiChatSession> &sessions = m_list->sessions();
    if (index < 0 || index >= sessions.size())
        return;
    const AiChatSession &session = sessions.at(index);
    const std::optional<UserAvatarBriefResponse> &a = m_cubit->state().currentAvatar;
    HomeNavigation::current().push(session.detailLocation(session.avatarCode, a ? a->name.value_or(QString()) : QString(),
                                                          a ? a->avatarUrl.value_or(QString()) : QString(),
                                                          a ? a->isFavorited.value_or(false) : false));
}

QCoro::Task<> AvatarBaseScreen::scan()
{
    QPointer<AvatarBaseScreen> self(this);
    const std::optional<QVariant> answer = co_await HomeNavigation::current().pushForResult(QStringLiteral("/qr_scan"));
    // Ends quietly if the screen went away, the scanner closed without an answer, or the answer is
    // not a map.
    if (!self || !answer || answer->typeId() != QMetaType::QVariantMap)
        co_return;
    const QVariantMap map = answer->toMap();
    // Just an invitation that carries a code leads on to the creation page; a map with another
    // action, or without the code key, is ignored.
    if (map.value(QStringLiteral("action")).toString() != QLatin1String("invite") || !map.contains(QStringLiteral("code")))
        co_return;
    // The scanned text is a query value: "&" or "#" in it stays inside the code.
    HomeNavigation::current().push(
        routeLocation(QStringLiteral("/create_empty_avatar"), {{QStringLiteral("code"), map.value(QStringLiteral("code")).toString()}}));
}

}  // namespace app
