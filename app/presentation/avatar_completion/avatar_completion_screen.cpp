/*
 * Shows the dialogue as a list of recycled bubbles with the chat input lying over its lower edge,
 * and passes send and stop on to the holder. Each state change reaches onChanged, which updates
 * the input, hands the messages to the list and asks it to scroll down when the revision moved.
 * The list then calls back into the screen, its delegate, to create, bind and estimate rows. Rows
 * wait until placeInput has seen a list of usable width. A bubble measures and places its parts
 * with one routine, layoutRow, so both results agree.
 */
#include "app/presentation/avatar_completion/avatar_completion_screen.h"

#include "app/core/utils/text_controller.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/chat/bubble/bubble_parts.h"
#include "app/presentation/chat/input/chat_input.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "app/presentation/chat/message_rows.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"
#include "app/presentation/group/group_widgets.h"
#include "app/core/auth/auth_cubit.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/wrapped_text.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/markdown/markdown_content_widget.h"
#include "app/ui/kit/navigation.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace app {

namespace completion_view {

constexpr int kTextSize = 15;
// The widest a bubble gets, as a share of the row.
constexpr qreal kBubbleShare = 0.85;

// Used for measuring in layoutRow as well as for painting; a different font in one of them would
// cut the text off or leave a gap. The same holds for userFont.
QFont thinkingFont()
{
    QFont font = ui::AppFonts::font(14);
    font.setItalic(true);
    return font;
}

QString thinkingText() { return QStringLiteral("思考中..."); }

QFont userFont() { return ui::AppFonts::font(kTextSize); }

// The streaming mark: a small grey dot whose opacity runs from 0 to 1 once a second.
class BlinkDot : public QWidget {
public:
    explicit BlinkDot(QWidget *parent) : QWidget(parent), m_blink(new QVariantAnimation(this))
    {
        // Clicks on the dot go through to the bubble beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(AvatarCompletionBubble::kDot, AvatarCompletionBubble::kDot);
        m_blink->setStartValue(0.0);
        m_blink->setEndValue(1.0);
        m_blink->setDuration(1000);
        m_blink->setLoopCount(-1);
        connect(m_blink, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

protected:
    // The animation runs just while the dot is shown, so hidden dots in recycled rows cause no
    // repaints.
    void showEvent(QShowEvent *) override { m_blink->start(); }
    void hideEvent(QHideEvent *) override { m_blink->stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Fully opaque when the animation is stopped, so a dot painted then does not vanish at
        // opacity 0.
        p.setOpacity(m_blink->state() == QAbstractAnimation::Running ? m_blink->currentValue().toReal() : 1.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(ui::palette::completionHint));
        p.drawEllipse(QRectF(rect()));
    }

private:
    QVariantAnimation *m_blink;
};

// The body under the bar: the list fills it, the input sits over its bottom edge.
class CompletionBody : public QWidget {
public:
    // This widget has no layout of its own: the list and the input are placed by the callback,
    // which therefore has to run on each resize.
    explicit CompletionBody(std::function<void()> relayout) : m_relayout(std::move(relayout)) {}

protected:
    void resizeEvent(QResizeEvent *) override { m_relayout(); }
    bool event(QEvent *event) override
    {
        // The input asks for another height (its field grew, an attachment came).
        if (event->type() == QEvent::LayoutRequest)
            m_relayout();
        return QWidget::event(event);
    }

private:
    std::function<void()> m_relayout;
};

}  // namespace completion_view

using namespace completion_view;

// ---- bubble ----

AvatarCompletionBubble::AvatarCompletionBubble(QWidget *parent)
    : QWidget(parent), m_markdown(new ui::MarkdownContentWidget(QString(), this)),
      m_dot(new BlinkDot(this)), m_spin(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("avatarCompletionBubble"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tells a parent layout to ask heightForWidth, as the height depends on how the text wraps.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_markdown->setAccessibleName(QStringLiteral("消息内容"));
    // The bubble's background is painted by the parent in paintEvent; the markdown view has to let
    // it show through.
    m_markdown->viewport()->setAutoFillBackground(false);
    m_markdown->setStyleSheet(QStringLiteral("background: transparent;"));
    ui::addFocusRingLayer(m_markdown, 4);
    m_markdown->hide();
    // A picture inside the answer arrived: the row's height follows.
    connect(m_markdown, &ui::MarkdownContentWidget::heightChanged, this, [this] {
        // The cached heights are stale in either case, so they go before the check. A change
        // raised while layoutRow is measuring stops after that, since going on would enter
        // layoutRow again from within itself.
        m_heights.clear();
        if (m_measuring)
            return;
        updateGeometry();
        layoutRow(width(), true);
        update();
    });
    m_dot->hide();
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1000);
    m_spin->setLoopCount(-1);
    // Repaints only the bubble, not the empty part of the row beside it.
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(m_bubbleRect); });
}

