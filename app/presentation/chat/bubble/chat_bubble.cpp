/*
 * Shows one chat message as a row: avatar, bubble, content parts, error line and action buttons,
 * plus a tick circle in share mode. setData turns the message into slot plans, reconcile fits the
 * existing widgets to them, and place moves everything through layoutRow and repaints what
 * changed. heightForWidth runs the same layoutRow without moving widgets, so measured and placed
 * heights agree. Row heights are cached by width and each slot remembers its own measurement;
 * whatever changes a part's height must drop both, or the row keeps a stale height.
 */
#include "app/presentation/chat/bubble/chat_bubble.h"
#include "app/core/utils/trace_log.h"

#include "app/ui/kit/focus_ring.h"

#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/clipboard_util.h"
#include "app/core/utils/md_util.h"
#include "app/presentation/chat/bubble/action_button.h"
#include "app/presentation/chat/bubble/animated_dots.h"
#include "app/presentation/chat/bubble/bubble_parts.h"
#include "app/presentation/chat/bubble/image_address.h"
#include "app/presentation/chat/share/chat_share_cubit.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/snack_bar.h"
#include "app/ui/kit/markdown/markdown_content_widget.h"

#include <QDebug>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <iterator>
#include <cmath>

namespace app {

namespace {

constexpr int kRowPadH = 16;
constexpr int kRowPadV = 8;
constexpr int kCircle = 20;
constexpr int kCircleGap = 12;
constexpr int kAvatarGap = 8;
constexpr int kOppositeReserve = 48;  // bubbles never reach the other side of the row
constexpr int kPadH = 14;
constexpr int kPadV = 10;
constexpr int kRadius = 12;
constexpr int kUserSpacing = 4;
constexpr int kAnswerSpacing = 8;
constexpr int kDotGap = 6;
constexpr int kErrorGap = 6;
constexpr int kErrorHeight = 18;
constexpr int kDividerGap = 8;
constexpr int kActionSpacing = 8;
constexpr int kUserThumb = 150;
constexpr int kAnswerImage = 200;
constexpr int kUserTextSize = 15;
constexpr QRgb kAnswerBubble = 0xFFF3F4F6;
constexpr QRgb kAnswerDivider = 0xFFE5E7EB;
constexpr QRgb kCircleOutline = 0xFFD1D5DB;

QString userTextHtml(const QString &text)
{
    // Escaping comes first: done after the replacement, it would turn the <br> tags into visible
    // text.
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // The colour rides in the text: a label's palette does not always reach rich text.
    return QStringLiteral("<p style=\"line-height:140%; margin:0; color:#ffffff\">") + html + QStringLiteral("</p>");
}

QLabel *makeUserText(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(ui::AppFonts::font(kUserTextSize));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(p);
    return label;
}

// The widest line of a plain text in a font, rounded up with a pixel of slack.
int naturalTextWidth(const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QStringView line : QStringView(text).split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line.toString()));
    return int(std::ceil(widest)) + 2;
}

// The end states, in which the action row is shown. A message still thinking or streaming has no
// buttons.
bool isFinished(ChatMessageStatus status)
{
    return status == ChatMessageStatus::completed || status == ChatMessageStatus::cancelled
        || status == ChatMessageStatus::error || status == ChatMessageStatus::timeout;
}

}  // namespace

ChatBubble::ChatBubble(ChatShareCubit *share, QWidget *parent) : QWidget(parent), m_share(share)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tells layouts to ask heightForWidth for the row's height, which depends on how the text
    // wraps.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A streamed answer grows a line at a time: only the new strip and the bubble's foot
    // are painted again, not the whole answer in view.
    setAttribute(Qt::WA_StaticContents);
    m_avatar = new ui::CustomAvatarImage(std::nullopt, kAvatarSize, this);
    m_avatar->hide();
    m_userAvatar = new ui::CustomAvatarImage(std::nullopt, kAvatarSize, this);
    m_userAvatar->hide();
    m_thinking = new ThinkingIndicator(this);
    m_thinking->hide();
    m_dots = new AnimatedDots(this);
    m_dots->hide();
    m_empty = new QLabel(QStringLiteral("暂无内容"), this);
    m_empty->hide();
    // Runs before the share layer is made, which is why buildActions tests m_shareArea. The layer
    // is created last so that it starts on top of the other children.
    buildActions();
    m_shareArea = new ShareTapLayer([this] { tapShareRow(); }, this);
    m_shareArea->hide();
}

ChatBubble::~ChatBubble() = default;

