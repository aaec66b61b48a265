/*
 * Shows one group conversation as a page: header, message list, input and notice in a column, with
 * the share view and the menu laid over them. Taps go to a state holder, its changed signal comes
 * back, and onChatChanged(), onShareChanged() or onInputChanged() bring the widgets in line. The
 * list asks the screen for its rows: messages first, then the typing dots, then the voice
 * placeholder. The rows are drawn from m_messages, m_typing and m_recognising, so these have to be
 * right before the list is told to update.
 */
#include "app/presentation/group_chat/group_chat_screen.h"

#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/platform_utils.h"
#include "app/core/utils/trace_log.h"
#include "app/di/service_locator.h"
#include "app/presentation/chat/input/chat_input.h"
#include "app/presentation/chat/bubble/three_dots_loading.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "app/presentation/chat/message_rows.h"
#include "app/presentation/chat/share/chat_share_cubit.h"
#include "app/presentation/chat/share/chat_share_view.h"
#include "app/presentation/frame/frame_neighbours.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"
#include "app/presentation/group_chat/group_chat_bubble.h"
#include "app/presentation/group_chat/group_chat_cubit.h"
#include "app/presentation/history/history_views.h"
#include "app/presentation/message/message_screen.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/app_colors.h"
#include "app/core/utils/keyboard_util.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/group_avatar.h"
#include "app/ui/kit/kit_icons.h"
#include "app/core/utils/text_controller.h"
#include "app/ui/kit/navigation.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

namespace {

constexpr int kGroupHeaderHeight = 56;
constexpr int kNoticeHeight = 16;

// The header's title: one line that a long group name cuts with an ellipsis, so the
// header never asks for more than the window's width.
class OneLineTitle : public QLabel {
public:
    using QLabel::QLabel;
    // The height stays the label's own; only the width may shrink to 0.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Replaces QLabel's painting, so the colour, font and alignment set on the label have to be
    // fetched by hand. The text is cut afresh for the current width at each paint, and text()
    // keeps the whole name.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.setFont(font());
        const QRect box = contentsRect();
        p.drawText(box, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
    }
};

// A round icon button of the header; its picture may change.
class GroupHeaderButton : public QWidget {
public:
    GroupHeaderButton(QString icon, QString name, std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent), m_icon(std::move(icon)), m_onTap(std::move(onTap))
    {
        setFixedSize(36, 36);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(name);
        setAccessibleName(name);
    }
    void setIcon(const QString &icon)
    {
        // renderHeader() sets the icon on every state change, so an unchanged one must not cost a
        // repaint.
        if (icon == m_icon)
            return;
        m_icon = icon;
        update();
    }
    QString icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(ui::palette::frosted));
        // In the 36 px square the disc is 32 px wide and the icon 20 px, centred by its offset of
        // 8 (8 + 20 + 8 = 36). The focus ring lies outside the disc: 34 px wide, with radius 17
        // making it a circle.
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        ui::KitIcons::paint(p, QRectF(8, 8, 20, 20), m_icon, QColor::fromRgba(ui::palette::ink));
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 17);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Letting go outside the button cancels the tap.
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // A plain QWidget has no keyboard activation, so Enter and Space are handled here; other
        // keys go on to the base class and from there to the parents.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
            m_onTap) {
            m_onTap();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QString m_icon;
    std::function<void()> m_onTap;
};

// Over the list's top edge: rows fade out into the page as they scroll under the header.
class GroupListTopFade : public QWidget {
public:
    static constexpr int kHeight = 24;

    explicit GroupListTopFade(QWidget *parent) : QWidget(parent)
    {
        // The fade covers the first 24 px of the list; without this, presses on the rows beneath
        // it would stop here.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient fade(0, 0, 0, height());
        const QColor page = QColor::fromRgba(ui::palette::pageBackgroundLight);
        // The same colour at alpha 0, so only the opacity changes from top to bottom and no other
        // tint shows.
        QColor clear = page;
        clear.setAlpha(0);
        fade.setColorAt(0, page);
        fade.setColorAt(1, clear);
        p.fillRect(rect(), fade);
    }
};

// The last row while speech is being recognised: "正在识别..." and its dots, on the
// user's side.
class GroupVoicePlaceholder : public QWidget {
public:
    static constexpr int kHeight = 40;

