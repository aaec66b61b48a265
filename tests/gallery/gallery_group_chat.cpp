// The phone group chat: empty, two avatars answering (one still streaming), read-only,
// the more menu open and share mode with a ticked reply.

#include "tests/gallery/gallery.h"

#include "app/core/network/http_client.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "app/presentation/chat/share/chat_share_cubit.h"
#include "app/presentation/group_chat/group_chat_cubit.h"
#include "app/presentation/group_chat/group_chat_screen.h"

using namespace app;

namespace gallery_group_chat {

// The group holder with a state set by hand.
class GalleryGroupChat : public GroupChatCubit {
public:
    using GroupChatCubit::GroupChatCubit;
    // Hands the whole state to the inherited publish, so a caller that holds this subclass can
    // replace everything the screen shows in one step.
    void show(GroupChatState state) { publish(std::move(state)); }
};

// The address is created on the first call and kept in a static, so clients of later scenes share
// it instead of setting up the routes again.
QString stalling()
{
    static const QString base = gallery::stallingService({{"GET", "/api/v2/zego/group-chat/group/detail"},
                                                          {"GET", "/api/v2/zego/group-chat/group/stream"},
                                                          {"GET", "/api/v2/g1/saa/chat/history"}});
    return base;
}

// A message without a code, such as the user's own, gets neither metadata nor a sender picture.
// With a code, the name and picture are picked together, so they stay in step.
ChatMessage message(QString id, ChatMessageRole role, QString text, ChatMessageStatus status, QString code = {})
{
    ChatMessage m;
    m.id = std::move(id);
    m.role = role;
    m.content = std::move(text);
    m.status = status;
    m.timestamp = QDateTime::currentDateTime();
    if (!code.isEmpty()) {
        // The choice has two outcomes: "a1" gives the short Chinese name and avatar1, and any
        // other non-empty code gives the long English name and avatar2.
        m.metadata = QVariantMap{{QStringLiteral("avatarCode"), code},
                                 {QStringLiteral("avatarName"), code == QStringLiteral("a1") ? QStringLiteral("小红 · 读书达人")
                                                                                           : QStringLiteral("Ming, the very talkative literature assistant")}};
        m.senderAvatarUrl = gallery::imageUrl(code == QStringLiteral("a1") ? QStringLiteral("avatar1") : QStringLiteral("avatar2"));
    }
    return m;
}

// With streaming true the list is m1 to m3 and m3 is still being written. With false m3 is
// completed, and a failed question m4 and a failed reply m5 follow. In both cases index 1 is the
// liked reply, which groupScreen relies on for share mode.
GroupChatState sampleState(bool streaming)
{
    GroupChatState s = GroupChatState::initial(QStringLiteral("s1"));
    GroupDetailResp detail;
    detail.groupName = QStringLiteral("周末读书会");
    QList<GroupMemberResp> members;
    // Members get the ids a1 to a3. The first two match the codes used by the replies below; a3 is
    // in the group but sends nothing.
    for (int i = 1; i <= 3; ++i) {
        GroupMemberResp member;
        member.userId = QStringLiteral("a%1").arg(i);
        member.picture = gallery::imageUrl(QStringLiteral("avatar%1").arg(i));
        members.append(member);
    }
    detail.members = members;
    s.groupDetail = detail;
    ChatMessage liked = message(QStringLiteral("m2"), ChatMessageRole::assistant,
                                QStringLiteral("我推荐《**小王子**》：\n\n- 篇幅短，一个下午就能读完\n- 每次重读都有新的体会\n\n") + gallery::longChinese(),
                                ChatMessageStatus::completed, QStringLiteral("a1"));
    // Rating and playback are set on the same reply, so a single message covers both looks. Only
    // the fields change; nothing is played here.
    liked.ratingStatus = MessageRatingStatus::liked;
    liked.audioPlaybackStatus = AudioPlaybackStatus::playing;
    ChatMessage failed = message(QStringLiteral("m4"), ChatMessageRole::user, QStringLiteral("那科幻类的呢？"), ChatMessageStatus::error);
    s.messages = ChatMessageList{
        message(QStringLiteral("m1"), ChatMessageRole::user, QStringLiteral("大家推荐一本适合周末读的书吧"), ChatMessageStatus::completed),
        liked,
        message(QStringLiteral("m3"), ChatMessageRole::assistant, gallery::longEnglish(),
                streaming ? ChatMessageStatus::streaming : ChatMessageStatus::completed, QStringLiteral("a2")),
    };
    if (!streaming) {
        s.messages.append(failed);
        s.messages.append(message(QStringLiteral("m5"), ChatMessageRole::assistant, QStringLiteral("抱歉，这次回答没有完成。"),
                                  ChatMessageStatus::error, QStringLiteral("a1")));
    }
    // Both flags follow the same argument as m3's status, which keeps the state consistent with
    // its last message.
    s.isStreaming = streaming;
    s.isReceiving = streaming;
    return s;
}

// Without a state the cubit keeps the one it was constructed with, and menu has no effect. Share
// needs a state with at least two messages, because it ticks the one at index 1.
GroupChatScreen *groupScreen(bool enableInput, std::optional<GroupChatState> state, bool menu = false, bool share = false)
{
    auto client = [] { return std::make_shared<HttpClient>(stalling()); };
    GroupChatRouteArgs args{QStringLiteral("g1"), QString(), QStringLiteral("c1"), enableInput};
    auto chat = std::make_unique<GalleryGroupChat>(std::make_shared<AiChatRepositoryImpl>(client()),
                                                   std::make_shared<GroupChatRepositoryImpl>(client()),
                                                   std::make_shared<SilentAudioPlayService>(), nullptr, args.conversationId,
                                                   enableInput, args.groupId, args.sessionId);
    // The plain pointer is taken before ownership moves into the holders. It is used after the
    // screen is built, so it depends on the screen keeping that cubit alive.
    GalleryGroupChat *holder = chat.get();
    GroupChatHolders holders;
    holders.chat = std::move(chat);
    auto *screen = new GroupChatScreen(args, std::move(holders));
    if (state) {
        // The state came in by value, so setting the menu flag changes this call's copy only.
        state->showMoreMenu = menu;
        holder->show(*state);
    }
    if (share) {
        // Share mode is switched on before the reply is ticked, so the selection is made within
        // it. Index 1 is m2.
        screen->share()->toggleShare();
        screen->share()->toggleMessageSelection(holder->state().messages.at(1));
    }
    return screen;
}

// The initialiser runs while the program's statics are set up, so registering is a side effect of
// defining this constant. Scenes are passed as functions because Qt widgets cannot be created
// before the application object exists.
const bool groupChatEntries = [] {
    const QSize phone(390, 844);
    gallery::add("group_chat", "empty", phone, [] { return groupScreen(true, std::nullopt); }, 100);
    gallery::add("group_chat", "streaming", phone, [] { return groupScreen(true, sampleState(true)); }, 500);
    gallery::add("group_chat", "read_only", phone, [] { return groupScreen(false, sampleState(false)); }, 500);
    gallery::add("group_chat", "more_menu", phone, [] { return groupScreen(true, sampleState(false), true); }, 500);
    gallery::add("group_chat", "long_title", phone, [] {
        GroupChatState s = sampleState(false);
        s.groupDetail->groupName = gallery::longChinese();
        return groupScreen(true, s);
    }, 500);
    gallery::add("group_chat", "share_mode", phone, [] { return groupScreen(true, sampleState(false), false, true); }, 500);
    gallery::add("group_chat", "recording", phone, [] {
        GroupChatScreen *screen = groupScreen(true, sampleState(false));
        ChatInputCubit *input = screen->input();
        // Fakes 24 volume levels as 0.3 plus a rectified sine, so they stay between 0.3 and 1.3:
        // index 0 gives 0.3, index 1 about 1.08 and index 2 about 1.27. The formula is fixed, so
        // each run draws the same wave.
        QList<double> levels;
        for (int i = 0; i < 24; ++i)
            levels.append(0.3 + std::abs(std::sin(i * 0.9)));
        // Only these three fields change; copyWith carries over the rest of the input's current
        // state. Emitting it directly shows recording without starting one here.
        input->emit(input->state().copyWith({.isRecording = true, .recordingVolumeHistory = levels, .isVoiceMode = true}));
        return screen;
    }, 600);
    return true;
}();

}  // namespace gallery_group_chat