// Can run more than once, since a button takes its clock only at construction. It deletes whatever
// m_actions holds, so the entries must be null before the first call. New buttons are hidden and
// inactive until refreshActions sets them from the message.
void ChatBubble::buildActions()
{
    for (ActionButton *&button : m_actions) {
        delete button;
        button = nullptr;
    }
    const auto make = [this](ActionIcon icon, std::function<void()> tap) {
        auto *button = new ActionButton(std::move(icon), std::move(tap), false, 18, this, m_clock);
        button->hide();
        return button;
    };
    m_actions[int(Action::speech)] =
        make(ActionIcon::asset(QStringLiteral("assets/images/chat/chat_play.png")), [this] { _handleAudioPlayback(); });
    m_actions[int(Action::copy)] =
        make(ActionIcon::asset(QStringLiteral("assets/images/chat/chat_copy.png")), [this] { _handleCopy(); });
    m_actions[int(Action::like)] = make(ActionIcon::asset(QStringLiteral("assets/images/chat/chat_like.png")),
                                        [this] { _handleRating(MessageRatingStatus::liked); });
    m_actions[int(Action::dislike)] = make(ActionIcon::asset(QStringLiteral("assets/images/chat/chat_unlike.png")),
                                           [this] { _handleRating(MessageRatingStatus::disliked); });
    m_actions[int(Action::share)] =
        make(ActionIcon::asset(QStringLiteral("assets/images/chat/chat_share.png")), [this] { _handleShare(); });
    // The order must follow the values of Action: the same index picks the button and its name.
    const std::array<QString, 5> names{QStringLiteral("朗读"), QStringLiteral("复制"), QStringLiteral("点赞"),
                                       QStringLiteral("点踩"), QStringLiteral("分享")};
    for (size_t i = 0; i < m_actions.size(); ++i) {
        m_actions[i]->detector()->setAccessibleName(names[i]);
        m_actions[i]->detector()->setToolTip(names[i]);
    }
    // Children made later are stacked on top, so the new buttons would otherwise lie above the
    // layer and take its taps.
    if (m_shareArea)
        m_shareArea->raise();
}

void ChatBubble::setTapClock(ui::GestureThrottle::Clock clock)
{
    m_clock = std::move(clock);
    // The old buttons and their state are gone after this, so the state is read from the message
    // again and the new tiles are moved into place.
    buildActions();
    if (m_hasData)
        refreshActions();
    invalidateHeights();
    layoutRow(width(), true);
}

// Decides what the row shows without touching a widget; reconcile then carries the plan out. The
// order of the plans is the order from top to bottom. A thinking message yields none, as layoutRow
// shows the indicator in their place.
std::vector<ChatBubble::SlotPlan> ChatBubble::slotsFor(const ChatMessage &message) const
{
    std::vector<SlotPlan> plans;
    if (message.status == ChatMessageStatus::thinking)
        return plans;
    const auto text = [](SlotKind kind, const QString &value) {
        SlotPlan plan;
        plan.kind = kind;
        plan.text = value;
        return plan;
    };
    const auto image = [](const QString &url, int side) {
        SlotPlan plan;
        // An empty address still takes an entry, one without a widget. The slot list is then not
        // empty, so the label for a message without content stays hidden.
        plan.kind = url.isEmpty() ? SlotKind::nothing : SlotKind::image;
        plan.text = url;
        plan.imageSide = side;
        return plan;
    };
    const bool hasItems = message.contentItems && !message.contentItems->isEmpty();
    if (message.role == ChatMessageRole::user) {
        // While a user message streams, only its plain content is shown; items and uploaded files
        // are looked at once that status is over.
        if (message.status == ChatMessageStatus::streaming) {
            if (!message.content.isEmpty())
                plans.push_back(text(SlotKind::plainText, message.content));
        } else if (hasItems) {
            // When there are items, they replace both the uploaded files and the content. Items
            // that are neither text nor image, or that are empty, are left out of a user's bubble.
            for (const MessageContentItem &item : *message.contentItems) {
                if (item.type == MessageContentType::text && item.text && !item.text->isEmpty())
                    plans.push_back(text(SlotKind::plainText, *item.text));
                else if (item.type == MessageContentType::image && item.imageUrl && !item.imageUrl->isEmpty())
                    plans.push_back(image(*item.imageUrl, kUserThumb));
            }
        } else {
            // Without items, the files come first and the message's text below them.
            for (const UploadedFileInfo &file : message.uploadedFiles.value_or(QList<UploadedFileInfo>{})) {
                if (file.isImage()) {
                    plans.push_back(image(file.fileUrl, kUserThumb));
                } else {
                    SlotPlan plan;
                    plan.kind = SlotKind::file;
                    plan.file = file;
                    plans.push_back(plan);
                }
            }
            if (!message.content.isEmpty())
                plans.push_back(text(SlotKind::plainText, message.content));
        }
        return plans;
    }
    if (hasItems) {
        for (const MessageContentItem &item : *message.contentItems) {
            switch (item.type) {
            case MessageContentType::text:
                // Unlike in a user's message, an empty text keeps its slot. Text that arrives for
                // it later goes into the same widget through updateSlot.
                plans.push_back(text(SlotKind::markdown, item.text.value_or(QString())));
                break;
            case MessageContentType::thinking:
                plans.push_back(text(SlotKind::thinking, item.text.value_or(QString())));
                break;
            case MessageContentType::tool: {
                SlotPlan plan;
                plan.kind = SlotKind::tool;
                plan.tool = toolContentValues(item.toolCalls, item.toolOutputs);
                plans.push_back(plan);
                break;
            }
            case MessageContentType::image:
                plans.push_back(image(cleanImageAddress(item.imageUrl.value_or(QString())), kAnswerImage));
                break;
            }
        }
    } else if (!message.content.isEmpty()) {
        // The plain content serves only when the answer has no items; with both present, the items
        // win.
        plans.push_back(text(SlotKind::markdown, message.content));
    }
    return plans;
}