    explicit GroupVoicePlaceholder(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("groupVoicePlaceholder"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        // The stretch takes the free width and pushes the text and dots to the right.
        row->addStretch(1);
        auto *label = new QLabel(QStringLiteral("正在识别..."), this);
        label->setStyleSheet(QStringLiteral("color: #8E8E93; font-size: 14px;"));
        row->addWidget(label);
        row->addWidget(new ThreeDotsLoading(6, 10, QColor(ui::palette::symbolGrey), 1200, this));
        // estimateHeight() returns this same constant, so the estimate for this row matches its
        // real height.
        setFixedHeight(kHeight);
    }
};

// Members without a picture are left out, so the list can be shorter than the member count in the
// title.
QStringList memberPictures(const std::optional<GroupDetailResp> &detail)
{
    QStringList pictures;
    if (detail && detail->members) {
        for (const GroupMemberResp &m : *detail->members) {
            if (m.picture)
                pictures.append(*m.picture);
        }
    }
    return pictures;
}

}  // namespace

// The name followed by the member count in full-width brackets: "Team" with three members gives
// "Team（3）". Until the detail has arrived the name is empty and the count 0, which gives "（0）".
QString groupChatTitle(const std::optional<GroupDetailResp> &detail)
{
    const QString name = detail ? detail->groupName.value_or(QString()) : QString();
    const qsizetype count = detail && detail->members ? detail->members->size() : 0;
    return name + QStringLiteral("（") + QString::number(count) + QStringLiteral("）");
}

// Enabled and playing share one picture; they leave the switch and take the return at the end.
QString anchorIcon(AnchorPlayState state)
{
    switch (state) {
    case AnchorPlayState::disabled:
        return QStringLiteral("assets/images/chat/chat_voice_mute.png");
    case AnchorPlayState::paused:
        return QStringLiteral("assets/images/chat/chat_voice_paused.png");
    case AnchorPlayState::enabled:
    case AnchorPlayState::playing:
        break;
    }
    return QStringLiteral("assets/images/chat/chat_voice_on.png");
}