AvatarCompletionBubble::~AvatarCompletionBubble() = default;

bool AvatarCompletionBubble::showsThinking() const
{
    return !m_message.isUser && m_message.status == ChatMessageStatus::thinking;
}

// Binds the row to a message, which may be a different one from before or the same one with more
// text. The message is stored first because showsThinking and layoutRow read it from the member.
void AvatarCompletionBubble::setMessage(const AvatarCompletionMessage &message)
{
    const bool sameLook = message.isUser == m_message.isUser && message.status == m_message.status
                          && message.content == m_message.content;
    m_message = message;
    // The id is left out of the comparison: two messages that look the same have the same heights,
    // so the cache stays valid.
    if (!sameLook)
        m_heights.clear();
    const bool thinking = showsThinking();
    m_markdown->setVisible(!message.isUser && !thinking);
    m_dot->setVisible(!message.isUser && message.status == ChatMessageStatus::streaming);
    // Setting the text only when it differs spares the markdown a rebuild when just the status
    // changed.
    if (!message.isUser && !thinking && m_markdown->text() != message.content) {
        m_markdown->setText(message.content);
    }
    updateSpinner();
    updateGeometry();
    // Called directly because a new message at an unchanged widget size brings no resize event.
    layoutRow(width(), true);
    update();
}

void AvatarCompletionBubble::updateSpinner()
{
    // Starting a running animation does nothing, so repeated updates do not throw the arc back to
    // its first angle. A message bound before the row is visible gets its spinner from showEvent.
    if (showsThinking() && isVisible())
        m_spin->start();
    else
        m_spin->stop();
}

int AvatarCompletionBubble::heightForWidth(int width) const
{
    // layoutRow runs only for a width that is not cached yet, and without applying, so asking for
    // a height moves nothing.
    return m_heights.at(width, [this](int w) { return layoutRow(w, false); });
}

QSize AvatarCompletionBubble::sizeHint() const
{
    // Before its first layout the widget may be very narrow, which would wrap the text into a far
    // too tall hint; 320 is the least width assumed.
    const int w = std::max(width(), 320);
    return {w, heightForWidth(w)};
}