QWidget *ChatBubble::makeSlotWidget(const SlotPlan &plan)
{
    QWidget *widget = nullptr;
    switch (plan.kind) {
    case SlotKind::plainText: {
        QLabel *label = makeUserText(this);
        label->setText(userTextHtml(plan.text));
        // The label's own text is HTML by now. The raw text is kept beside it for updateSlot to
        // compare and for measure to find the widest line.
        label->setProperty("plain", plan.text);
        widget = label;
        break;
    }
    case SlotKind::markdown: {
        // Laid out once, at the width it will have: shown and sized before the text comes.
        auto *view = new ui::MarkdownContentWidget(QString(), this);
        view->setSizedByOwner(true);
        view->setAccessibleName(QStringLiteral("回答内容"));
        ui::addFocusRingLayer(view, 4);
        // A picture of the answer arrives outside any setData: the row's height follows.
        connect(view, &ui::MarkdownContentWidget::heightChanged, this, [this, view] { partHeightChanged(view); });
        // A row not on screen leaves this out; measureMarkdown brings the view to its width when
        // the row is measured.
        if (isVisible()) {
            view->show();
            view->resize(contentMaxFor(width()), view->height());
        }
        view->setText(plan.text);
        widget = view;
        break;
    }
    case SlotKind::thinking:
        widget = new ThinkingBlock(plan.text, this);
        break;
    case SlotKind::tool: {
        auto *card = new ToolContentWidget(plan.tool, this);
        // A tap on the card opens or folds it outside any setData: the row's height follows.
        connect(card, &ToolContentWidget::heightChanged, this, [this, card] { partHeightChanged(card); });
        widget = card;
        break;
    }
    case SlotKind::image:
        widget = new BubbleImage(plan.text, plan.imageSide, this);
        break;
    case SlotKind::file:
        widget = new FileTile(plan.file, this);
        break;
    case SlotKind::nothing:
        return nullptr;
    }
    // A child made after its parent was shown stays hidden until it is shown itself.
    widget->show();
    return widget;
}

// Puts new content into an existing widget and returns true when its height must be measured
// again. The casts rely on the caller: reconcile gets here only when slot and plan have the same
// kind. Equal text returns early, which spares a new layout of the parts that did not change.
bool ChatBubble::updateSlot(Slot &slot, const SlotPlan &plan)
{
    switch (plan.kind) {
    case SlotKind::plainText: {
        auto *label = static_cast<QLabel *>(slot.widget);
        if (label->property("plain").toString() == plan.text)
            return false;
        label->setText(userTextHtml(plan.text));
        label->setProperty("plain", plan.text);
        return true;
    }
    case SlotKind::markdown: {
        auto *view = static_cast<ui::MarkdownContentWidget *>(slot.widget);
        if (view->text() == plan.text)
            return false;
        view->setText(plan.text);
        return true;
    }
    case SlotKind::thinking: {
        auto *block = static_cast<ThinkingBlock *>(slot.widget);
        if (block->text() == plan.text)
            return false;
        block->setText(plan.text);
        return true;
    }
    case SlotKind::tool: {
        auto *card = static_cast<ToolContentWidget *>(slot.widget);
        if (card->values() == plan.tool)
            return false;
        card->setValues(plan.tool);
        return true;
    }
    case SlotKind::image:
        // The tile has a fixed side, so another picture never changes the height. The same holds
        // for the file tile below.
        static_cast<BubbleImage *>(slot.widget)->setAddress(plan.text);
        return false;
    case SlotKind::file:
        static_cast<FileTile *>(slot.widget)->setFile(plan.file);
        return false;
    case SlotKind::nothing:
        return false;
    }
    return false;
}