// Holders passed in are used as they are; those left empty are made here. The widgets are built
// next, then the signals connected, and last the first state is drawn, as the handlers touch
// nearly all the widgets.
GroupChatScreen::GroupChatScreen(GroupChatRouteArgs args, GroupChatHolders holders, QWidget *parent)
    : QWidget(parent), m_args(std::move(args))
{
    setObjectName(QStringLiteral("groupChatScreen"));
    ServiceLocator &locator = serviceLocator();
    m_chat = std::move(holders.chat);
    if (!m_chat) {
        std::shared_ptr<AudioPlayService> speech = locator.find<AudioPlayService>();
        // The chat holder needs a speech service to talk to, so a silent one stands in when none
        // is registered.
        if (!speech)
            speech = std::make_shared<SilentAudioPlayService>();
        m_chat = std::make_unique<GroupChatCubit>(locator.makeOr<AiChatRepository, AiChatRepositoryImpl>(),
                                                  locator.makeOr<GroupChatRepository, GroupChatRepositoryImpl>(),
                                                  speech, locator.find<AuthCubit>(), m_args.conversationId,
                                                  m_args.enableInput, m_args.groupId, m_args.sessionId);
    }
    m_input = std::move(holders.input);
    if (!m_input)
        m_input.reset(ChatInputCubit::group());
    m_share = holders.share ? std::move(holders.share) : std::make_unique<ChatShareCubit>();
    m_upload = holders.upload ? std::move(holders.upload)
                              : std::make_unique<ChatUploadCubit>(
                                    m_args.groupId, locator.makeOr<AiChatRepository, AiChatRepositoryImpl>());
    // The share holder asks for the messages when it needs them, so it sees the list as it is
    // then. It gets a copy, or an empty list once the screen is gone.
    m_share->setConversationSource(
        [self = QPointer<GroupChatScreen>(this)] { return self ? self->m_messages : ChatMessageList(); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: back, picture, title, anchor and more; in share mode "取消" and "选择对话".
    m_header = new QWidget;
    m_header->setFixedHeight(kGroupHeaderHeight);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(0);
    m_back = new ui::BackButton(ui::BackButtonType::circle, [] {
        if (AppRouter *router = AppRouter::root())
            router->pop();
    });
    row->addWidget(m_back);
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(QStringLiteral("QPushButton { border: none; font-size: 15px; color: #13161F; padding: 4px 8px; }"));
    connect(cancel, &QPushButton::clicked, this, [this] { m_share->closeShare(); });
    m_cancelShare = cancel;
    row->addWidget(cancel);
    row->addSpacing(8);
    m_avatar = new ui::GroupAvatar({}, 36, 2);
    row->addWidget(m_avatar);
    row->addSpacing(8);
    m_title = new OneLineTitle;
    // With Ignored the row does not ask for the text's width; the title gets what the other header
    // items leave, through its stretch of 1.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setObjectName(QStringLiteral("groupChatTitle"));
    m_title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600; color: #13161F;"));
    m_title->setTextFormat(Qt::PlainText);
    row->addWidget(m_title, 1);
    auto *anchor = new GroupHeaderButton(anchorIcon(AnchorPlayState::disabled), QStringLiteral("主播模式"),
                                         [this] { m_chat->onAnchorButtonTap(); });
    m_anchor = anchor;
    row->addWidget(anchor);
    row->addSpacing(8);
    m_more = new GroupHeaderButton(QStringLiteral("frame_more_horiz"), QStringLiteral("更多"),
                                   [this] { m_chat->toggleMoreMenu(); });
    row->addWidget(m_more);
    column->addWidget(m_header);

    // The screen is both the source of the rows and the parent widget, hence the two arguments.
    m_list = new MessageListView(this, this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setAutoFillBackground(false);
    // A stop of its own, for the keys that scroll it: its ring says it holds them.
    m_list->setAccessibleName(QStringLiteral("消息列表"));
    ui::addFocusRingLayer(m_list, 0);
    column->addWidget(m_list, 1);
    m_fade = new GroupListTopFade(m_list);
    // The list's size settles after this screen's own resize.
    m_list->viewport()->installEventFilter(this);
    m_empty = new QLabel(QStringLiteral("开始群聊吧~"), m_list);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: #999999; font-size: 14px;"));

    m_bottom = new QWidget;
    auto *bottom = new QVBoxLayout(m_bottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    // Without input the bottom holds the notice alone and m_chatInput is not created, so its users
    // test it first. The same flag keeps the anchor and more buttons hidden and the menu shut.
    if (m_args.enableInput) {
        const QPointer<GroupChatScreen> self(this);
        ChatInputArgs a;
        a.onSend = [self] {
            if (self)
                self->send();
        };
        a.onStop = [self] {
            if (self)
                self->m_chat->stopStreaming();
        };
        a.auth = holders.auth ? holders.auth : locator.find<AuthCubit>();
        m_chatInput = new ChatInput(m_input.get(), m_upload.get(), std::move(a));
        bottom->addWidget(m_chatInput);
    }
    auto *notice = new QLabel(QStringLiteral("内容由AI生成"));
    notice->setObjectName(QStringLiteral("groupChatNotice"));
    notice->setAlignment(Qt::AlignCenter);
    notice->setMinimumHeight(kNoticeHeight);
    notice->setStyleSheet(QStringLiteral("color: #9CA3AF; font-size: 11px; padding: 2px 0 6px 0;"));
    bottom->addWidget(notice);
    column->addWidget(m_bottom);

    // The share view and the menu are children of the screen but not part of the column;
    // placeOverlays() gives them their place on every resize.
    m_shareView = new ChatShareView(m_share.get(), this);
    m_menu = new MenuCardLayer([this] { m_chat->hideMoreMenu(); }, this);
    m_menu->setObjectName(QStringLiteral("groupChatMoreMenu"));
    m_menu->setOpener(m_more);
    // Each entry first closes the menu through the chat holder, because onChatChanged() sets the
    // card's visibility from the state. Hiding the card directly would leave showMoreMenu set, and
    // the next change would bring it back.
    m_menu->addEntry(QStringLiteral("assets/images/nav/nav_add.png"), QStringLiteral("新对话"), [this] {
        m_chat->hideMoreMenu();
        m_chat->startNewConversation();
    });
    m_menu->addEntry(QStringLiteral("assets/images/chat/chat_input_icon.png"), QStringLiteral("历史记录"), [this] {
        m_chat->hideMoreMenu();
        openHistory();
    });
    m_menu->addEntry(QStringLiteral("assets/images/nav/nav_more_icon.png"), QStringLiteral("编辑群组"), [this] {
        m_chat->hideMoreMenu();
        editGroup();
    });
    m_menu->hide();

    connect(m_chat.get(), &StateHolder::changed, this, [this] { onChatChanged(); });
    connect(m_share.get(), &StateHolder::changed, this, [this] { onShareChanged(); });
    connect(m_input.get(), &StateHolder::changed, this, [this] { onInputChanged(); });
    // The signals report only later changes, so the state the holders already have is drawn once
    // by hand.
    onChatChanged();
    onShareChanged();
}

GroupChatScreen::~GroupChatScreen()
{
    // The list asks this delegate for rows while it goes: take it down first.
    m_list->viewport()->removeEventFilter(this);
    delete m_list;
    // onChatChanged() and onInputChanged() test this pointer and return when the list is gone.
    m_list = nullptr;
    // The chat holder outlives the screen while it closes, and its changes must no longer reach
    // this object. The disconnect therefore comes before the holder is given away; afterwards
    // m_chat is empty.
    disconnect(m_chat.get(), nullptr, this, nullptr);
    closeOnItsOwn(std::move(m_chat));
    m_input->close();
    m_share->close();
    m_upload->close();
}

QWidget *GroupChatScreen::moreMenu() const { return m_menu; }

QWidget *GroupChatScreen::moreEntry(int index) const { return m_menu->entry(index); }

// True while an answer is awaited but none is arriving: polling with isReceiving unset gives true,
// and once isReceiving is set the dots go, whatever the other two flags say.
bool GroupChatScreen::showsTyping() const
{
    const GroupChatState &s = m_chat->state();
    return (s.isPolling || s.isStreaming) && !s.isReceiving;
}

void GroupChatScreen::onChatChanged()
{
    if (!m_list)
        return;
    const GroupChatState &s = m_chat->state();
    // Failures are said by the holder, each time one happens.
    // An empty conversation shows its invitation alone, also while the group is polled.
    const bool typing = showsTyping() && !s.messages.isEmpty();
    // Tells the row update whether the rows after the messages are the same as before. The
    // comparison has to come before m_typing is overwritten, and m_typing has to be set before the
    // update, since rowCount() and rowKind() read it.
    const bool sameExtras = typing == m_typing;
    m_typing = typing;
    MessageRows{m_list, &m_messages, QString()}.update(s.messages, sameExtras);
    m_empty->setVisible(m_messages.isEmpty() && !m_recognising);
    renderHeader();
    // The holder asks for a scroll by changing the tick. Comparing it with the last one seen keeps
    // other changes, such as a new anchor state, from moving a reader who has scrolled up.
    if (s.scrollTick != m_lastScrollTick) {
        m_lastScrollTick = s.scrollTick;
        m_list->scrollToBottom();
    }
    const bool menu = s.showMoreMenu && m_args.enableInput && !m_share->state().isShare;
    // Raising and focusing happen only when the menu opens; repeated on each state change they
    // would take the focus back again and again while a reply streams in.
    if (menu != m_menu->isVisible()) {
        m_menu->setVisible(menu);
        if (menu) {
            m_menu->raise();
            m_menu->setFocus();
        }
    }
    if (m_chatInput)
        m_chatInput->setStreaming(s.isStreaming);
}

// The share state is part of what bindWidget() gives each bubble (mode and selected ids), so the
// rows have to be bound again although no message changed.
void GroupChatScreen::onShareChanged()
{
    renderHeader();
    if (m_list)
        m_list->invalidateAll();
    const bool share = m_share->state().isShare;
    m_bottom->setVisible(!share);
    m_shareView->setVisible(share);
    if (share)
        m_shareView->raise();
}

// Called for both chat and share changes, because the header depends on both: share mode swaps
// back, picture and buttons for the cancel button and centres a fixed title.
void GroupChatScreen::renderHeader()
{
    const bool share = m_share->state().isShare;
    const GroupChatState &s = m_chat->state();
    m_back->setVisible(!share);
    m_cancelShare->setVisible(share);
    m_avatar->setVisible(!share);
    m_avatar->setMembers(memberPictures(s.groupDetail));
    m_title->setText(share ? QStringLiteral("选择对话") : groupChatTitle(s.groupDetail));
    m_title->setAlignment(share ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    const bool buttons = m_args.enableInput && !share;
    m_anchor->setVisible(buttons);
    m_more->setVisible(buttons);
    // The cast holds because the constructor stores nothing but a GroupHeaderButton in m_anchor.
    static_cast<GroupHeaderButton *>(m_anchor)->setIcon(anchorIcon(s.anchorState));
}

// Sends the text without its outer spaces: "  hi " goes out as "hi", while spaces alone send
// nothing and stay in the field. The call is not awaited, so the field clears without waiting for
// the service; replies come in later through onChatChanged().
void GroupChatScreen::send()
{
    const QString text = m_input->textController()->text().trimmed();
    if (text.isEmpty())
        return;
    m_chat->sendMessage(text);
    m_input->clearInput();
}

QCoro::Task<> GroupChatScreen::openHistory()
{
    qCDebug(lcTrace).noquote() << QStringLiteral("历史记录按钮被点击");
    // The user can leave the group while the history page is open, and this coroutine then resumes
    // without its screen. After the wait, members are therefore reached through self, once it has
    // been tested.
    QPointer<GroupChatScreen> self(this);
    auto *history = new GroupChatHistoryScreen(m_args.groupId);
    const std::optional<QString> sessionId = co_await PlatformUtils::showPageByPlatform<QString>(history, 824, 560, PageDialogForm::sheet);
    // No result or an empty id means that no session was picked, and the current conversation
    // stays.
    if (!self || !sessionId || sessionId->isEmpty())
        co_return;
    co_await self->m_chat->loadHistorySession(*sessionId);
}

// A missing conversation id travels as an empty string, so the route has both parameters in either
// case.
void GroupChatScreen::editGroup()
{
    if (AppRouter *router = AppRouter::root())
        router->push(routeLocation(QStringLiteral("/group/setting"),
                                   {{QStringLiteral("groupId"), m_args.groupId},
                                    {QStringLiteral("conversationId"), m_args.conversationId.value_or(QString())}}));
}

void GroupChatScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void GroupChatScreen::placeOverlays()
{
    // The first value is 56 - 6 = 50, so the card overlaps the header by 6 px. The second is the
    // middle of the more button, mapped from the button's own coordinates to the screen's.
    m_menu->place(kGroupHeaderHeight - 6, m_more->mapTo(this, m_more->rect().center()).x());
    m_shareView->setGeometry(rect());
    placeListOverlays();
}

// The empty label and the fade are children of the list, so the viewport's geometry, which is in
// the list's coordinates, fits them without mapping. Raising the fade keeps it above the rows.
void GroupChatScreen::placeListOverlays()
{
    m_empty->setGeometry(m_list->viewport()->geometry());
    m_fade->setGeometry(m_list->viewport()->x(), m_list->viewport()->y(), m_list->viewport()->width(),
                        GroupListTopFade::kHeight);
    m_fade->raise();
}

void GroupChatScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(ui::palette::pageBackgroundLight));
}

void GroupChatScreen::keyPressEvent(QKeyEvent *event)
{
    // Escape and the Back key leave share mode first; outside it they go on to the base class like
    // other keys.
    if ((event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) && m_share->state().isShare) {
        m_share->closeShare();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool GroupChatScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::Resize)
        placeListOverlays();
    // The resize is only watched, not consumed: the list still has to lay out its rows for the new
    // size.
    return QWidget::eventFilter(watched, event);
}

void GroupChatScreen::mousePressEvent(QMouseEvent *event)
{
    // A press beside the controls puts the keyboard away.
    KeyboardUtil::hideKeyboard();
    QWidget::mousePressEvent(event);
}

void GroupChatScreen::onInputChanged()
{
    if (!m_list)
        return;
    const bool recognising = m_input->state().recognitionStatus == SpeechRecognitionStatus::processing;
    // The input holder reports other changes too; only the start and the end of recognition matter
    // here.
    if (recognising == m_recognising)
        return;
    m_recognising = recognising;
    // The voice row comes or goes without any change to the messages, so the list is told to ask
    // for its rows anew. m_recognising is set before that, as rowCount() reads it.
    m_list->resetRows();
    m_empty->setVisible(m_messages.isEmpty() && !m_recognising);
    // The placeholder comes in at the end: follow it there.
    if (recognising)
        m_list->scrollToBottom();
}

// ---- rows ----

int GroupChatScreen::rowCount() const
{
    // With 5 messages, typing and recognising there are 7 rows: 0 to 4 are messages, 5 the dots
    // and 6 the voice placeholder.
    return int(m_messages.size()) + (m_typing ? 1 : 0) + (m_recognising ? 1 : 0);
}

QString GroupChatScreen::rowKey(int row) const
{
    switch (rowKind(row)) {
    // Messages by their id as it is, the other rows by keys no id has.
    case typingRow:
        // The escape ends before the t because t is no hex digit; a letter from a to f in its
        // place would be read as part of the number.
        return QStringLiteral("\x01t");
    case voiceRow:
        return QStringLiteral("\x01v");
    default:
        return m_messages.at(row).id;
    }
}

// Rows past the messages are told apart by m_typing: the first is the dots when it is set,
// otherwise the voice row. This must agree with the count in rowCount().
int GroupChatScreen::rowKind(int row) const
{
    if (row < m_messages.size())
        return bubbleRow;
    return m_typing && row == m_messages.size() ? typingRow : voiceRow;
}

// The widget class made for each kind is what bindWidget() relies on when it casts a bubble row's
// widget to GroupChatBubble.
QWidget *GroupChatScreen::createWidget(int kind, QWidget *parent)
{
    if (kind == typingRow)
        return new ThreeDotsLoading(6, 10, QColor(ui::palette::symbolGrey), 1200, parent);
    if (kind == voiceRow)
        return new GroupVoicePlaceholder(parent);
    return new GroupChatBubble(m_chat.get(), m_share.get(), parent);
}

void GroupChatScreen::bindWidget(QWidget *widget, int row)
{
    // The dots and the voice placeholder show nothing that depends on the row, so they need no
    // data.
    if (rowKind(row) != bubbleRow)
        return;
    const ChatMessage &m = m_messages.at(row);
    const ChatShareState &share = m_share->state();
    static_cast<GroupChatBubble *>(widget)->setData({m, share.isShare, share.selectedMessageIds, senderPicture(m)});
}

// A cheap guess at the row height, made without laying out text. At width 360 a line takes (360 -
// 80) / 14 = 20 characters, so 45 characters make 45 / 20 + 1 = 3 lines and 48 + 3 * 22 = 114 px.
// Line breaks inside the text are not counted.
int GroupChatScreen::estimateHeight(int row, int width) const
{
    if (rowKind(row) == typingRow)
        return 10;
    if (rowKind(row) == voiceRow)
        return GroupVoicePlaceholder::kHeight;
    const ChatMessage &m = m_messages.at(row);
    constexpr int kCharWidth = 14;
    constexpr int kLineHeight = 22;
    // Below a width of 94 the quotient is 0 or less; the lower bound of 1 prevents a division by
    // zero in the next line.
    const int perLine = std::max(1, (width - 80) / kCharWidth);
    return 48 + int(m.content.size() / perLine + 1) * kLineHeight;
}

// The picture stored with the message wins. Otherwise the avatarCode in its metadata is looked up
// among the group's members, and the first match decides, even if that member has no picture.
// Without a code, a group detail or a match there is none.
std::optional<QString> GroupChatScreen::senderPicture(const ChatMessage &message) const
{
    if (message.senderAvatarUrl && !message.senderAvatarUrl->isEmpty())
        return message.senderAvatarUrl;
    const std::optional<GroupDetailResp> &group = m_chat->state().groupDetail;
    const QString code = message.metadata ? message.metadata->value(QStringLiteral("avatarCode")).toString() : QString();
    if (!code.isEmpty() && group && group->members) {
        for (const GroupMemberResp &member : *group->members) {
            if (member.userId == code)
                return member.picture;
        }
    }
    return std::nullopt;
}

// No holders are passed, so the screen makes its own; it is returned without a parent.
QWidget *buildGroupChatPage(const RouteState &state, RouteScope &)
{
    return new GroupChatScreen(GroupChatRouteArgs::from(state));
}

}  // namespace app
