#include "app/presentation/chat/chat_page.h"

#include "app/presentation/chat/message_rows.h"
#include "app/presentation/history/history_views.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/services/audio/native_audio_player_service.h"
#include "app/core/services/device/file_picker_backend.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/give_back_memory.h"
#include "app/core/utils/platform_utils.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/data/repositories/group_chat_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/data/repositories/point_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/chat/bubble/chat_bubble.h"
#include "app/presentation/chat/bubble/three_dots_loading.h"
#include "app/presentation/chat/chat_intro_widget.h"
#include "app/presentation/chat/chat_page_cubit.h"
#include "app/presentation/chat/chat_page_parts.h"
#include "app/presentation/chat/frame_pacer.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "app/presentation/chat/reward/reward_cubit.h"
#include "app/presentation/chat/reward/reward_popup.h"
#include "app/presentation/chat/share/chat_share_cubit.h"
#include "app/presentation/chat/share/chat_share_view.h"
#include "app/presentation/conversation/conversation_cubit.h"
#include "app/presentation/dialogue/chat_message_cubit.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"
#include "app/presentation/frame/main_page.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/frame/setting_page.h"
#include "app/presentation/group_chat/group_chat_message_cubit.h"
#include "app/presentation/profile/profile_screen.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/desktop_actions_bar.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/rebuilt_focus.h"
#include "app/ui/kit/tab_order.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace app {
namespace {

// Messages from which a closed conversation is worth giving its memory back for.
constexpr qsizetype kLongConversation = 5000;

QString noMessagesText() { return QStringLiteral("开始与 AI 对话吧~"); }
QString noGroupMessagesText() { return QStringLiteral("开始群聊吧~"); }
QString unknownFileText() { return QStringLiteral("未知文件"); }
QString sessionRefusedText() { return QStringLiteral("创建会话失败，请稍后重试"); }

bool generating(ChatMessageStatus status)
{
    return status == ChatMessageStatus::thinking || status == ChatMessageStatus::streaming;
}

// The text after the name's last ".", empty without one.
QString suffixOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString idText(std::optional<qint64> id) { return id ? QString::number(*id) : QString(); }

}  // namespace

ChatPageArgs ChatPage::argsFromRoute(const RouteState &state)
{
    const ChatRouteArgs route = ChatRouteArgs::from(state);
    ChatPageArgs args;
    args.avatarCode = route.avatarCode;
    args.avatarUrl = route.avatarUrl;
    args.sessionId = route.sessionId;
    args.groupId = route.groupId;
    args.conversationType = route.conversationType;
    args.isSolo = route.isSolo;
    args.enableInput = route.enableInput;
    return args;
}

ChatPageHolders::ChatPageHolders() = default;
ChatPageHolders::~ChatPageHolders() = default;
ChatPageHolders::ChatPageHolders(ChatPageHolders &&) noexcept = default;
ChatPageHolders &ChatPageHolders::operator=(ChatPageHolders &&) noexcept = default;

ChatPage::ChatPage(ChatPageArgs args, QWidget *parent) : ChatPage(std::move(args), ChatPageHolders(), parent) {}

