/*
 * Draws one group message as a row: sender's picture and name, a markdown bubble, a failure line
 * and action buttons, plus a selection circle in share mode. setData stores the message, updates
 * the child widgets and calls layoutRow, which either measures the height for a width or places
 * the children and stores the rectangles that paintEvent draws. Heights are cached by width, so a
 * change that affects size must clear m_heights before the next layout. Taps go to the chat cubit,
 * the share cubit or the router; in share mode a layer over the row takes them instead.
 */
#include "app/presentation/group_chat/group_chat_bubble.h"

#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/clipboard_util.h"
#include "app/presentation/chat/bubble/action_button.h"
#include "app/presentation/chat/bubble/bubble_parts.h"
#include "app/presentation/chat/share/chat_share_cubit.h"
#include "app/presentation/group_chat/group_chat_cubit.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/snack_bar.h"
#include "app/ui/kit/markdown/markdown_content_widget.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace app {

namespace groupbubble {

// Alpha comes first in these values: 0x80 is about half opaque, 0xB3 about 70 % and 0x4D about 30
// %. They go through QColor::fromRgba, as the plain QColor constructor would drop the alpha.
constexpr QRgb kUserFill = 0x8013161F;
constexpr QRgb kReplyFill = 0xB3EFF2F7;
constexpr QRgb kBorder = 0x4DFFFFFF;
constexpr QRgb kNameGrey = 0xFF8E8E93;
constexpr QRgb kDivider = 0xFFE5E7EB;
constexpr int kErrorHeight = 18;
constexpr int kNameSize = 12;

// Missing metadata and a missing key both give an empty text, which the callers treat as "not
// there".
QString metadataText(const ChatMessage &message, const QString &key)
{
    return message.metadata ? message.metadata->value(key).toString() : QString();
}

QFont nameFont() { return ui::AppFonts::font(kNameSize); }

// Five buttons need five tiles and four gaps. The max keeps an empty row at 0 instead of minus one
// gap.
int actionRowWidth(int count) { return count * ActionButton::kTile + std::max(0, count - 1) * GroupChatBubble::kActionGap; }

}  // namespace groupbubble

using namespace groupbubble;

