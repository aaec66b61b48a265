// The desktop chat page: empty, mid-stream, with a long history, in share mode and with
// the reward popup open. Its holders are real but talk to nobody: the entries set their
// states directly.

#include "tests/gallery/gallery.h"

#include "app/core/network/http_client.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/data/repositories/group_chat_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/data/repositories/point_repository.h"
#include "app/presentation/chat/chat_page.h"
#include "app/presentation/chat/chat_page_cubit.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "app/presentation/chat/reward/reward_cubit.h"
#include "app/presentation/chat/share/chat_share_cubit.h"
#include "app/presentation/dialogue/chat_message_cubit.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"

#include <QDateTime>

using namespace app;

namespace gallery_chatpage {

// Builds whole chat pages in fixed states for the gallery. Entries make a conversation with
// history and message, put it in a Setup, and chatPage spreads that over the cubits of a
// ChatPageHolders before moving them into a ChatPage. All states are set before the page is
// constructed, so the page is built from finished states. Every repository gets a client pointed
// at a loopback address, so content comes from the entries and not from a server.
const QSize kPane(880, 800);

std::shared_ptr<HttpClient> nowhere() { return std::make_shared<HttpClient>(QStringLiteral("http://127.0.0.1:9/api/v2")); }

ChatMessage message(int n, ChatMessageRole role, QString text, ChatMessageStatus status = ChatMessageStatus::completed)
{
    ChatMessage m;
    m.id = QStringLiteral("g-%1").arg(n);
    m.role = role;
    m.content = std::move(text);
    m.status = status;
    // The date is fixed so the picture does not change from day to day. The remainder keeps the
    // minute valid, but times repeat every 60 messages: n = 59 gives 10:59 and n = 60 gives 10:00
    // again, so in a long history they do not keep rising with the list order.
    m.timestamp = QDateTime(QDate(2026, 3, 1), QTime(10, n % 60));
    return m;
}

// Turn t makes a user message numbered 2t and a reply numbered 2t + 1, so ids stay unique within
// one history. Every third question, from turn 0, is long Chinese text, and odd turns get a long
// English reply while even ones get Markdown with a formula and a list. Turn 3 therefore gives g-6
// and g-7, both long.
QList<ChatMessage> history(int turns)
{
    QList<ChatMessage> out;
    for (int t = 0; t < turns; ++t) {
        out.append(message(2 * t, ChatMessageRole::user, t % 3 == 0 ? gallery::longChinese() : QStringLiteral("再讲讲第 %1 点").arg(t)));
        out.append(message(2 * t + 1, ChatMessageRole::assistant,
                           t % 2 ? gallery::longEnglish()
                                 : QStringLiteral("好的，**第 %1 点**：质能方程 $E = mc^2$。\n\n- 先观察\n- 再验证").arg(t)));
    }
    return out;
}

// Designated initialisers in the entries must keep this field order. The avatar's details are
// shown unless an entry turns intro off.
struct Setup {
    QList<ChatMessage> messages{};
    ChatMessageStatus status = ChatMessageStatus::idle;
    QList<QString> presets{};
    bool share = false;
    bool reward = false;
    bool intro = true;
};

QWidget *chatPage(const Setup &setup)
{
    const QString code = QStringLiteral("AV1001");
    ChatPageHolders h;
    h.chat = std::make_unique<ChatMessageCubit>(std::make_shared<AiChatRepositoryImpl>(nowhere()), nullptr, code,
                                                std::nullopt, true);
    // Starts from the initial state rather than the cubit's current one, so the emit below
    // replaces whatever the constructor had set.
    ChatMessageState state = ChatMessageState::initial();
    state.messages = setup.messages;
    state.messagesStatus = setup.status;
    state.presetQuestions = setup.presets;
    h.chat->emit(state);
    h.page = std::make_unique<ChatPageCubit>(code, std::make_shared<GroupChatRepositoryImpl>(nowhere()), 7, 1,
                                             std::nullopt, std::make_shared<PlatformAvatarRepositoryImpl>(nowhere()),
                                             std::make_shared<PersonalityUserAvatarRepositoryImpl>(nowhere()));
    // Without this the page state stays as the cubit made it, with no avatar details from here.
    if (setup.intro) {
        ChatPageState page = h.page->state();
        AvatarDO avatar;
        avatar.avatarCode = code;
        avatar.name = QStringLiteral("小镜的分身");
        avatar.avatarUrl = gallery::imageUrl(QStringLiteral("p1"));
        avatar.greeting = QStringLiteral("hey～我是小镜的分身，今天想聊点什么？");
        avatar.briefIntroduction = QStringLiteral("陪你规划每一天的小帮手：日程、读书、运动，都可以问我。");
        avatar.isFavorited = true;
        page.avatarDetail = avatar;
        h.page->emit(page);
    }
    h.upload = std::make_unique<ChatUploadCubit>(code, std::make_shared<AiChatRepositoryImpl>(nowhere()));
    h.reward = std::make_unique<RewardCubit>(code, std::make_shared<PointRepositoryImpl>(nowhere()));
    h.input = std::make_unique<ChatInputCubit>();
    h.share = std::make_unique<ChatShareCubit>();
    // The last message is picked so that share mode shows a selection. The emptiness check is
    // needed because last() must not be called on an empty list.
    if (setup.share) {
        h.share->toggleShare();
        if (!setup.messages.isEmpty())
            h.share->toggleMessageSelection(setup.messages.last());
    }
    if (setup.reward)
        h.reward->setReward(true);
    ChatPageArgs args;
    args.avatarCode = code;
    args.avatarUrl = gallery::imageUrl(QStringLiteral("p1"));
    // The same two numbers go to ChatPageCubit above; change them together so that page and cubit
    // keep naming the same conversation.
    args.conversationType = 1;
    args.conversationId = 7;
    // The page takes over the holders here, and h must not be used after the move.
    return new ChatPage(args, std::move(h));
}

// Runs during static initialisation. kPane is declared earlier in the same file and is therefore
// initialised before this reads it.
const bool added = [] {
    gallery::add("chatpage", "empty", kPane, [] { return chatPage({.intro = false}); }, 100);
    gallery::add("chatpage", "intro_presets", kPane, [] {
        return chatPage({.presets = {QStringLiteral("你能做什么？"), gallery::longChinese(), gallery::longEnglish()}});
    }, 300);
    gallery::add("chatpage", "mid_stream", kPane, [] {
        QList<ChatMessage> m = history(1);
        // Numbers 90 and 91 stay clear of the ids from history(1), which uses only 0 and 1.
        m.append(message(90, ChatMessageRole::user, QStringLiteral("给我讲讲积分")));
        // The reply stops in the middle of a sentence, after a complete formula. The doubled
        // backslashes are C++ escapes, so the message itself holds single ones.
        m.append(message(91, ChatMessageRole::assistant, QStringLiteral("积分 $\\int_0^1 x^2\\,dx = \\frac{1}{3}$ 的意思是"),
                         ChatMessageStatus::streaming));
        // Streaming is recorded twice, on the last message and on the conversation as a whole;
        // neither sets the other, so the entry gives both.
        return chatPage({.messages = m, .status = ChatMessageStatus::streaming});
    }, 300);
    // A hundred turns make 200 messages.
    gallery::add("chatpage", "long_history", kPane, [] { return chatPage({.messages = history(100)}); }, 300);
    gallery::add("chatpage", "share_mode", kPane, [] { return chatPage({.messages = history(3), .share = true}); }, 300);
    gallery::add("chatpage", "reward_popup", kPane, [] { return chatPage({.messages = history(2), .reward = true}); }, 300);
    // The right pane of the smallest window (900 x 600 less the 320 px side bar).
    gallery::add("chatpage", "phone_width", gallery::kPhoneWindow, [] { return chatPage({.messages = history(3)}); }, 300);
    gallery::add("chatpage", "smallest_window", QSize(580, 600), [] { return chatPage({.messages = history(3)}); }, 300);
    return true;
}();

}  // namespace