ChatPage::ChatPage(ChatPageArgs args, ChatPageHolders holders, QWidget *parent)
    : QWidget(parent), m_args(std::move(args)), m_isGroup(m_args.conversationType == 2),
      m_focusAtOpen(QApplication::focusWidget()), m_hadFocusAtOpen(m_focusAtOpen != nullptr)
{
    setAttribute(Qt::WA_StyledBackground, false);
    makeHolders(std::move(holders));
    m_pacer = new FramePacer(this, [this] { onChatChanged(); });

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_list = new MessageListView(this, this);
    m_list->setBackground(QColor(ui::palette::pageBackgroundLight));
    m_list->setAccessibleName(QStringLiteral("消息列表"));
    // Rows kept made just out of view (the intro card above) stay in Tab's way.
    m_list->setProperty(ui::kTabReachesScrolledAway, true);
    // Kept for the keys that scroll it, reached by Tab: a press on its blank space moves the
    // keyboard nowhere (the letters typed next still reach the input).
    m_list->setFocusPolicy(Qt::TabFocus);
    ui::addFocusRingLayer(m_list, 0);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { revealKeyboardInList(now); });
    m_emptyLabel = new QLabel(m_isGroup ? noGroupMessagesText() : noMessagesText(), this);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    QPalette grey = m_emptyLabel->palette();
    grey.setColor(QPalette::WindowText, QColor(ui::palette::symbolGrey));
    m_emptyLabel->setPalette(grey);
    // Why the conversation shows nothing of its own: its stored history did not come.
    m_historyNotice = new QLabel(this);
    m_historyNotice->setAlignment(Qt::AlignCenter);
    m_historyNotice->setWordWrap(true);
    m_historyNotice->setPalette(grey);
    m_historyNotice->setContentsMargins(MessageListView::kSidePadding, 0, MessageListView::kSidePadding,
                                        MessageListView::kEdgePadding);
    m_historyNotice->hide();
    m_bottom = new QWidget(this);
    auto *bottomLayout = new QVBoxLayout(m_bottom);
    bottomLayout->setContentsMargins(MessageListView::kSidePadding, 0, MessageListView::kSidePadding, 0);

    m_headerPlace = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(m_headerPlace);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    m_layout->addWidget(m_headerPlace);
    m_layout->addWidget(m_list, 1);
    m_layout->addWidget(m_emptyLabel, 1);
    m_layout->addWidget(m_historyNotice);
    m_layout->addWidget(m_bottom);

    m_veil = new ChatDropVeil(this);
    m_veil->hide();
    m_rewardPopup = new RewardPopup(m_reward.get(), this);
    m_shareView = new ChatShareView(m_share.get(), this);
    setAcceptDrops(!m_isGroup);

    connect(m_share.get(), &StateHolder::changed, this, [this] { onShareChanged(); });
    connect(m_pageCubit.get(), &StateHolder::changed, this, [this] { onPageChanged(); });
    if (m_isGroup)
        connect(m_group.get(), &StateHolder::changed, this, [this] { onGroupChanged(); });
    else
        connect(m_chat.get(), &StateHolder::changed, this, [this] { onChatPublished(); });

    // Its controls come and go after each ordering (rows, a header made anew, the field turned
    // off while voice input runs): a Tab from the side bar starts at its top all the same.
    ui::tabEntersByPosition(this);
    // A chat on a page of its own leaves on the back key as by its arrow (the desktop's Esc
    // that nothing took comes as that key); share mode ends first, as Esc ends it.
    if (m_args.isSolo) {
        ui::takeBackKey(this, [this] {
            if (m_share->state().isShare)
                m_share->closeShare();
            else if (AppRouter *router = AppRouter::root())
                router->pop();
        });
    }
    m_lastShare = m_share->state().isShare;
    rebuildHeader();
    rebuildBottom();
    if (m_isGroup) {
        m_scrollTick = m_group->state().scrollTick;
        onGroupChanged();
    } else {
        m_scrollTick = m_chat->state().scrollTick;
        onChatChanged();
    }
}