// Computes the row's height for a width and, with apply, also places the parts. For a width of 400
// the bubble may take 340 and its content 308. A user text 100 wide and 20 high gets content 101
// wide, a bubble of 133 by 44, and a left edge at 267.
int AvatarCompletionBubble::layoutRow(int width, bool apply) const
{
    // The lower bound of 33 leaves the content at least one pixel in a row that has no real width
    // yet.
    const int bubbleMax = std::max(2 * kPadH + 1, int(width * kBubbleShare));
    const int contentMax = bubbleMax - 2 * kPadH;
    QSize content;
    if (m_message.isUser) {
        const QSize box = ui::wordWrappedSize(m_message.content, userFont(), contentMax);
        // The spare pixel keeps rounding from wrapping the last word when the text is painted, and
        // the minimum height gives an empty message one line.
        content = {std::clamp(box.width() + 1, 1, contentMax), std::max(box.height(), QFontMetrics(userFont()).height())};
    } else if (showsThinking()) {
        const QFontMetrics metrics(thinkingFont());
        content = {std::min(contentMax, kSpinner + 8 + metrics.horizontalAdvance(thinkingText()) + 2),
                   std::max(kSpinner, metrics.height())};
    } else {
        // Raised around the measuring so that the heightChanged handler does not start another
        // layout.
        m_measuring = true;
        content = measureMarkdown(m_markdown, contentMax);
        m_measuring = false;
        if (m_message.status == ChatMessageStatus::streaming)
            content.rheight() += kDotGap + kDot;
    }
    const int bubbleWidth = content.width() + 2 * kPadH;
    const int height = content.height() + 2 * kPadV;
    // A height query ends here, before the rectangles used for painting are touched.
    if (!apply)
        return height;
    const int left = m_message.isUser ? width - bubbleWidth : 0;
    m_bubbleRect = QRect(left, 0, bubbleWidth, height);
    const int x = left + kPadH;
    if (m_message.isUser) {
        m_userRect = QRect(x, kPadV, content.width(), content.height());
    } else if (!showsThinking()) {
        const int dot = m_message.status == ChatMessageStatus::streaming ? kDotGap + kDot : 0;
        // At the width it was measured at, so it keeps that layout.
        m_markdown->setGeometry(x, kPadV, contentMax, content.height() - dot);
        m_dot->move(x, kPadV + content.height() - kDot);
    }
    return height;
}

void AvatarCompletionBubble::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutRow(width(), true);
}

void AvatarCompletionBubble::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateSpinner();
}

void AvatarCompletionBubble::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Stopped whatever the message is; showEvent starts it again if the avatar is still thinking.
    m_spin->stop();
}

// Paints the bubble for each kind of message, but text only for the user's and the thinking one;
// an answer's text and its dot are child widgets that draw themselves.
void AvatarCompletionBubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(m_bubbleRect), kRadius, kRadius);
    p.fillPath(bubble, QColor::fromRgba(m_message.isUser ? ui::palette::primary : ui::palette::completionReply));
    if (m_message.isUser) {
        p.setFont(userFont());
        p.setPen(QColor::fromRgba(ui::palette::white));
        ui::paintWordWrapped(p, m_userRect, m_message.content, userFont());
        return;
    }
    if (!showsThinking())
        return;
    const QColor grey = QColor::fromRgba(ui::palette::completionHint);
    const QRect inner = m_bubbleRect.adjusted(kPadH, kPadV, -kPadH, -kPadV);
    // One pixel smaller on each side, so the pen of width 2 stays inside the 14 pixel square.
    const QRectF spinner(inner.left() + 1, inner.center().y() - kSpinner / 2.0 + 1, kSpinner - 2, kSpinner - 2);
    p.setPen(QPen(grey, 2, Qt::SolidLine, Qt::RoundCap));
    const qreal angle = m_spin->state() == QAbstractAnimation::Running ? m_spin->currentValue().toReal() : 0;
    // Qt counts arcs in sixteenths of a degree, counter-clockwise; the minus makes the
    // three-quarter arc turn clockwise.
    p.drawArc(spinner, int(-angle * 16), 270 * 16);
    p.setFont(thinkingFont());
    p.drawText(inner.adjusted(kSpinner + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, thinkingText());
}

// ---- screen ----

