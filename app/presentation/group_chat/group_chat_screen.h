#pragma once
// The phone group chat at "/group/chat": the group's header (picture, name and member
// count, the anchor and more buttons), the dialogue of several avatars, the input and
// share mode. The screen owns its holders and closes them when it goes.
#include "app/core/services/audio/native_audio_player_service.h"
#include "app/data/entity/chat_message.h"
#include "app/presentation/chat/message_list_view.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"
#include "app/routes/route_args.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;

namespace app {

class ChatInputCubit;
class ChatShareCubit;
class ChatShareView;
class ChatInput;
class ChatUploadCubit;
class GroupChatCubit;
class MenuCardLayer;
class RouteScope;
namespace ui {
class GroupAvatar;
}

// Speech for a screen built without the app's registrations (tests, gallery): says nothing.
class SilentAudioPlayService : public AudioPlayService {
public:
    QCoro::Task<void> playTextToVoice(QString, bool, QString, QString, TtsRequestType, std::optional<QString>) override
    {
        co_return;
    }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> resume() override { co_return; }
    QCoro::Task<void> setAudioSessionActive(bool) override { co_return; }
    QCoro::Task<void> configureBackgroundPlayback(bool) override { co_return; }
    void setOnStatus(StatusCallback) override {}
    void setOnError(ErrorCallback) override {}
};

// Holders handed in (tests, gallery); missing ones are made by the screen.
struct GroupChatHolders {
    std::unique_ptr<GroupChatCubit> chat;
    std::unique_ptr<ChatInputCubit> input;
    std::unique_ptr<ChatShareCubit> share;
    std::unique_ptr<ChatUploadCubit> upload;
    // The login state the input follows; null takes the app's one.
    std::shared_ptr<AuthCubit> auth;
};

// The header's title: "name（n）", empty and 0 until the detail arrives.
QString groupChatTitle(const std::optional<GroupDetailResp> &detail);
// The anchor button's picture for a state.
QString anchorIcon(AnchorPlayState state);

class GroupChatScreen : public QWidget, private MessageListDelegate {
    Q_OBJECT
public:
    explicit GroupChatScreen(GroupChatRouteArgs args, GroupChatHolders holders = {}, QWidget *parent = nullptr);
    ~GroupChatScreen() override;

    GroupChatCubit *cubit() const { return m_chat.get(); }
    ChatInputCubit *input() const { return m_input.get(); }
    ChatShareCubit *share() const { return m_share.get(); }
    ChatUploadCubit *upload() const { return m_upload.get(); }
    MessageListView *list() const { return m_list; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *emptyLabel() const { return m_empty; }
    QWidget *anchorButton() const { return m_anchor; }
    QWidget *moreButton() const { return m_more; }
    QWidget *cancelShareButton() const { return m_cancelShare; }
    QWidget *moreMenu() const;
    QWidget *moreEntry(int index) const;
    ChatInput *chatInput() const { return m_chatInput; }
    // The trimmed text to the holder, then the field emptied; blank text does nothing.
    void send();
    QCoro::Task<> openHistory();
    void editGroup();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum RowKind { bubbleRow, typingRow, voiceRow };
    // MessageListDelegate
    int rowCount() const override;
    QString rowKey(int row) const override;
    int rowKind(int row) const override;
    QWidget *createWidget(int kind, QWidget *parent) override;
    void bindWidget(QWidget *widget, int row) override;
    int estimateHeight(int row, int width) const override;

    void onChatChanged();
    void onShareChanged();
    void onInputChanged();
    void refreshRows(bool sameExtras);
    void renderHeader();
    bool showsTyping() const;
    std::optional<QString> senderPicture(const ChatMessage &message) const;
    void placeOverlays();
    void placeListOverlays();

    GroupChatRouteArgs m_args;
    std::unique_ptr<GroupChatCubit> m_chat;
    std::unique_ptr<ChatInputCubit> m_input;
    std::unique_ptr<ChatShareCubit> m_share;
    std::unique_ptr<ChatUploadCubit> m_upload;
    ChatMessageList m_messages;
    bool m_typing = false;
    bool m_recognising = false;  // the voice placeholder row
    int m_lastScrollTick = 0;

    QWidget *m_header = nullptr;
    QWidget *m_back = nullptr;
    QWidget *m_cancelShare = nullptr;
    ui::GroupAvatar *m_avatar = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_anchor = nullptr;
    QWidget *m_more = nullptr;
    MessageListView *m_list = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_fade = nullptr;
    QWidget *m_bottom = nullptr;
    ChatInput *m_chatInput = nullptr;
    ChatShareView *m_shareView = nullptr;
    MenuCardLayer *m_menu = nullptr;
};

QWidget *buildGroupChatPage(const RouteState &state, RouteScope &scope);

}  // namespace app