ChatPage::~ChatPage()
{
    *m_alive = false;
    m_pacer->cancel();
    // Deleting the views below moves focus; the list's focus follower must not hear it.
    disconnect(qApp, nullptr, this, nullptr);
    // What the holders say while they close no longer reaches the page.
    for (QObject *holder : std::initializer_list<QObject *>{m_pageCubit.get(), m_chat.get(), m_group.get(), m_input.get(),
                                                            m_upload.get(), m_reward.get(), m_share.get()}) {
        if (holder)
            disconnect(holder, nullptr, this, nullptr);
    }
    if (m_conversations)
        disconnect(m_conversations, nullptr, this, nullptr);
    // The views go before the holders they read.
    // One at a time: a view may take others with it.
    while (QWidget *view = findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete view;
    if (m_pageCubit)
        m_pageCubit->close();
    if (m_chat)
        m_chat->close();
    closeOnItsOwn(std::move(m_group));
    if (m_input)
        m_input->close();
    if (m_upload)
        m_upload->close();
    if (m_reward)
        m_reward->close();
    if (m_share)
        m_share->close();
    // A long conversation's pages go back to the system once its messages are gone.
    if (m_messages.size() >= kLongConversation)
        giveBackFreedMemorySoon();
}

namespace {

// Without the app's registrations (a router under test) the holders get their own clients.
template <typename Interface, typename Impl>
std::shared_ptr<Interface> chatPageRepository(ServiceLocator &locator)
{
    if (locator.isRegistered<Interface>())
        return std::shared_ptr<Interface>(locator.make<Interface>());
    return std::make_shared<Impl>();
}

}  // namespace

void ChatPage::makeHolders(ChatPageHolders holders)
{
    ServiceLocator &locator = serviceLocator();
    m_chat = std::move(holders.chat);
    m_group = std::move(holders.group);
    if (!m_isGroup && !m_chat) {
        const std::shared_ptr<AuthCubit> auth = locator.find<AuthCubit>();
        const bool loggedIn = auth && auth->state().status == AuthStatus::authenticated;
        if (locator.isRegistered<ChatMessageCubitFactory>())
            m_chat = locator.make<ChatMessageCubitFactory>()->make(m_args.avatarCode, m_args.sessionId, loggedIn);
        else
            m_chat = std::make_unique<ChatMessageCubit>(chatPageRepository<AiChatRepository, AiChatRepositoryImpl>(locator),
                                                        locator.find<AudioPlayService>(), m_args.avatarCode,
                                                        m_args.sessionId, loggedIn);
    }
    if (!m_isGroup) {
        QPointer<ChatMessageCubit> chat(m_chat.get());
        [](QPointer<ChatMessageCubit> c) -> QCoro::Task<> {
            if (c)
                co_await c->fetchPresetQuestions(QString());
        }(chat);
    }
    m_share = holders.share ? std::move(holders.share) : std::make_unique<ChatShareCubit>();
    // A question and its answer may share their instant: the export keeps the list's order.
    m_share->setConversationSource([self = QPointer<ChatPage>(this)] { return self ? self->m_messages : ChatMessageList(); });
    m_pageCubit = std::move(holders.page);
    if (!m_pageCubit) {
        m_pageCubit = std::make_unique<ChatPageCubit>(
            m_args.avatarCode, chatPageRepository<GroupChatRepository, GroupChatRepositoryImpl>(locator),
            m_args.conversationId, m_args.conversationType, m_args.groupId,
            chatPageRepository<PlatformAvatarRepository, PlatformAvatarRepositoryImpl>(locator),
            chatPageRepository<PersonalityUserAvatarRepository, PersonalityUserAvatarRepositoryImpl>(locator));
    }
    if (m_isGroup && !m_group) {
        std::optional<QString> conversationId;
        if (m_args.conversationId)
            conversationId = QString::number(*m_args.conversationId);
        m_group = std::make_unique<GroupChatMessageCubit>(
            chatPageRepository<AiChatRepository, AiChatRepositoryImpl>(locator),
            chatPageRepository<GroupChatRepository, GroupChatRepositoryImpl>(locator), locator.get<AudioPlayService>(),
            locator.find<AuthCubit>(), conversationId, m_args.enableInput, m_args.groupId.value_or(QString()),
            m_args.sessionId.value_or(QString()));
    }
    m_input = std::move(holders.input);
    if (!m_input)
        m_input.reset(m_isGroup ? ChatInputCubit::group() : ChatInputCubit::desktop());
    m_upload = std::move(holders.upload);
    if (!m_upload) {
        m_upload = locator.isRegistered<ChatUploadCubit>()
                       ? locator.make<ChatUploadCubit>(m_args.avatarCode)
                       : std::make_unique<ChatUploadCubit>(m_args.avatarCode,
                                                           chatPageRepository<AiChatRepository, AiChatRepositoryImpl>(locator));
    }
    m_reward = std::move(holders.reward);
    if (!m_reward)
        m_reward = std::make_unique<RewardCubit>(m_args.avatarCode,
                                                 chatPageRepository<PointRepository, PointRepositoryImpl>(locator));
}

// --- header and bottom -----------------------------------------------------------------

ConversationCubit *ChatPage::frameConversations()
{
    if (!m_conversationsLooked) {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *frame = qobject_cast<MainPage *>(w)) {
                m_conversationsLooked = true;
                m_conversations = frame->conversationCubit();
                // The pinned flag follows the list while the header shows it.
                connect(m_conversations, &StateHolder::changed, this, [this] {
                    if (!m_share->state().isShare)
                        rebuildHeader();
                });
                break;
            }
        }
    }
    return m_conversations;
}

bool ChatPage::pinnedFlag()
{
    if (m_args.isSolo)
        return false;
    ConversationCubit *list = frameConversations();
    if (!list)
        return false;
    // The row the pin acts on: an avatar's by its code, whichever of its sessions is open (a
    // history hit opens an older one apart from its row).
    const ChatPageState &state = m_pageCubit->state();
    return list->pinnedOf(pinCode(), state.conversationId, state.conversationType).value_or(false);
}

QString ChatPage::pinCode() const
{
    const ChatPageState &s = m_pageCubit->state();
    return s.avatarDetail && s.avatarDetail->avatarCode ? *s.avatarDetail->avatarCode : m_args.avatarCode;
}