GroupChatBubble::GroupChatBubble(GroupChatCubit *chat, ChatShareCubit *share, QWidget *parent)
    : QWidget(parent), m_chat(chat), m_share(share)
{
    setObjectName(QStringLiteral("groupChatBubble"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    // The height depends on the width, as the text wraps, so layouts must ask heightForWidth.
    setSizePolicy(policy);
    m_picture = new ui::CustomAvatarImage(std::nullopt, kPicture, this);
    // Clicks and keys on the picture are handled in eventFilter, since it is a widget of its own.
    // It takes no focus until setData finds a sender it can open.
    m_picture->installEventFilter(this);
    m_picture->setFocusPolicy(Qt::NoFocus);
    ui::addFocusRingLayer(m_picture, kPicture / 2.0);
    m_text = new ui::MarkdownContentWidget(QString(), this);
    m_text->setAccessibleName(QStringLiteral("消息内容"));
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setStyleSheet(QStringLiteral("background: transparent;"));
    // The text is laid out at the widest it may be; the ring keeps to the bubble's part of it.
    ui::addFocusRingLayer(m_text, 4, [this] { return QRectF(0, 0, std::min(m_shownWidth, m_text->width()), m_text->height()); });
    // A picture inside the text arrived: the row's height follows.
    connect(m_text, &ui::MarkdownContentWidget::heightChanged, this, [this] {
        m_heights.clear();
        // Measuring resizes the view, which reports its new height from inside.
        if (m_measuring)
            return;
        updateGeometry();
        layoutRow(width(), true);
        update();
    });
    buildActions();
    m_shareLayer = new ShareTapLayer([this] { tapShareRow(); }, this);
    m_shareLayer->hide();
}

GroupChatBubble::~GroupChatBubble() = default;

// The clock is handed over in the button's constructor, so a new clock means new buttons. They
// start hidden, and refreshActions decides which of them show.
void GroupChatBubble::buildActions()
{
    for (ActionButton *&button : m_actions) {
        delete button;
        button = nullptr;
    }
    const auto make = [this](const char *icon, const QString &name, std::function<void()> tap) {
        auto *button = new ActionButton(ActionIcon::asset(QLatin1String(icon)), std::move(tap), false, 18, this, m_clock);
        button->detector()->setAccessibleName(name);
        button->detector()->setToolTip(name);
        button->hide();
        return button;
    };
    m_actions[size_t(Action::speech)] = make("assets/images/chat/chat_play.png", QStringLiteral("朗读"), [this] { handleSpeech(); });
    m_actions[size_t(Action::copy)] = make("assets/images/chat/chat_copy.png", QStringLiteral("复制"), [this] { handleCopy(); });
    m_actions[size_t(Action::like)] = make("assets/images/chat/chat_like.png", QStringLiteral("点赞"),
                                           [this] { handleRating(MessageRatingStatus::liked); });
    m_actions[size_t(Action::dislike)] = make("assets/images/chat/chat_unlike.png", QStringLiteral("点踩"),
                                              [this] { handleRating(MessageRatingStatus::disliked); });
    m_actions[size_t(Action::share)] = make("assets/images/chat/chat_share.png", QStringLiteral("分享"), [this] { handleShare(); });
    // Buttons made later would lie above the share layer and catch its taps. On the constructor's
    // own call the layer does not exist yet.
    if (m_shareLayer)
        m_shareLayer->raise();
}

void GroupChatBubble::setTapClock(ui::GestureThrottle::Clock clock)
{
    m_clock = std::move(clock);
    buildActions();
    // Fresh buttons know neither their icon state nor their visibility or place, so all of it is
    // applied again.
    refreshActions();
    m_heights.clear();
    layoutRow(width(), true);
}

// A reply gets its buttons once it has come to an end, also a cancelled or failed one; in other
// states, and on the user's own messages, there are none. The row therefore grows when a reply
// finishes, which is why setData counts the status as part of the look.
QList<GroupChatBubble::Action> GroupChatBubble::actionsFor(const ChatMessage &message)
{
    if (message.role == ChatMessageRole::user)
        return {};
    switch (message.status) {
    case ChatMessageStatus::completed:
    case ChatMessageStatus::cancelled:
    case ChatMessageStatus::error:
        return {Action::speech, Action::copy, Action::like, Action::dislike, Action::share};
    default:
        return {};
    }
}

QString GroupChatBubble::senderChatLocation(const ChatMessage &message, const std::optional<QString> &picture)
{
    // Without a code there is no page to open, and the empty location tells tapPicture so.
    const QString code = metadataText(message, QStringLiteral("avatarCode"));
    if (code.isEmpty())
        return {};
    return routeLocation(QStringLiteral("/chat"), {{QStringLiteral("avatarCode"), code},
                                                   {QStringLiteral("avatarName"), metadataText(message, QStringLiteral("avatarName"))},
                                                   {QStringLiteral("avatarUrl"), picture.value_or(QString())}});
}

std::optional<QString> GroupChatBubble::picture() const
{
    // An empty address counts as none, so the fallback is used for it too.
    if (m_data.message.senderAvatarUrl && !m_data.message.senderAvatarUrl->isEmpty())
        return m_data.message.senderAvatarUrl;
    return m_data.fallbackPicture;
}

QList<GroupChatBubble::Action> GroupChatBubble::visibleActions() const { return actionsFor(m_data.message); }

QString GroupChatBubble::nameText() const
{
    return m_data.message.role == ChatMessageRole::user ? QString() : metadataText(m_data.message, QStringLiteral("avatarName"));
}

QRect GroupChatBubble::pictureRect() const { return m_picture->geometry(); }

void GroupChatBubble::setData(const GroupChatBubbleData &data)
{
    const bool user = data.message.role == ChatMessageRole::user;
    // Has to run before m_data is replaced, as nameText() still reads the old message here. It
    // compares what the height depends on; rating and audio state change no size, so a tap on like
    // keeps the cached heights.
    const bool sameLook = data.message.role == m_data.message.role && data.message.status == m_data.message.status
                          && data.message.content == m_data.message.content && data.isShare == m_data.isShare
                          && metadataText(data.message, QStringLiteral("avatarName")) == nameText();
    m_data = data;
    if (!sameLook)
        m_heights.clear();
    const std::optional<QString> url = picture();
    // The flag makes the first call set the picture even if it has no address, which would
    // otherwise look the same as the initial empty m_shownPicture.
    if (!m_hasPicture || url != m_shownPicture) {
        m_picture->setUrl(url);
        m_shownPicture = url;
        m_hasPicture = true;
    }
    const bool tappable = !metadataText(m_data.message, QStringLiteral("avatarCode")).isEmpty();
    m_picture->setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_picture->setToolTip(tappable ? nameText() : QString());
    m_picture->setAccessibleName(tappable ? nameText() : QString());
    // Skipped while the content stays the same, for instance on a new rating, so the markdown is
    // not set again. A change between user and reply passes too, because the colour depends on it.
    if (m_text->text() != m_data.message.content || user != m_whiteText) {
        m_text->setText(m_data.message.content);
        m_whiteText = user;
        // The markdown is styled dark; on the user's dark bubble all of it turns white.
        if (user) {
            QTextCursor all(m_text->document());
            all.select(QTextCursor::Document);
            QTextCharFormat white;
            white.setForeground(QColor(Qt::white));
            // Merging touches the foreground alone and leaves bold, sizes and the like from the
            // markdown. It must follow setText, which replaces what was coloured before.
            all.mergeCharFormat(white);
        }
    }
    refreshActions();
    m_shareLayer->setVisible(m_data.isShare);
    // What opens on a click opens on keys too; not under share mode's layer, which has taken
    // the keyboard off it by now.
    m_picture->setFocusPolicy(tappable && !m_data.isShare ? Qt::StrongFocus : Qt::NoFocus);
    updateGeometry();
    // Called directly because new data may leave the widget's size as it is, and then no
    // resizeEvent comes to place the children.
    layoutRow(width(), true);
    update();
}

void GroupChatBubble::refreshActions()
{
    const ChatMessage &message = m_data.message;
    m_actions[size_t(Action::speech)]->setIcon(speechActionIcon(message.audioPlaybackStatus));
    m_actions[size_t(Action::speech)]->setActive(message.audioPlaybackStatus == AudioPlaybackStatus::loading
                                                 || message.audioPlaybackStatus == AudioPlaybackStatus::playing);
    m_actions[size_t(Action::like)]->setActive(message.ratingStatus == MessageRatingStatus::liked);
    m_actions[size_t(Action::dislike)]->setActive(message.ratingStatus == MessageRatingStatus::disliked);
    // Lit only in share mode, even if the message is still marked as selected.
    m_actions[size_t(Action::share)]->setActive(m_data.isShare && isSelected());
    const QList<Action> shown = visibleActions();
    // The position in m_actions is the enum's value, so the array must have a slot for each
    // Action.
    for (size_t i = 0; i < m_actions.size(); ++i)
        m_actions[i]->setVisible(shown.contains(Action(i)));
}

int GroupChatBubble::heightForWidth(int width) const
{
    // A width seen before is answered from the cache; a new one is measured without placing
    // anything. New inputs to the height also belong in setData's sameLook test, or a stale height
    // would be returned.
    return m_heights.at(width, [this](int w) { return layoutRow(w, false); });
}

QSize GroupChatBubble::sizeHint() const
{
    // At least 320, so a row asked before it has been given a width is not measured as a very
    // narrow, very tall column.
    const int w = std::max(width(), 320);
    return {w, heightForWidth(w)};
}

// Measuring and placing share one routine so that the reported height and the real layout cannot
// drift apart. With `apply` false it returns before the rectangles are stored or the row's parts
// are placed; it is const because heightForWidth needs it.
int GroupChatBubble::layoutRow(int width, bool apply) const
{
    const ChatMessage &message = m_data.message;
    const bool user = message.role == ChatMessageRole::user;
    const int side = m_data.isShare ? kCircle + kCircleGap : 0;
    // The lower bound leaves at least 1 px of content, so a row narrower than its picture and
    // paddings never yields a zero or negative width.
    const int free = std::max(kPadH * 2 + 1, width - side - kPicture - kPictureGap);
    const int contentMax = free - 2 * kPadH;
    m_measuring = true;
    const QSize text = measureMarkdown(m_text, contentMax);
    m_measuring = false;
    const bool error = message.status == ChatMessageStatus::error;
    const QList<Action> actions = actionsFor(message);
    const QString name = nameText();
    const int nameHeight = name.isEmpty() ? 0 : QFontMetrics(nameFont()).height() + kNameGap;
    const QFont errorFont = ui::AppFonts::font(12);
    // Keeps a short failed message's bubble wide enough for its failure line: with a text advance
    // of 48 that is 14 + 4 + 48 + 2 = 68, and the padding of the badge on both sides for the user.
    const int errorWidth = 14 + 4 + QFontMetrics(errorFont).horizontalAdvance(QStringLiteral("发送失败")) + 2
                           + (user ? 2 * ui::kSendFailureBadgePad : 0);

    int contentWidth = text.width();
    if (error)
        contentWidth = std::max(contentWidth, errorWidth);
    if (!actions.isEmpty())
        contentWidth = std::max(contentWidth, actionRowWidth(int(actions.size())));
    // The minimums for the failure line and the buttons give way to the room there is.
    contentWidth = std::min(contentWidth, contentMax);
    int contentHeight = text.height();
    if (error)
        contentHeight += 4 + kErrorHeight;
    // 12 above the divider, 1 for the line, 8 below it, then the buttons. The placing half further
    // down steps y by the same sums, so both must change together.
    if (!actions.isEmpty())
        contentHeight += 12 + 1 + 8 + ActionButton::kTile;
    const int bubbleWidth = contentWidth + 2 * kPadH;
    const int bubbleHeight = contentHeight + 2 * kPadV;
    // Never lower than the picture, which would stick out beside a one-line message.
    const int height = std::max(kPicture, nameHeight + bubbleHeight);
    if (!apply)
        return height;

    const int pictureLeft = user ? width - kPicture : side;
    // The user's row is mirrored: the picture is at the right edge and the bubble ends beside it.
    // Share mode's circle stays on the left for both, so a reply shifts right by `side` while the
    // user's bubble keeps its edge and merely has less room.
    const int bubbleLeft = user ? pictureLeft - kPictureGap - bubbleWidth : side + kPicture + kPictureGap;
    // The height is at least kPicture, so the circle is centred on the picture and does not slide
    // down beside a tall bubble.
    m_circleRect = m_data.isShare ? QRect(0, (std::min(height, kPicture) - kCircle) / 2, kCircle, kCircle) : QRect();
    // The name may run past a narrow bubble: it gets the full free width and is cut in paintEvent.
    m_nameRect = name.isEmpty() ? QRect() : QRect(bubbleLeft, 0, free, nameHeight - kNameGap);
    m_bubbleRect = QRect(bubbleLeft, nameHeight, bubbleWidth, bubbleHeight);
    m_picture->setGeometry(pictureLeft, 0, kPicture, kPicture);
    const int contentLeft = bubbleLeft + kPadH;
    int y = nameHeight + kPadV;
    // At the width it was measured at, so it keeps that layout; the text sits at its left.
    m_text->setGeometry(contentLeft, y, contentMax, text.height());
    // Stores the new width and compares it with the old in one step. The focus ring is drawn to
    // m_shownWidth, while the text widget keeps its wider size, so a change of ring alone would
    // bring no repaint.
    if (std::exchange(m_shownWidth, contentWidth) != contentWidth && m_text->hasFocus())
        m_text->update();  // its ring with it
    y += text.height();
    // A null rectangle tells paintEvent to leave the part out. Resetting it each time removes the
    // line once the message is no longer failed; the divider works the same way.
    m_errorRect = QRect();
    if (error) {
        m_errorRect = QRect(contentLeft, y + 4, contentWidth, kErrorHeight);
        y += 4 + kErrorHeight;
    }
    m_dividerRect = QRect();
    if (!actions.isEmpty()) {
        m_dividerRect = QRect(contentLeft, y + 12, contentWidth, 1);
        y += 12 + 1 + 8;
        // The buttons end at the content's right edge: with content 240 wide and a button row of
        // 180, the first starts 60 px in.
        int x = contentLeft + contentWidth - actionRowWidth(int(actions.size()));
        for (Action action : actions) {
            m_actions[size_t(action)]->setGeometry(x, y, ActionButton::kTile, ActionButton::kTile);
            x += ActionButton::kTile + kActionGap;
        }
    }
    // Covers the whole row, so in share mode a tap beside the bubble selects the message as well.
    m_shareLayer->setGeometry(0, 0, width, height);
    return height;
}

void GroupChatBubble::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutRow(width(), true);
}

void GroupChatBubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool user = m_data.message.role == ChatMessageRole::user;
    // The page behind is one flat colour, so the frosted look is the translucent fill alone.
    QPainterPath bubble;
    // The half pixel puts the 1 px border on whole pixels.
    bubble.addRoundedRect(QRectF(m_bubbleRect).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.fillPath(bubble, QColor::fromRgba(user ? kUserFill : kReplyFill));
    p.setPen(QPen(QColor::fromRgba(kBorder), 1));
    p.drawPath(bubble);
    if (!m_nameRect.isNull()) {
        p.setFont(nameFont());
        p.setPen(QColor::fromRgba(kNameGrey));
        p.drawText(m_nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(nameFont()).elidedText(nameText(), Qt::ElideRight, m_nameRect.width()));
    }
    if (!m_errorRect.isNull()) {
        // No red reads on the user's half-clear dark fill: the line takes a white pill there.
        if (user)
            ui::paintSendFailureBadge(p, m_errorRect);
        else
            ui::paintSendFailure(p, m_errorRect, false);
    }
    if (!m_dividerRect.isNull())
        p.fillRect(m_dividerRect, QColor::fromRgba(kDivider));
    if (!m_circleRect.isNull()) {
        // Half the 2 px pen lies outside the shape, so drawing 1 px further in keeps the ring
        // within its rectangle.
        const QRectF circle = QRectF(m_circleRect).adjusted(1, 1, -1, -1);
        if (isSelected()) {
            p.setPen(QPen(QColor(ui::palette::primary), 2));
            p.setBrush(QColor(ui::palette::primary));
            p.drawEllipse(circle);
            QPainterPath check;
            const QPointF c = circle.center();
            // A tick 10 px wide and 7 px high around the circle's centre.
            check.moveTo(c + QPointF(-5, 0));
            check.lineTo(c + QPointF(-1.5, 3.5));
            check.lineTo(c + QPointF(5, -3.5));
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(check);
        } else {
            QColor ring(Qt::white);
            ring.setAlphaF(0.7f);
            p.setPen(QPen(ring, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle);
        }
    }
}

bool GroupChatBubble::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_picture && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a left release still over the picture counts, so a press can be called off by
        // moving away. The release of other buttons is consumed as well and opens nothing.
        if (mouse->button() == Qt::LeftButton && m_picture->rect().contains(mouse->position().toPoint()))
            tapPicture();
        return true;
    }
    if (watched == m_picture && event->type() == QEvent::KeyPress && ui::isActivationKey(static_cast<QKeyEvent *>(event))) {
        tapPicture();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void GroupChatBubble::tapPicture()
{
    // In share mode a tap chooses the message and must not leave the page.
    if (m_data.isShare)
        return;
    const QString location = senderChatLocation(m_data.message, picture());
    if (location.isEmpty())
        return;
    if (AppRouter *router = AppRouter::root())
        router->push(location);
}

void GroupChatBubble::tapShareRow()
{
    if (m_share && m_data.isShare)
        m_share->toggleMessageSelection(m_data.message);
}

void GroupChatBubble::handleSpeech()
{
    if (!m_chat)
        return;
    const ChatMessage &m = m_data.message;
    // Playing pauses and paused resumes, neither naming a message; every other status, loading
    // included, asks to play this one.
    switch (m.audioPlaybackStatus) {
    case AudioPlaybackStatus::playing:
        m_chat->pauseAudioForMessage();
        break;
    case AudioPlaybackStatus::paused:
        m_chat->resumeAudioForMessage();
        break;
    default: {
        const QString code = metadataText(m, QStringLiteral("avatarCode"));
        // A missing code is passed as no value instead of an empty text, so the receiver can tell
        // the two apart.
        m_chat->playAudioForMessage(m.id, m.content, code.isEmpty() ? std::nullopt : std::optional<QString>(code));
    }
    }
}

void GroupChatBubble::handleCopy()
{
    // Asked first, so a missing permission gets its own advice and not the general "try again" of
    // a failed copy.
    if (!ClipboardUtil::checkClipboardPermission()) {
        ui::SnackBar::showIn(ui::snackBarPageOf(this), ui::orangeSnack(QStringLiteral("无粘贴板权限，请检查应用权限设置"), std::chrono::seconds(3)));
        return;
    }
    // The markdown source as it came.
    if (ClipboardUtil::copyToClipboard(m_data.message.content))
        ui::SnackBar::showIn(ui::snackBarPageOf(this), ui::plainSnack(QStringLiteral("已复制到剪贴板"), std::chrono::seconds(2)));
    else
        ui::SnackBar::showIn(ui::snackBarPageOf(this), ui::redSnack(QStringLiteral("复制失败，请重试"), std::chrono::seconds(2)));
}

void GroupChatBubble::handleRating(MessageRatingStatus rating)
{
    // A rating can change to the other value, never be taken back.
    if (!m_chat || rating == m_data.message.ratingStatus)
        return;
    // The bubble does not light the button itself; it follows the ratingStatus that a later
    // setData brings.
    m_chat->setMessageRating(m_data.message.id, rating);
}

void GroupChatBubble::handleShare()
{
    if (!m_share)
        return;
    // Share mode is switched before the message is toggled, so the tapped message is chosen within
    // the new mode. Once setData reports share mode, the layer covers this button and further taps
    // go through tapShareRow.
    m_share->toggleShare();
    m_share->toggleMessageSelection(m_data.message);
}

}  // namespace app