// Keeps the widgets of the longest matching run from the top and makes the rest anew. With slots
// markdown, tool, markdown and plans markdown, markdown, only the first is kept: the other two are
// deleted and one markdown view is made. An answer that grows at its end thus keeps all its
// earlier widgets.
void ChatBubble::reconcile(const std::vector<SlotPlan> &plans, bool sameMessage)
{
    size_t kept = 0;
    for (; kept < plans.size() && kept < m_slots.size(); ++kept) {
        Slot &slot = m_slots[kept];
        const SlotPlan &plan = plans[kept];
        // A tool card keeps its fold state only while it shows the same message.
        const bool reusable = slot.kind == plan.kind && slot.imageSide == plan.imageSide
            && (plan.kind != SlotKind::tool || sameMessage);
        if (!reusable)
            break;
        // -1 equals no real width, so the next measure works the part out again.
        if (updateSlot(slot, plan))
            slot.measuredWidth = -1;
    }
    // A slot of kind nothing has a null widget, for which delete does nothing.
    for (size_t i = kept; i < m_slots.size(); ++i)
        delete m_slots[i].widget;
    m_slots.resize(kept);
    for (size_t i = kept; i < plans.size(); ++i) {
        Slot slot;
        slot.kind = plans[i].kind;
        slot.imageSide = plans[i].imageSide;
        slot.widget = makeSlotWidget(plans[i]);
        m_slots.push_back(slot);
    }
    // New widgets lie on top of the layer until it is raised. The raise also sends it the
    // ZOrderChange event by which it covers controls that were just made.
    if (m_shareArea)
        m_shareArea->raise();
}

// Compares first and works later: equal data returns at once, a change of the frame alone (avatar,
// share mode, selection) leaves the slots as they are, and a changed message goes through
// reconcile. The three comparisons read the old m_data and must come before it is overwritten.
void ChatBubble::setData(const ChatBubbleData &data)
{
    const bool sameMessage = m_hasData && data.message.id == m_data.message.id && data.message.role == m_data.message.role;
    const bool messageChanged = !m_hasData || !(data.message == m_data.message);
    const bool frameChanged = !m_hasData || data.avatarUrl != m_data.avatarUrl || data.isShareMode != m_data.isShareMode
        || data.selectedMessageIds != m_data.selectedMessageIds;
    if (!messageChanged && !frameChanged)
        return;
    m_data = data;
    m_hasData = true;
    const ChatMessage &message = m_data.message;
    const bool user = message.role == ChatMessageRole::user;

    if (messageChanged) {
        reconcile(slotsFor(message), sameMessage);
        m_thinking->setColor(user ? QColor(Qt::white) : QColor::fromRgba(ui::palette::symbolGrey));
        m_thinking->setVisible(message.status == ChatMessageStatus::thinking);
        m_dots->setVisible(message.status == ChatMessageStatus::streaming);
        // A streaming answer without text yet is not called empty: it shows its dot alone.
        const bool empty = message.status != ChatMessageStatus::thinking && m_slots.empty()
            && message.status != ChatMessageStatus::streaming;
        if (empty) {
            QFont font = ui::AppFonts::font(14);
            font.setItalic(user);
            m_empty->setFont(font);
            QPalette p = m_empty->palette();
            p.setColor(QPalette::WindowText, user ? QColor(255, 255, 255, 178) : QColor::fromRgba(ui::palette::symbolGrey));
            m_empty->setPalette(p);
        }
        m_empty->setVisible(empty);
        m_showError = message.status == ChatMessageStatus::error;
        // Must be set before refreshActions, which reads it through visibleActions.
        m_showActions = isFinished(message.status);
        refreshActions();
    }
    m_avatar->setVisible(!user);
    m_userAvatar->setVisible(user);
    // A user's message leaves m_avatar without its address. When the row then takes an answer,
    // sameMessage is false and the address is set even if it equals the previous data's.
    if (!user && (frameChanged || !sameMessage))
        m_avatar->setUrl(m_data.avatarUrl);
    m_shareArea->setVisible(m_data.isShareMode);
    m_shareArea->raise();

    // Needed for a change of the frame too: share mode takes 32 px for the circle, so the text
    // wraps at another width.
    invalidateHeights();
    updateGeometry();
    // Marks the widgets as not yet moved for this data. If none of the paths below places them,
    // resizeEvent, showEvent or paintEvent does.
    m_placed = false;
    if (frameChanged || !isVisible()) {
        // Forgets the rectangles last shown, so the next place repaints the whole row. Comparing
        // rectangles would miss a tick in the circle, which changes no geometry.
        m_shownValid = false;
        update();
    }
    // A row that grows is placed when the list gives it its new height, after the list has
    // moved what is in view: a part resized before that move would make it paint all again.
    if (isVisible() && heightForWidth(width()) == height())
        place();
}