void ChatPage::rebuildHeader()
{
    // From one action bar to the next, the action holding the keyboard, or the one a layer over
    // the page gives it back to (a confirmation it opened), is the one standing for it in the
    // new header (a pin turns 置顶 into 取消置顶): else the keyboard would go with the old header.
    std::optional<ui::KeyboardStaysThroughRebuild> keyboard;
    if (qobject_cast<ui::DesktopActionsBar *>(m_header) && !m_share->state().isShare)
        keyboard.emplace(m_headerPlace);
    QWidget *next = nullptr;
    const ChatShareState &share = m_share->state();
    if (share.isShare) {
        next = new ChatShareBar(int(share.selectedMessageIds.size()), [this] { m_share->closeShare(); }, m_headerPlace);
    } else {
        const ChatPageState &state = m_pageCubit->state();
        ui::DesktopActionsBar::Options o;
        if (m_isGroup) {
            if (state.groupDetail) {
                o.title = state.groupDetail->groupName;
                QStringList pictures;
                for (const GroupMemberResp &m : state.groupDetail->members.value_or(QList<GroupMemberResp>())) {
                    if (m.picture && !m.picture->isEmpty())
                        pictures.append(*m.picture);
                }
                o.pictures = pictures;
            }
        } else if (state.avatarDetail) {
            o.title = state.avatarDetail->name;
            if (state.avatarDetail->avatarUrl)
                o.pictures = QStringList{*state.avatarDetail->avatarUrl};
        }
        o.compact = m_args.isSolo;
        o.pinned = pinnedFlag();
        o.liked = state.avatarDetail && state.avatarDetail->isFavorited.value_or(false);
        const QPointer<ChatPage> self(this);
        if (!m_isGroup)
            o.onLike = [self] {
                if (self)
                    self->m_pageCubit->toggleFavorite();
            };
        if (!m_args.isSolo) {
            o.onPin = [self] {
                if (!self)
                    return;
                const ChatPageState &s = self->m_pageCubit->state();
                ConversationCubit *list = self->frameConversations();
                // Outside the desktop frame there is no list to pin in.
                if (!list)
                    return;
                list->pinConversation(self->pinCode(), !self->pinnedFlag(), s.conversationId, s.conversationType, s.groupId);
            };
            o.onDelete = [self] {
                if (self)
                    self->handleDeleteTap();
            };
        }
        o.onGift = [self] {
            if (self)
                self->m_reward->setReward(true);
        };
        o.onHistory = [self] {
            if (self)
                self->handleHistoryTap();
        };
        o.onNewChat = [self] {
            if (self)
                self->handleNewChatTap();
        };
        if (m_args.isSolo)
            o.onBack = [] {
                if (AppRouter *router = AppRouter::root())
                    router->pop();
            };
        if (m_isGroup && m_args.enableInput)
            o.onEdit = [self] {
                if (self)
                    self->handleEditGroup();
            };
        next = new ui::DesktopActionsBar(std::move(o), m_headerPlace);
    }
    delete m_header;
    m_headerPlace->layout()->addWidget(next);
    m_header = next;
    orderTabSoon();
}

void ChatPage::rebuildBottom()
{
    auto *layout = static_cast<QVBoxLayout *>(m_bottom->layout());
    const bool share = m_share->state().isShare;
    if (share) {
        if (m_inputBar)
            m_inputBar->hide();
        m_bottom->setFixedHeight(kShareStripHeight);
        return;
    }
    m_bottom->setMinimumHeight(0);
    m_bottom->setMaximumHeight(QWIDGETSIZE_MAX);
    if (!m_args.enableInput) {
        m_bottom->hide();
        return;
    }
    m_bottom->show();
    if (!m_inputBar) {
        const QPointer<ChatPage> self(this);
        DesktopInputBarArgs a;
        a.onSend = [self] {
            if (self)
                self->handleSend();
        };
        a.isStreaming = isGenerating();
        if (m_isGroup) {
            a.onStop = [self] {
                if (self)
                    self->m_group->stopStreaming();
            };
        } else {
            a.onAttach = [self] {
                if (self)
                    self->handleAttachTap();
            };
            a.onStop = [self] {
                if (self)
                    self->m_chat->stopStreaming();
            };
            a.onResourceSelected = [self](const ResourceSelection &r) {
                if (self)
                    self->handleResourceSelected(r);
            };
            a.avatarCode = m_args.avatarCode;
        }
        m_inputBar = new DesktopInputBar(m_input.get(), m_isGroup ? nullptr : m_upload.get(), std::move(a), m_bottom);
        layout->addWidget(m_inputBar);
        orderTabSoon();
    }
    m_inputBar->show();
}

void ChatPage::orderTabSoon()
{
    // After the layout has placed what was just made.
    QTimer::singleShot(0, this, [this] { ui::orderTabByPosition(this); });
}

bool ChatPage::focusNextPrevChild(bool next)
{
    // Rows are recycled as the list scrolls: the order is taken from the screen each time.
    return ui::moveFocusByPosition(this, next) || QWidget::focusNextPrevChild(next);
}

void ChatPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(ui::palette::pageBackgroundLight));
}

bool ChatPage::event(QEvent *event)
{
    // The frame adds the page to its pane after building it: only then is its list there.
    if (event->type() == QEvent::ParentChange && !m_conversationsLooked && !m_share->state().isShare)
        rebuildHeader();
    return QWidget::event(event);
}

void ChatPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The conversation opens ready for typing, after whatever opened it (a closing dialog)
    // has placed its focus; but not when the user has put the keyboard somewhere else since.
    QTimer::singleShot(0, this, [this] {
        // What held the keyboard then and went away since has passed it on by itself.
        QWidget *now = QApplication::focusWidget();
        const bool passedOn = m_hadFocusAtOpen && (!m_focusAtOpen || !m_focusAtOpen->isVisible());
        const bool movedAway = now && now != m_focusAtOpen.data() && !passedOn;
        if (m_inputBar && !movedAway)
            m_inputBar->focusField();
    });
}

