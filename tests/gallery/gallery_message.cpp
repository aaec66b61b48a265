// The messages tab: signed out, empty, failed, filled (pinned, group mosaics, badges, long
// names) and with its plus menu open.

#include "tests/gallery/gallery.h"

#include "app/core/auth/auth_cubit.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/presentation/conversation/conversation_cubit.h"
#include "app/presentation/message/message_screen.h"

#include <QDateTime>

using namespace app;

namespace gallery_message {

// Answers the conversation page at once, without a service.
class GalleryConversationRepository : public PersonalityUserAvatarRepositoryImpl {
public:
    // No value in `rows` means that the request fails; an empty list is a successful answer with
    // no conversations.
    explicit GalleryConversationRepository(std::optional<QList<UserAvatarConversationResponse>> rows)
        : m_rows(std::move(rows))
    {
    }
    // The body never awaits anything, so the task is already finished when the call returns. The
    // request is ignored, and each call gets the same single page.
    QCoro::Task<Result<IPageUserAvatarConversationResponse>> pageUserAvatarConversations(
        UserAvatarConversationPageRequest) override
    {
        if (!m_rows) {
            Result<IPageUserAvatarConversationResponse> failed = Failure{500, QStringLiteral("网络连接失败，请稍后重试")};
            co_return failed;
        }
        IPageUserAvatarConversationResponse page;
        // Copied rather than moved, so a repeated request still finds the rows.
        page.records = *m_rows;
        page.total = m_rows->size();
        page.current = 1;
        page.pages = 1;
        page.size = 20;
        Result<IPageUserAvatarConversationResponse> result = Success<IPageUserAvatarConversationResponse>{page};
        co_return result;
    }

private:
    std::optional<QList<UserAvatarConversationResponse>> m_rows;
};

// A member count above 0 makes the row a group: it gets type 2, a group id and a member list.
// Avatars cycle through three pictures by id % 3 + 1, so id 1 gets avatar2 and id 3 gets avatar1.
UserAvatarConversationResponse conversation(qint64 id, QString name, qint64 agoMinutes, qint64 unread,
                                            bool pinned = false, int members = 0)
{
    UserAvatarConversationResponse r;
    r.id = id;
    r.conversationType = members > 0 ? 2 : 1;
    r.avatarCode = QStringLiteral("code%1").arg(id);
    r.avatarName = std::move(name);
    r.avatarUrl = gallery::imageUrl(QStringLiteral("avatar%1").arg(id % 3 + 1));
    // Among the sample ids 1 to 5, only 3 leaves a remainder of 3, so that row has no last title.
    r.lastSessionTitle = id % 4 == 3 ? std::nullopt : std::optional<QString>(gallery::longChinese());
    r.unreadCount = unread;
    // Milliseconds since the epoch, written as text and counted back from now, so a row keeps its
    // age on every run. The product needs 64 bits: 40 days are 57,600 minutes, or 3,456,000,000
    // ms, more than a 32-bit int holds.
    r.lastConversationTime = QString::number(QDateTime::currentMSecsSinceEpoch() - agoMinutes * 60'000);
    r.isPinned = pinned;
    if (members > 0) {
        r.groupId = QStringLiteral("g%1").arg(id);
        QList<GroupMemberInfo> list;
        // Four members get avatar1, avatar2, avatar3 and avatar1 again.
        for (int i = 0; i < members; ++i)
            list.append(GroupMemberInfo{.avatarUrl = gallery::imageUrl(QStringLiteral("avatar%1").arg(i % 3 + 1))});
        r.groupMembers = list;
    }
    return r;
}

// Unread counts of 0, 1, 3, 99 and 120 cover none up to three digits, and the groups have four and
// two members.
QList<UserAvatarConversationResponse> sampleRows()
{
    return {conversation(1, QStringLiteral("小镜"), 5, 3, true),
            conversation(2, QStringLiteral("周末读书会"), 30, 120, false, 4),
            conversation(3, gallery::longEnglish(), 60 * 26, 99),
            conversation(4, gallery::longChinese(), 60 * 24 * 40, 0),
            conversation(5, QStringLiteral("旅行搭子"), 90, 1, false, 2)};
}

QWidget *messageTab(bool signedIn, std::optional<QList<UserAvatarConversationResponse>> rows, bool menu = false)
{
    // `emit` is a method of the cubit here, which compiles only while Qt's own empty `emit` macro
    // is switched off.
    auto *auth = new AuthCubit;
    if (signedIn)
        auth->emit(AuthState::authenticated(QStringLiteral("token"), UserInfo{}));
    else
        auth->emit(AuthState::unauthenticated());
    auto *conversations = new ConversationCubit(std::make_shared<GalleryConversationRepository>(std::move(rows)));
    auto *holder = new MessageCubit;
    auto *screen = new MessageScreen(conversations, holder, auth);
    // The screen deletes the auth cubit with its other children, after its own destructor body has
    // run.
    auth->setParent(screen);
    if (menu)
        holder->setMenu(true);
    return screen;
}

// "failed" passes no list and "empty" an empty one, which is what separates a failure from an
// answer without rows. sampleRows() is called inside the lambdas, so the ages count from the
// moment a screen is built.
const bool messageEntries = [] {
    const QSize phone(390, 844);
    gallery::add("message", "signed_out", phone, [] { return messageTab(false, QList<UserAvatarConversationResponse>{}); });
    gallery::add("message", "empty", phone, [] { return messageTab(true, QList<UserAvatarConversationResponse>{}); }, 100);
    gallery::add("message", "failed", phone, [] { return messageTab(true, std::nullopt); }, 100);
    gallery::add("message", "filled", phone, [] { return messageTab(true, sampleRows()); }, 400);
    gallery::add("message", "menu_open", phone, [] { return messageTab(true, sampleRows(), true); }, 400);
    gallery::add("message", "narrow", {320, 568}, [] { return messageTab(true, sampleRows()); }, 400);
    return true;
}();

}  // namespace gallery_message