// Moves the widgets, then compares the painted rectangles with those of the last call to repaint
// as little as it can. Child widgets repaint themselves; only what paintEvent draws counts here.
void ChatBubble::place()
{
    layoutRow(width(), true);
    const std::array<QRect, 4> now{m_bubbleRect, m_dividerRect, m_errorRect, m_circleRect};
    // A bubble that has moved sideways or changed its width shifts nearly everything in it, so the
    // strips below would not be enough.
    if (!m_shownValid || m_shown[0].topLeft() != now[0].topLeft() || m_shown[0].width() != now[0].width()) {
        update();
    } else {
        QRegion dirty;
        // The bubble only grew or shrank at its foot: its rounded foot, then and now.
        if (m_shown[0].height() != now[0].height()) {
            // Starts above the higher of the two feet, where the rounded corners begin. If the
            // bottom goes from 199 to 219, from is 199 - 12 - 1 = 186 and the strip is 35 high,
            // rows 186 to 220: the old corners are filled in and the new ones drawn.
            const int from = std::min(m_shown[0].bottom(), now[0].bottom()) - kRadius - 1;
            dirty += QRect(now[0].left(), from, now[0].width(), std::max(m_shown[0].bottom(), now[0].bottom()) - from + 2);
        }
        // Divider, error line and circle are repainted both where they were and where they are
        // now. A part that is not shown has a null rectangle and adds nothing.
        for (size_t i = 1; i < now.size(); ++i) {
            if (m_shown[i] != now[i])
                dirty += QRegion(m_shown[i]) + QRegion(now[i]);
        }
        if (!dirty.isEmpty())
            update(dirty);
    }
    m_shown = now;
    m_shownValid = true;
}

void ChatBubble::resizeEvent(QResizeEvent *event)
{
    // A new width wraps the text anew, so everything is painted again. A new height alone keeps
    // the old rectangles, and place limits itself to the foot.
    if (event->oldSize().width() != width())
        m_shownValid = false;
    place();
}

void ChatBubble::refreshActions()
{
    const ChatMessage &message = m_data.message;
    m_actions[int(Action::speech)]->setIcon(speechActionIcon(message.audioPlaybackStatus));
    // Loading lights the button as playing does; a paused message leaves it grey.
    m_actions[int(Action::speech)]->setActive(message.audioPlaybackStatus == AudioPlaybackStatus::loading
                                              || message.audioPlaybackStatus == AudioPlaybackStatus::playing);
    m_actions[int(Action::like)]->setActive(message.ratingStatus == MessageRatingStatus::liked);
    m_actions[int(Action::dislike)]->setActive(message.ratingStatus == MessageRatingStatus::disliked);
    const QList<Action> shown = visibleActions();
    for (int i = 0; i < int(m_actions.size()); ++i)
        m_actions[size_t(i)]->setVisible(shown.contains(Action(i)));
}

// The order of the list is the order from left to right in layoutRow. A user's own message offers
// no reading aloud and no rating.
QList<ChatBubble::Action> ChatBubble::visibleActions() const
{
    if (!m_hasData || !m_showActions)
        return {};
    if (m_data.message.role == ChatMessageRole::user)
        return {Action::copy, Action::share};
    return {Action::speech, Action::copy, Action::like, Action::dislike, Action::share};
}

ActionButton *ChatBubble::actionButton(Action action) const { return m_actions[size_t(action)]; }

QList<QWidget *> ChatBubble::contentWidgets() const
{
    QList<QWidget *> widgets;
    for (const Slot &slot : m_slots) {
        if (slot.widget)
            widgets << slot.widget;
    }
    return widgets;
}

bool ChatBubble::showsThinking() const { return m_hasData && m_data.message.status == ChatMessageStatus::thinking; }
bool ChatBubble::showsStreamingDot() const { return m_hasData && m_data.message.status == ChatMessageStatus::streaming; }
bool ChatBubble::isSelected() const { return m_data.selectedMessageIds.contains(m_data.message.id); }
// isVisibleTo asks whether the label would show if the row did. isVisible would be false for any
// row not yet on screen, and layoutRow relies on the same test to measure such rows correctly.
QString ChatBubble::emptyText() const { return m_empty->isVisibleTo(this) ? m_empty->text() : QString(); }

// Drops the row's totals only. The slots keep their own measurements, so adding the heights up
// again does not lay out unchanged text.
void ChatBubble::invalidateHeights() { m_heightCache.clear(); }

// For parts that change their height on their own. The slot's measurement is reset before the row
// is placed, as layoutRow would otherwise use the old height again.
void ChatBubble::partHeightChanged(QWidget *part)
{
    for (Slot &slot : m_slots) {
        if (slot.widget == part)
            slot.measuredWidth = -1;
    }
    invalidateHeights();
    updateGeometry();
    if (isVisible())
        place();
}