void ChatPage::keyPressEvent(QKeyEvent *event)
{
    // The back action (Esc, or the phone's system back as Qt::Key_Back) ends share mode
    // first, as it closes a dialog; the page stays.
    if ((event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) && m_share->state().isShare) {
        m_share->closeShare();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChatPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (QWidget *overlay : {m_veil, m_shareView}) {
        overlay->setGeometry(rect());
        overlay->raise();
    }
}

// --- holders' changes ------------------------------------------------------------------

bool ChatPage::isGenerating() const
{
    return m_isGroup ? m_group->state().isStreaming : generating(m_chat->state().messagesStatus);
}

// A control of a row that the keyboard reaches is scrolled fully into view.
void ChatPage::revealKeyboardInList(QWidget *now)
{
    QWidget *viewport = m_list->viewport();
    if (!now || !viewport->isAncestorOf(now) || !ui::showsFocusRing(now))  // a click leaves the list be
        return;
    const QRect r(now->mapTo(viewport, QPoint(0, 0)), now->size());
    QScrollBar *bar = m_list->verticalScrollBar();
    if (r.top() < 0)
        bar->setValue(bar->value() + r.top() - MessageListView::kEdgePadding);
    else if (r.bottom() > viewport->height())
        bar->setValue(bar->value() + std::min(r.top(), r.bottom() - viewport->height()) + MessageListView::kEdgePadding);
}

void ChatPage::onShareChanged()
{
    const bool share = m_share->state().isShare;
    rebuildHeader();
    if (share != m_lastShare) {
        m_lastShare = share;
        rebuildBottom();
        // Rows change height as share mode ends (the intro and suggestions come back): the
        // control the keyboard went back to is brought into view once they are laid out.
        if (!share)
            QTimer::singleShot(0, this, [this] { revealKeyboardInList(QApplication::focusWidget()); });
    }
    // Every bubble turns selectable or back, and shows its tick.
    m_list->invalidateAll();
    if (m_isGroup)
        onGroupChanged();
    else
        onChatChanged();
}

void ChatPage::onPageChanged()
{
    rebuildHeader();
    m_list->invalidate(QStringLiteral("\x01i"));
    // Member pictures of group replies come from the group detail.
    if (m_isGroup)
        m_list->invalidateAll();
    if (m_isGroup)
        onGroupChanged();
    else
        onChatChanged();
}

void ChatPage::onChatPublished()
{
    // An answer streaming in may change its message many times a frame: a change is shown at
    // once when nothing was painted within the last refresh, else with the next frame, so the
    // page paints at most once a refresh.
    const int changed = m_chat->state().changedMessage;
    if (changed >= 0) {
        m_pendingChange = m_chatPending && m_pendingChange != changed ? -1 : changed;
        m_chatPending = true;
        m_pacer->request();
        return;
    }
    onChatChanged();
}

void ChatPage::onChatChanged()
{
    const ChatMessageState &state = m_chat->state();
    // The one message named by every state not shown yet, else none (the lists are compared).
    int changedMessage = state.changedMessage;
    if (m_chatPending) {
        if (changedMessage != m_pendingChange)
            changedMessage = -1;
        m_chatPending = false;
        m_pacer->cancel();
    }
    const bool share = m_share->state().isShare;
    const bool showIntro = !share && m_pageCubit->state().avatarDetail.has_value();
    const bool showPresets = !share && !generating(state.messagesStatus) && !state.presetQuestions.isEmpty();
    const QList<QString> presets = showPresets ? state.presetQuestions : QList<QString>();
    const bool sameExtras = showIntro == m_showIntro && presets == m_presets;
    m_showIntro = showIntro;
    if (presets != m_presets) {
        for (int i = 0; i < std::max(presets.size(), m_presets.size()); ++i)
            m_list->invalidate(QStringLiteral("\x01p") + QString::number(i));
        m_presets = presets;
    }
    // A history that failed leaves the requested session with no messages and its error.
    const bool historyFailed = state.messages.isEmpty() && state.sessionId && state.errorMessage
        && !state.errorMessage->isEmpty() && !generating(state.messagesStatus);
    m_historyNotice->setText(historyFailed ? *state.errorMessage : QString());
    m_historyNotice->setVisible(historyFailed);
    refreshRows(state.messages, sameExtras, changedMessage);
    if (m_inputBar)
        m_inputBar->setStreaming(generating(state.messagesStatus));
    if (state.scrollTick != m_scrollTick) {
        m_scrollTick = state.scrollTick;
        m_list->scrollToBottom();
    }
}

void ChatPage::onGroupChanged()
{
    const GroupChatMessageState &state = m_group->state();
    const bool showTyping = (state.isPolling || state.isStreaming) && !state.isReceiving;
    const bool sameExtras = showTyping == m_showTyping;
    m_showTyping = showTyping;
    refreshRows(state.messages, sameExtras);
    if (m_inputBar)
        m_inputBar->setStreaming(state.isStreaming);
    if (state.scrollTick != m_scrollTick) {
        m_scrollTick = state.scrollTick;
        m_list->scrollToBottom();
    }
}

void ChatPage::refreshRows(const ChatMessageList &messages, bool sameExtras, int changedMessage)
{
    MessageRows{m_list, &m_messages, QString(), !m_isGroup && m_showIntro ? 1 : 0}.update(
        messages, sameExtras, changedMessage);
    updateEmptyState();
}

void ChatPage::updateEmptyState()
{
    const bool empty = rowCount() == 0;
    m_emptyLabel->setVisible(empty && !m_historyNotice->isVisibleTo(this));
    m_list->setVisible(!empty);
}

int ChatPage::rowOfMessage(int messageIndex) const
{
    if (messageIndex < 0 || messageIndex >= m_messages.size())
        return -1;
    return messageIndex + (!m_isGroup && m_showIntro ? 1 : 0);
}

// --- the list's rows -------------------------------------------------------------------

int ChatPage::rowCount() const
{
    if (m_isGroup)
        return int(m_messages.size()) + (m_showTyping ? 1 : 0);
    return (m_showIntro ? 1 : 0) + int(m_messages.size()) + int(m_presets.size());
}

int ChatPage::rowKind(int row) const
{
    if (m_isGroup)
        return row < m_messages.size() ? bubbleRow : typingRow;
    if (m_showIntro) {
        if (row == 0)
            return introRow;
        --row;
    }
    return row < m_messages.size() ? bubbleRow : presetRow;
}

QString ChatPage::rowKey(int row) const
{
    switch (rowKind(row)) {
    // A message's row is keyed by its id as it is (no copy per row in a long chat); the other
    // rows by keys no id has.
    case introRow:
        return QStringLiteral("\x01i");
    case typingRow:
        return QStringLiteral("\x01t");
    case presetRow:
        return QStringLiteral("\x01p") + QString::number(row - (m_showIntro ? 1 : 0) - m_messages.size());
    default:
        return m_messages[row - (!m_isGroup && m_showIntro ? 1 : 0)].id;
    }
}

QWidget *ChatPage::createWidget(int kind, QWidget *parent)
{
    const QPointer<ChatPage> self(this);
    switch (kind) {
    case introRow:
        return new ChatIntroWidget(
            QString(), QString(), std::nullopt,
            [self] {
                if (!self)
                    return;
                PlatformUtils::showPage(new ProfileScreen(self->m_args.avatarCode, true), ProfileScreen::kDialogWidth,
                                        ProfileScreen::kDialogHeight);
            },
            [] {}, parent);
    case presetRow: {
        auto *pill = new ChatPresetPill(parent);
        pill->onTap = [self, pill] {
            if (self)
                self->handlePresetTap(pill->text());
        };
        return pill;
    }
    case typingRow:
        return new ThreeDotsLoading(6, 10, QColor(ui::palette::symbolGrey), 1200, parent);
    default: {
        auto *bubble = new ChatBubble(m_share.get(), parent);
        bubble->onAudioTap = [self](const ChatMessage &m) {
            if (self)
                self->handleMessageAudioTap(m);
        };
        bubble->onRating = [self](const QString &id, MessageRatingStatus rating) {
            if (!self)
                return;
            if (self->m_isGroup)
                self->m_group->setMessageRating(id, rating);
            else
                self->m_chat->rateMessage(id, rating);
        };
        return bubble;
    }
    }
}

QString ChatPage::introGreeting() const
{
    const AvatarDO &a = *m_pageCubit->state().avatarDetail;
    if (a.greeting)
        return *a.greeting;
    return QStringLiteral("hey～我是") + a.name.value_or(QString());
}

void ChatPage::bindWidget(QWidget *widget, int row)
{
    switch (rowKind(row)) {
    case introRow: {
        const ChatPageState &s = m_pageCubit->state();
        std::optional<QString> audio;
        if (s.userAvatarDetail)
            audio = s.userAvatarDetail->greetingAudioUrl;
        static_cast<ChatIntroWidget *>(widget)->setContent(introGreeting(),
                                                           s.avatarDetail->briefIntroduction.value_or(QString()), audio);
        return;
    }
    case presetRow:
        static_cast<ChatPresetPill *>(widget)->setText(m_presets[row - (m_showIntro ? 1 : 0) - m_messages.size()]);
        return;
    case typingRow:
        return;
    default: {
        const ChatMessage &m = m_messages[row - (!m_isGroup && m_showIntro ? 1 : 0)];
        const ChatShareState &share = m_share->state();
        ChatBubbleData data{m, m_isGroup ? senderPicture(m) : std::optional<QString>(m_args.avatarUrl), share.isShare,
                            share.selectedMessageIds};
        static_cast<ChatBubble *>(widget)->setData(data);
    }
    }
}

int ChatPage::estimateHeight(int row, int width) const
{
    switch (rowKind(row)) {
    case introRow:
        return 140;
    case presetRow:
        return 36;
    case typingRow:
        return 10;
    default: {
        // Roughly the lines the text needs at this width, plus the bubble's frame.
        const ChatMessage &m = m_messages[row - (!m_isGroup && m_showIntro ? 1 : 0)];
        constexpr int kCharWidth = 14;
        constexpr int kLineHeight = 22;
        const int perLine = std::max(1, (width - 80) / kCharWidth);
        const int lines = int(m.content.size() / perLine) + 1;
        return 48 + lines * kLineHeight;
    }
    }
}

std::optional<QString> ChatPage::senderPicture(const ChatMessage &message) const
{
    const std::optional<GroupDetailResp> &group = m_pageCubit->state().groupDetail;
    const QString code = message.metadata ? message.metadata->value(QStringLiteral("avatarCode")).toString() : QString();
    if (!code.isEmpty() && group && group->members && !group->members->isEmpty()) {
        for (const GroupMemberResp &member : *group->members) {
            if (member.userId == code)
                return member.picture;
        }
        return group->members->first().picture;
    }
    return m_args.avatarUrl;
}

// --- what the controls call ------------------------------------------------------------

bool ChatPage::maySend(const QString &text) const
{
    if (text.isEmpty())
        return false;
    if (m_isGroup)
        return !m_group->state().isStreaming;
    return !generating(m_chat->state().messagesStatus) && !sendBlockedReason(m_upload->state());
}

void ChatPage::handleSend()
{
    const QString text = m_input->state().currentInput.trimmed();
    if (m_sessionPending || !maySend(text))
        return;
    // Sent from 发送 or Return, the next question is typed into the input too.
    if (m_inputBar)
        m_inputBar->focusField();
    sendTyped(text);
}

QCoro::Task<> ChatPage::sendTyped(QString text)
{
    QPointer<ChatPage> self(this);
    // The session comes first: while it cannot be made, the text and the files stay in the
    // input, and the user hears why.
    m_sessionPending = true;
    std::optional<QString> session;
    if (m_isGroup)
        session = co_await m_group->ensureSession(text);
    else
        session = co_await m_chat->ensureSession(text);
    if (!self)
        co_return;
    m_sessionPending = false;
    if (!session || session->isEmpty()) {
        const std::optional<QString> error = m_isGroup ? m_group->state().errorMessage : m_chat->state().errorMessage;
        ToastUtil::showError(error && !error->isEmpty() ? *error : sessionRefusedText());
        co_return;
    }
    if (!maySend(text))
        co_return;
    if (m_isGroup) {
        m_group->sendMessage(text);
    } else {
        const ChatInputState &input = m_input->state();
        const ChatSendOptions options{.isAgentEnabled = input.isAgentEnabled,
                                      .isNetworkEnabled = input.isNetworkEnabled,
                                      .isThinking = input.isThinking};
        m_chat->sendMessage(text, false, options, QPointer<ChatUploadCubit>(m_upload.get()));
    }
    // What was typed meanwhile stays.
    if (m_input->state().currentInput.trimmed() == text)
        m_input->clearInput();
}

void ChatPage::handlePresetTap(const QString &question)
{
    if (m_isGroup)
        return;
    // The suggestions go with the send: the next question is typed into the input.
    if (m_inputBar)
        m_inputBar->focusField();
    m_chat->sendMessage(question, true);
}

void ChatPage::handleAttachTap()
{
    if (m_isGroup)
        return;
    [](ChatUploadCubit *upload, std::shared_ptr<bool> alive) -> QCoro::Task<> {
        try {
            co_await upload->pickAndUploadFiles();
        } catch (const std::exception &e) {
            if (*alive)
                ToastUtil::showError(QString::fromUtf8(e.what()));
        }
    }(m_upload.get(), m_alive);
}

void ChatPage::handleResourceSelected(const ResourceSelection &resource)
{
    if (m_isGroup)
        return;
    if (const auto *file = std::get_if<ResourceFileRespVO>(&resource)) {
        const QString name = file->name.value_or(unknownFileText());
        m_upload->addUploadedResource(file->id ? QString::number(*file->id) : QString(), name,
                                      file->sizeFormatted.value_or(QStringLiteral("0")), suffixOf(name),
                                      file->url.value_or(QString()), true);
    } else if (const auto *chatFile = std::get_if<ChatSessionFileRespVO>(&resource)) {
        m_upload->addUploadedResource(chatFile->id.value_or(QString()), chatFile->fileName.value_or(unknownFileText()),
                                      chatFile->fileSizeFormatted.value_or(QStringLiteral("0")),
                                      chatFile->fileSuffix.value_or(QString()), chatFile->fileUrl.value_or(QString()),
                                      false);
    }
}

void ChatPage::handleMessageAudioTap(const ChatMessage &message)
{
    const AudioPlaybackStatus status = message.audioPlaybackStatus;
    if (m_isGroup) {
        if (status == AudioPlaybackStatus::playing)
            m_group->pauseAudioForMessage();
        else if (status == AudioPlaybackStatus::paused)
            m_group->resumeAudioForMessage();
        else {
            std::optional<QString> code;
            if (message.metadata && message.metadata->contains(QStringLiteral("avatarCode")))
                code = message.metadata->value(QStringLiteral("avatarCode")).toString();
            m_group->playAudioForMessage(message.id, message.content, code);
        }
        return;
    }
    if (status == AudioPlaybackStatus::playing)
        m_chat->pauseAudioForMessage();
    else if (status == AudioPlaybackStatus::paused)
        m_chat->resumeAudioForMessage();
    else
        m_chat->playAudioForMessage(message.id, message.content);
}

QCoro::Task<> ChatPage::handleNewChatTap()
{
    QPointer<ChatPage> self(this);
    const bool confirmed = co_await showConfirmDialog(QStringLiteral("新对话"), QStringLiteral("确定要开始新对话吗？当前对话将保留。"),
                                                      QStringLiteral("取消"), QStringLiteral("确定"));
    if (!confirmed || !self)
        co_return;
    if (self->m_isGroup)
        self->m_group->startNewConversation();
    else
        self->m_chat->startNewConversation();
}

QCoro::Task<> ChatPage::handleHistoryTap()
{
    QPointer<ChatPage> self(this);
    QWidget *history = m_isGroup ? static_cast<QWidget *>(new GroupChatHistoryScreen(m_pageCubit->state().groupId.value_or(QString())))
                                 : new ChatHistoryView(m_args.avatarCode);
    const std::optional<QString> sessionId = co_await PlatformUtils::showPageByPlatform<QString>(history, 824, 560, PageDialogForm::sheet);
    if (!self || !sessionId || sessionId->isEmpty())
        co_return;
    if (self->m_isGroup)
        co_await self->m_group->loadHistorySession(*sessionId);
    else
        co_await self->m_chat->loadHistorySession(*sessionId);
}

QCoro::Task<> ChatPage::handleEditGroup()
{
    const ChatPageState &s = m_pageCubit->state();
    QWidget *settings = buildRoutePage(routeLocation(QStringLiteral("/group/setting"),
                                                     {{QStringLiteral("groupId"), s.groupId.value_or(QString())},
                                                      {QStringLiteral("conversationId"), idText(s.conversationId)}}));
    if (!settings)
        co_return;
    QPointer<ChatPage> self(this);
    const QString groupId = s.groupId.value_or(QString());
    co_await PlatformUtils::showPage(settings, 400, 560);
    // The settings change the group's name, members and pin on the service only: the title
    // and the list follow once they close.
    if (!self || self->m_pageCubit->isClosed() || groupId.isEmpty())
        co_return;
    self->m_pageCubit->loadGroupDetail(groupId);
    if (ConversationCubit *list = self->frameConversations())
        list->refreshConversations();
}

QCoro::Task<> ChatPage::handleDeleteTap()
{
    QPointer<ChatPage> self(this);
    const bool confirmed = co_await account::askConfirmation({.title = QStringLiteral("删除对话"),
                                                              .message = QStringLiteral("确定要删除这个对话吗？"),
                                                              .confirmText = QStringLiteral("删除"),
                                                              .irreversible = true});
    if (!confirmed || !self)
        co_return;
    const ChatPageState &s = self->m_pageCubit->state();
    if (s.conversationId && s.conversationType) {
        if (ConversationCubit *list = self->frameConversations())
            list->deleteConversation(s.conversationId);
    }
    if (self->m_args.onBack)
        self->m_args.onBack();
}

// --- dropped files ---------------------------------------------------------------------

void ChatPage::setDragging(bool dragging)
{
    m_isDragging = dragging;
    m_veil->setVisible(dragging);
    if (dragging)
        m_veil->raise();
}

void ChatPage::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_isGroup || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDragging(true);
}

void ChatPage::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_isDragging)
        event->acceptProposedAction();
}

void ChatPage::dragLeaveEvent(QDragLeaveEvent *) { setDragging(false); }

void ChatPage::dropEvent(QDropEvent *event)
{
    setDragging(false);
    if (m_isGroup)
        return;
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    addDroppedFiles(paths);
}

QCoro::Task<> ChatPage::addDroppedFiles(QStringList paths)
{
    // Held here: the page may go while the files are being queued.
    QPointer<ChatUploadCubit> upload(m_upload.get());
    for (const QString &path : paths) {
        if (!upload || upload->isClosed())
            co_return;
        co_await upload->addFile(path);
    }
}

}  // namespace app
