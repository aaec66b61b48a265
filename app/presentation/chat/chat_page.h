#pragma once
// The desktop page on which a conversation is held, with one avatar or with a group:
// header, message list and input bar, with the reward popup, the share view and (one
// avatar) the drop zone over them. The page keeps no conversation data: it shows what
// its six state holders say and every control calls one of them. The holders live and
// close with the page.

#include "app/data/entity/chat_message.h"
#include "app/presentation/chat/message_list_view.h"
#include "app/presentation/frame/frame_neighbours.h"
#include "app/ui/kit/desktop_input_bar.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace app {

class ChatInputCubit;
class ChatMessageCubit;
class ChatPageCubit;
class ChatShareCubit;
class ChatUploadCubit;
class ConversationCubit;
class GroupChatMessageCubit;
class RewardCubit;
struct RouteState;
class FramePacer;

using ChatPageArgs = ChatPaneArgs;

// Holders a caller hands in (tests); the page makes the missing ones from the service
// locator. The page owns and closes all of them either way.
struct ChatPageHolders {
    ChatPageHolders();
    ~ChatPageHolders();
    ChatPageHolders(ChatPageHolders &&) noexcept;
    ChatPageHolders &operator=(ChatPageHolders &&) noexcept;

    std::unique_ptr<ChatPageCubit> page;
    std::unique_ptr<ChatMessageCubit> chat;
    std::unique_ptr<GroupChatMessageCubit> group;
    std::unique_ptr<ChatInputCubit> input;
    std::unique_ptr<ChatUploadCubit> upload;
    std::unique_ptr<RewardCubit> reward;
    std::unique_ptr<ChatShareCubit> share;
};

class ChatPage : public QWidget, private MessageListDelegate {
    Q_OBJECT
public:
    static constexpr int kShareStripHeight = 116;
    static constexpr int kShareBarHeight = 44;
    // More changed rows than this are laid out as a new set of rows.
    explicit ChatPage(ChatPageArgs args, QWidget *parent = nullptr);
    ChatPage(ChatPageArgs args, ChatPageHolders holders, QWidget *parent = nullptr);
    ~ChatPage() override;

    // The "/chat" route's parameters.
    static ChatPageArgs argsFromRoute(const RouteState &state);

    bool isGroupChat() const { return m_isGroup; }
    bool isDragging() const { return m_isDragging; }

    ChatPageCubit *pageCubit() const { return m_pageCubit.get(); }
    ChatMessageCubit *chatCubit() const { return m_chat.get(); }
    GroupChatMessageCubit *groupCubit() const { return m_group.get(); }
    ChatInputCubit *inputCubit() const { return m_input.get(); }
    ChatUploadCubit *uploadCubit() const { return m_upload.get(); }
    RewardCubit *rewardCubit() const { return m_reward.get(); }
    ChatShareCubit *shareCubit() const { return m_share.get(); }

    MessageListView *listView() const { return m_list; }
    // Paces the streamed changes of the holder to the display's frames.
    FramePacer *framePacer() const { return m_pacer; }
    QWidget *header() const { return m_header; }
    DesktopInputBar *inputBar() const { return m_inputBar; }
    QWidget *dropVeil() const { return m_veil; }
    QLabel *emptyLabel() const { return m_emptyLabel; }
    // Says why a conversation's stored history is not shown; hidden otherwise.
    QLabel *historyNotice() const { return m_historyNotice; }
    // The row of the list that shows this message; -1 when none does.
    int rowOfMessage(int messageIndex) const;

    // What the controls call.
    void handleSend();
    void handleAttachTap();
    void handleResourceSelected(const ResourceSelection &resource);
    void handleMessageAudioTap(const ChatMessage &message);
    void handlePresetTap(const QString &question);
    QCoro::Task<> handleNewChatTap();
    QCoro::Task<> handleHistoryTap();
    QCoro::Task<> handleEditGroup();
    QCoro::Task<> handleDeleteTap();
    // The files of a drop, added to the upload queue one after another in this order.
    QCoro::Task<> addDroppedFiles(QStringList paths);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    enum RowKind { bubbleRow, introRow, presetRow, typingRow };

    // MessageListDelegate
    int rowCount() const override;
    QString rowKey(int row) const override;
    int rowKind(int row) const override;
    QWidget *createWidget(int kind, QWidget *parent) override;
    void bindWidget(QWidget *widget, int row) override;
    int estimateHeight(int row, int width) const override;

    bool maySend(const QString &text) const;
    // Sends once the conversation has its session; the input keeps the text until then.
    QCoro::Task<> sendTyped(QString text);

    void makeHolders(ChatPageHolders holders);
    void rebuildHeader();
    void rebuildBottom();
    void orderTabSoon();
    void onShareChanged();
    void revealKeyboardInList(QWidget *now);
    void onPageChanged();
    void onChatPublished();
    void onChatChanged();
    void onGroupChanged();
    // Takes the holders' messages and the extra rows; only what changed is laid out again.
    void refreshRows(const ChatMessageList &messages, bool sameExtras, int changedMessage = -1);
    void updateEmptyState();
    bool isGenerating() const;
    std::optional<QString> senderPicture(const ChatMessage &message) const;
    QString introGreeting() const;
    ConversationCubit *frameConversations();
    bool pinnedFlag();
    QString pinCode() const;
    void setDragging(bool dragging);

    ChatPageArgs m_args;
    bool m_isGroup;

    std::unique_ptr<ChatPageCubit> m_pageCubit;
    std::unique_ptr<ChatMessageCubit> m_chat;
    std::unique_ptr<GroupChatMessageCubit> m_group;
    std::unique_ptr<ChatInputCubit> m_input;
    std::unique_ptr<ChatUploadCubit> m_upload;
    std::unique_ptr<RewardCubit> m_reward;
    std::unique_ptr<ChatShareCubit> m_share;

    // What the list shows.
    ChatMessageList m_messages;
    QList<QString> m_presets;
    bool m_showIntro = false;
    bool m_showTyping = false;
    int m_scrollTick = 0;
    // A streamed change waiting for the next frame, and the message it names (-1: several).
    FramePacer *m_pacer = nullptr;
    bool m_chatPending = false;
    int m_pendingChange = -1;

    QVBoxLayout *m_layout = nullptr;
    QWidget *m_headerPlace = nullptr;  // holds the header, made anew on each change
    QWidget *m_header = nullptr;
    MessageListView *m_list = nullptr;
    QLabel *m_emptyLabel = nullptr;
    QLabel *m_historyNotice = nullptr;
    QWidget *m_bottom = nullptr;
    DesktopInputBar *m_inputBar = nullptr;
    QWidget *m_veil = nullptr;
    QWidget *m_rewardPopup = nullptr;
    QWidget *m_shareView = nullptr;
    QPointer<ConversationCubit> m_conversations;
    bool m_conversationsLooked = false;
    bool m_isDragging = false;
    bool m_sessionPending = false;
    bool m_lastShare = false;
    // Where the keyboard was when the conversation was opened.
    QPointer<QWidget> m_focusAtOpen;
    bool m_hadFocusAtOpen = false;
    bool m_shownOnce = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace app