AvatarCompletionScreen::AvatarCompletionScreen(QString avatarCode, QString userIntent, AvatarCompletionHolders holders,
                                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("avatarCompletionScreen"));
    ServiceLocator &locator = serviceLocator();
    m_completion = std::move(holders.completion);
    // A holder handed in comes first, then one registered with the locator, then one built here on
    // the repository.
    if (!m_completion) {
        m_completion = locator.isRegistered<AvatarCompletionCubit>()
                           ? locator.make<AvatarCompletionCubit>()
                           : std::make_unique<AvatarCompletionCubit>(
                                 locator.makeOr<PersonalityUserAvatarRepository, PersonalityUserAvatarRepositoryImpl>());
    }
    m_input = holders.input ? std::move(holders.input) : std::unique_ptr<ChatInputCubit>(ChatInputCubit::simple());
    // The input needs an upload holder above it; this page never uploads.
    m_upload = holders.upload ? std::move(holders.upload)
                              : std::make_unique<ChatUploadCubit>(avatarCode,
                                                                  locator.makeOr<AiChatRepository, AiChatRepositoryImpl>());

    m_page = new QWidget;
    auto *column = new QVBoxLayout(m_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new ui::CustomNavigationBar({.title = QStringLiteral("完善数字分身"),
                                             .backButtonType = ui::BackButtonType::circle});
    m_bar = bar;
    column->addWidget(bar);
    auto *body = new CompletionBody([this] { placeInput(); });
    column->addWidget(body, 1);

    // The screen is the list's delegate, so the list depends on m_messages and the row methods
    // below.
    m_list = new MessageListView(this, body);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setNearBottomPx(kFollowZonePx);
    useThinScrollBars(m_list);
    // The keyboard goes to the answers and the input, not to the scroll area.
    m_list->setFocusPolicy(Qt::NoFocus);

    // The callbacks are held by the input, so they check through a guarded pointer that the screen
    // still exists.
    const QPointer<AvatarCompletionScreen> self(this);
    ChatInputArgs args;
    args.onSend = [self] {
        if (self)
            self->handleSend();
    };
    args.onStop = [self] {
        if (self)
            self->handleStop();
    };
    args.onAddAttachment = [] {};
    args.auth = holders.auth ? holders.auth : locator.find<AuthCubit>();
    m_chatInput = new ChatInput(m_input.get(), m_upload.get(), std::move(args), body);

    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new ui::CustomBgView(m_page));

    // Connected before the first turn starts, so that its states are seen. The direct call sets
    // the input from the present state; the rows are still held back at this point.
    connect(m_completion.get(), &StateHolder::changed, this, [this] { onChanged(); });
    onChanged();
    if (holders.initialize)
        m_completion->initialize(std::move(avatarCode), std::move(userIntent));
}

AvatarCompletionScreen::~AvatarCompletionScreen()
{
    // The list asks this delegate for rows while it goes: take it down first.
    delete m_list;
    // onChanged and placeInput both test this pointer, so a late call during the closing below
    // leaves the rows alone.
    m_list = nullptr;
    m_completion->close();
    m_input->close();
    m_upload->close();
}

void AvatarCompletionScreen::handleSend()
{
    // Checked before the input is cleared, because a refused reply must stay in the field.
    if (m_completion->state().isStreaming)
        return;
    const QString text = m_input->state().currentInput.trimmed();
    if (text.isEmpty())
        return;
    m_input->clearInput();
    m_completion->sendReply(text);
}

void AvatarCompletionScreen::handleStop()
{
    // stopStreaming gives a turn number back whenever it runs, so calling it between turns would
    // lower the step of a completed one.
    if (m_completion->state().isStreaming)
        m_completion->stopStreaming();
}

void AvatarCompletionScreen::onChanged()
{
    const AvatarCompletionState &s = m_completion->state();
    // Done before the check below, so the input is right even while the list has no width.
    m_chatInput->setStreaming(s.isStreaming);
    // Rows measured before the list has its width would all be far too tall.
    if (!m_list || !m_listPlaced)
        return;
    // m_messages is the copy that the delegate methods read; the "m" is the same prefix that
    // rowKey puts before an id.
    MessageRowsOf<QList<AvatarCompletionMessage>>{m_list, &m_messages, QStringLiteral("m")}.update(s.messages, true);
    // m_revision starts at -1, so the first fill scrolls down even at revision 0. It is not
    // updated while rows are held back.
    if (s.revision != m_revision) {
        m_revision = s.revision;
        m_list->scrollToBottom();
    }
}

void AvatarCompletionScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeInput();
}

void AvatarCompletionScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The layouts have given the body its size by now.
    placeInput();
}

// Places the input and the list by hand; called on resize, on show and when the input wants
// another height. With a body of 400 by 700 and an input 80 high, the input sits at y 620, the
// list fills all 700, and its lower padding is 80. An input 40 high would still leave the minimum
// of 54.
void AvatarCompletionScreen::placeInput()
{
    QWidget *body = m_list ? m_list->parentWidget() : nullptr;
    if (!body || !m_chatInput)
        return;
    const int width = body->width();
    const int inputHeight = m_chatInput->hasHeightForWidth() ? m_chatInput->heightForWidth(width)
                                                             : m_chatInput->sizeHint().height();
    m_chatInput->setGeometry(0, body->height() - inputHeight, width, inputHeight);
    m_list->setGeometry(body->rect());
    // The last message clears the input; a taller input (a grown field) is cleared too.
    m_list->setPadding(kListSide, MessageListView::kEdgePadding, std::max(kInputClearance, inputHeight));
    // The list covers the whole body, so the input has to be on top to be seen and clicked.
    m_chatInput->raise();
    // Passes once, when the list is visible and wider than its two side paddings, 32 together. The
    // flag is set before onChanged, which would otherwise return without filling the rows.
    if (!m_listPlaced && m_list->isVisible() && m_list->viewport()->width() > 2 * kListSide) {
        m_listPlaced = true;
        onChanged();
    }
}

// ---- rows ----

int AvatarCompletionScreen::rowCount() const { return int(m_messages.size()); }

// The id stays the same while an answer streams, so its row keeps its key as the text grows.
QString AvatarCompletionScreen::rowKey(int row) const { return QStringLiteral("m") + m_messages.at(row).id; }

// One kind for both sides, so a bubble that showed a user's message may be bound to an answer
// next; setMessage has to reset everything that differs.
int AvatarCompletionScreen::rowKind(int) const { return 0; }

QWidget *AvatarCompletionScreen::createWidget(int, QWidget *parent) { return new AvatarCompletionBubble(parent); }

void AvatarCompletionScreen::bindWidget(QWidget *widget, int row)
{
    // The cast holds because createWidget makes no other type.
    static_cast<AvatarCompletionBubble *>(widget)->setMessage(m_messages.at(row));
}

// A rough height that needs no text layout. At a width of 400 the content is 308, or 20 characters
// a line, so 50 characters count as 3 lines: 24 + 72 = 96. Line breaks in the text are not
// counted.
int AvatarCompletionScreen::estimateHeight(int row, int width) const
{
    const AvatarCompletionMessage &m = m_messages.at(row);
    constexpr int kCharWidth = 15;
    constexpr int kLineHeight = 24;
    // At least one character a line, so a very narrow list cannot cause a division by zero.
    const int perLine = std::max(1, int(width * kBubbleShare - 2 * AvatarCompletionBubble::kPadH) / kCharWidth);
    return 2 * AvatarCompletionBubble::kPadV + int(m.content.size() / perLine + 1) * kLineHeight;
}

void addAvatarCompletionRoute(const std::function<void(const QString &, AppRouter::Builder)> &replace)
{
    replace(QStringLiteral("/avatar_completion"), [](const RouteState &state, RouteScope &) -> QWidget * {
        // No holders are passed, so the screen makes its own and starts the first turn while it is
        // being built.
        return new AvatarCompletionScreen(state.value(QStringLiteral("avatarCode")),
                                          state.value(QStringLiteral("userIntent")));
    });
}

}  // namespace app