// Fills the slot's natural width and height for one content width and remembers that width, so a
// further call with the same width costs nothing. Only the last width is kept; measuring at
// another one replaces it.
void ChatBubble::measure(const Slot &slot, int contentMax) const
{
    if (slot.measuredWidth == contentMax)
        return;
    slot.measuredWidth = contentMax;
    switch (slot.kind) {
    case SlotKind::plainText: {
        auto *label = static_cast<QLabel *>(slot.widget);
        // Short text gets just the width of its widest line, and the height is then taken at that
        // width, the one the label is given in layoutRow.
        slot.naturalWidth = std::min(contentMax, naturalTextWidth(label->property("plain").toString(), label->font()));
        slot.measuredHeight = label->heightForWidth(slot.naturalWidth);
        break;
    }
    case SlotKind::markdown: {
        const QSize size = measureMarkdown(static_cast<ui::MarkdownContentWidget *>(slot.widget), contentMax);
        slot.naturalWidth = size.width();
        slot.measuredHeight = size.height();
        break;
    }
    case SlotKind::thinking:
    case SlotKind::tool:
        // These have no narrower natural width: one of them in a message widens the bubble to the
        // full contentMax.
        slot.naturalWidth = contentMax;
        slot.measuredHeight = slot.widget->heightForWidth(contentMax);
        break;
    case SlotKind::image:
        slot.naturalWidth = slot.imageSide;
        slot.measuredHeight = slot.imageSide;
        break;
    case SlotKind::file:
        slot.naturalWidth = FileTile::kWidth;
        slot.measuredHeight = FileTile::kHeight;
        break;
    case SlotKind::nothing:
        slot.naturalWidth = 0;
        slot.measuredHeight = 0;
        break;
    }
}

// The room for content inside the bubble's padding. Outside share mode it is width - 116 -
// kAvatarSize, made up of 2 * 16 margin, 8 avatar gap, 48 reserve and 2 * 14 padding; share mode
// takes 32 more. The clamp leaves at least 68 - 28 = 40 however narrow the row is, and at most
// kMaxBubbleWidth - 28.
int ChatBubble::contentMaxFor(int width) const
{
    const int side = kRowPadH + (m_data.isShareMode ? kCircle + kCircleGap : 0) + kAvatarSize + kAvatarGap;
    const int room = std::max(0, width - kRowPadH) - side;
    return std::clamp(room - kOppositeReserve, 2 * kPadH + 40, kMaxBubbleWidth) - 2 * kPadH;
}

// Returns the row's height and works out every rectangle; widgets are moved only with apply. The
// painted rectangles are written even when just measuring, so after heightForWidth for another
// width they belong to that width. m_rectsFor tells which, and readers must compare it with
// width() first.
int ChatBubble::layoutRow(int width, bool apply) const
{
    if (!m_hasData)
        return 0;
    const bool user = m_data.message.role == ChatMessageRole::user;
    int left = kRowPadH;
    int right = std::max(left, width - kRowPadH);
    const int top = kRowPadV;
    if (m_data.isShareMode) {
        // Level with the middle of the avatar, not of the bubble, so the circle stays near the top
        // beside a long answer.
        m_circleRect = QRect(left, top + (kAvatarSize - kCircle) / 2, kCircle, kCircle);
        left += kCircle + kCircleGap;
    } else {
        m_circleRect = QRect();
    }
    QRect avatarRect;
    if (user) {
        avatarRect = QRect(right - kAvatarSize, top, kAvatarSize, kAvatarSize);
        right -= kAvatarSize + kAvatarGap;
    } else {
        avatarRect = QRect(left, top, kAvatarSize, kAvatarSize);
        left += kAvatarSize + kAvatarGap;
    }
    const int contentMax = contentMaxFor(width);

    // The column's parts: widget, width, height.
    struct Part {
        QWidget *widget;
        int width;
        int height;
    };
    QList<Part> parts;
    int natural = 0;
    if (showsThinking()) {
        const QSize hint = m_thinking->sizeHint();
        parts.append({m_thinking, std::min(contentMax, hint.width()), hint.height()});
        natural = parts.last().width;
    } else {
        for (const Slot &slot : m_slots) {
            if (!slot.widget)
                continue;
            measure(slot, contentMax);
            // The view keeps the width it was measured at although the bubble may be narrower.
            // With 120 needed out of 400, the view is 400 wide around a content width of 120;
            // shrinking it would lay the text out a second time.
            const int partWidth = slot.kind == SlotKind::markdown ? contentMax : slot.naturalWidth;
            parts.append({slot.widget, partWidth, slot.measuredHeight});
            natural = std::max(natural, slot.naturalWidth);
        }
        if (m_empty->isVisibleTo(this)) {
            const QSize hint = m_empty->sizeHint();
            parts.append({m_empty, std::min(contentMax, hint.width()), hint.height()});
            natural = std::max(natural, parts.last().width);
        }
    }
    const QList<Action> actions = visibleActions();
    // Five buttons take 5 * 24 + 4 * 8 = 152 px, a user's two take 56. The bubble is widened to
    // this when its text is shorter.
    const int actionsWidth = actions.isEmpty()
        ? 0
        : int(actions.size()) * ActionButton::kTile + int(actions.size() - 1) * kActionSpacing;
    natural = std::max(natural, actionsWidth);
    const QFont errorFont = ui::AppFonts::font(12);
    if (m_showError)
        natural = std::max(natural, 14 + 4 + naturalTextWidth(QStringLiteral("发送失败"), errorFont));
    if (showsStreamingDot())
        natural = std::max(natural, AnimatedDots::kSize);
    // From here on the bubble has its final width: the widest part, but never more than
    // contentMax.
    const int contentWidth = std::clamp(natural, 1, contentMax);
    const int bubbleWidth = contentWidth + 2 * kPadH;
    const int bubbleLeft = user ? right - bubbleWidth : left;
    const int x = bubbleLeft + kPadH;
    int y = top + kPadV;
    const int spacing = user ? kUserSpacing : kAnswerSpacing;
    bool first = true;
    for (const Part &part : parts) {
        if (!first)
            y += spacing;
        first = false;
        if (apply)
            part.widget->setGeometry(x, y, part.width, part.height);
        y += part.height;
    }
    if (showsStreamingDot()) {
        // The gap separates the dot from the text above it; a dot on its own starts right at the
        // padding.
        y += parts.isEmpty() ? 0 : kDotGap;
        if (apply)
            m_dots->move(x, y);
        y += AnimatedDots::kSize;
    }
    if (m_showError) {
        y += kErrorGap;
        m_errorRect = QRect(x, y, contentWidth, kErrorHeight);
        y += kErrorHeight;
    } else {
        m_errorRect = QRect();
    }
    if (!actions.isEmpty()) {
        y += kDividerGap;
        m_dividerRect = QRect(x, y, contentWidth, 1);
        y += 1 + kDividerGap;
        // The buttons are lined up with the right edge of the content.
        int ax = x + contentWidth - actionsWidth;
        for (const Action action : actions) {
            if (apply)
                m_actions[size_t(action)]->move(ax, y);
            ax += ActionButton::kTile + kActionSpacing;
        }
        y += ActionButton::kTile;
    } else {
        m_dividerRect = QRect();
    }
    y += kPadV;
    m_bubbleRect = QRect(bubbleLeft, top, bubbleWidth, y - top);
    m_rectsFor = width;
    if (apply) {
        m_placed = true;
        (user ? m_userAvatar : m_avatar)->setGeometry(avatarRect);
        // The layer gets the whole row, margins included, so a tap beside the bubble ticks the
        // message too.
        m_shareArea->setGeometry(0, 0, width, std::max(y, top + kAvatarSize) + kRowPadV);
    }
    // A bubble lower than the avatar does not cut it off: the row reaches below whichever ends
    // further down.
    return std::max(y, top + kAvatarSize) + kRowPadV;
}

bool ChatBubble::hasHeightForWidth() const { return true; }

// Keeps the last four widths asked for, so a list that measures at several widths does not lay the
// text out each time. A hit skips layoutRow and therefore leaves the painted rectangles as they
// were.
int ChatBubble::heightForWidth(int width) const
{
    for (const auto &entry : m_heightCache) {
        if (entry.first == width)
            return entry.second;
    }
    const int height = layoutRow(width, false);
    m_heightCache.prepend({width, height});
    if (m_heightCache.size() > 4)
        m_heightCache.removeLast();
    return height;
}

// Cheap on purpose: measuring at a width the row will not have would lay the text out for
// nothing. Layouts take the height from heightForWidth.
QSize ChatBubble::sizeHint() const
{
    const int hintWidth = kMaxBubbleWidth + 120;
    for (const auto &entry : m_heightCache) {
        if (entry.first == width())
            return {hintWidth, entry.second};
    }
    // Not measured yet at this width: a row just high enough for the avatar stands in.
    return {hintWidth, kAvatarSize + 2 * kRowPadV};
}

void ChatBubble::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Data set while the row was hidden has not been placed, and a measurement may have left
    // rectangles of another width. Either one calls for a new placement and a full repaint.
    if (!m_placed || m_rectsFor != width()) {
        m_shownValid = false;
        place();
    }
}

QRect ChatBubble::bubbleRect() const
{
    // Measuring for another width may have overwritten the rectangle, so it is worked out again
    // for the real one.
    if (m_rectsFor != width())
        layoutRow(width(), false);
    return m_bubbleRect;
}

void ChatBubble::paintEvent(QPaintEvent *event)
{
    if (!m_hasData)
        return;
    // Catches a row whose data or width changed without a placement since, so that the bubble is
    // not drawn from old rectangles.
    if (!m_placed || m_rectsFor != width())
        layoutRow(width(), true);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool user = m_data.message.role == ChatMessageRole::user;
    // A long answer's bubble is many screens tall: only the part near the repainted area is
    // filled (ends cut there round off outside it).
    QRectF shape(m_bubbleRect);
    const QRect area = event->rect();
    // For a repaint of rows 1000 to 1020 in a bubble from 8 to 5000, the filled shape runs from
    // 986 to 1034. Its rounded corners end by 998 and start again at 1022, both outside the
    // repainted rows, which come out as plain bubble.
    shape.setTop(std::max(shape.top(), qreal(area.top() - kRadius - 2)));
    shape.setBottom(std::min(shape.bottom(), qreal(area.bottom() + kRadius + 2)));
    QPainterPath bubble;
    // The repainted area may miss the bubble altogether; the shape then has no positive height and
    // nothing is filled.
    if (shape.height() > 0)
        bubble.addRoundedRect(shape, kRadius, kRadius);
    p.fillPath(bubble, QColor(user ? ui::palette::userBubble : kAnswerBubble));
    if (!m_dividerRect.isNull())
        p.fillRect(m_dividerRect, user ? QColor(255, 255, 255, 51) : QColor(kAnswerDivider));
    if (!m_errorRect.isNull())
        ui::paintSendFailure(p, m_errorRect, user);
    if (!m_circleRect.isNull()) {
        // One pixel in on each side, so that the outline stays inside the rectangle place marks
        // for repainting.
        const QRectF circle = QRectF(m_circleRect).adjusted(1, 1, -1, -1);
        if (isSelected()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(ui::palette::primary));
            p.drawEllipse(circle);
            QPainterPath check;
            const QPointF o = circle.topLeft();
            const qreal s = circle.width();
            // The tick's corners are fractions of the circle's width, so it scales with it: at 18
            // px the stroke starts about 4.9 px from the left and 9.4 px from the top.
            check.moveTo(o + QPointF(s * 0.27, s * 0.52));
            check.lineTo(o + QPointF(s * 0.44, s * 0.68));
            check.lineTo(o + QPointF(s * 0.74, s * 0.36));
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(check);
        } else {
            p.setPen(QPen(QColor(kCircleOutline), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle);
        }
    }
}

void ChatBubble::tapShareRow()
{
    if (m_share && m_hasData)
        m_share->toggleMessageSelection(m_data.message);
}

void ChatBubble::_handleAudioPlayback()
{
    if (onAudioTap)
        onAudioTap(m_data.message);
}

void ChatBubble::_handleRating(MessageRatingStatus rating)
{
    // Tapping the rating already given does nothing: a rating can be switched from here, not taken
    // back.
    if (rating == m_data.message.ratingStatus)
        return;
    if (onRating)
        onRating(m_data.message.id, rating);
}

// Switches share mode and then ticks this message, so that the user starts with it selected. While
// the row shows share mode the layer covers this button, and taps go to tapShareRow instead.
void ChatBubble::_handleShare()
{
    if (!m_share)
        return;
    m_share->toggleShare();
    m_share->toggleMessageSelection(m_data.message);
}

// The permission is asked for first, and without it nothing is copied. Each of the three outcomes
// writes a log line and shows its own message: missing permission for three seconds, success or
// failure for two.
void ChatBubble::_handleCopy()
{
    if (!ClipboardUtil::checkClipboardPermission()) {
        qCInfo(app::lcTrace).noquote() << QStringLiteral("无粘贴板权限");
        ui::SnackBar::showIn(ui::snackBarPageOf(this), ui::orangeSnack(QStringLiteral("无粘贴板权限，请检查应用权限设置"), std::chrono::seconds(3)));
        return;
    }
    if (ClipboardUtil::copyToClipboard(MdUtil::toPlainTextFromMessage(m_data.message))) {
        qCInfo(app::lcTrace).noquote() << QStringLiteral("已复制到剪贴板");
        ui::SnackBar::showIn(ui::snackBarPageOf(this), ui::plainSnack(QStringLiteral("已复制到剪贴板"), std::chrono::seconds(2)));
    } else {
        qCInfo(app::lcTrace).noquote() << QStringLiteral("复制失败");
        ui::SnackBar::showIn(ui::snackBarPageOf(this), ui::redSnack(QStringLiteral("复制失败，请重试"), std::chrono::seconds(2)));
    }
}

}  // namespace app
