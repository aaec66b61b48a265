#pragma once
// The details a chat page shows around its messages: the avatar's public record and its
// owner's record (greeting audio), or the group, and the favourite flag kept in step
// with the other pages through the follow sync.
//
// A plain holder: its repositories come from the locator and are not disposed, so a
// request still running when the page goes runs on and its answer is dropped.
#include "app/core/cubit/state_holder.h"
#include "app/core/lifetime_scope.h"
#include "app/core/managers/follow_sync_manager.h"
#include "app/data/entity/group_chat_entity.h"
#include "app/data/entity/platform_avatar_entity.h"
#include "app/data/entity/user_avatar_entity.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class GroupChatRepository;
class PlatformAvatarRepository;
class PersonalityUserAvatarRepository;

struct ChatPageState {
    std::optional<AvatarDO> avatarDetail{};
    std::optional<UserAvatarDetailResponse> userAvatarDetail{};
    std::optional<GroupDetailResp> groupDetail{};
    bool isLoading = false;
    std::optional<QString> errorMessage{};
    std::optional<qint64> conversationType{};
    std::optional<qint64> conversationId{};
    std::optional<QString> groupId{};

    struct Changes {
        std::optional<AvatarDO> avatarDetail{};
        std::optional<UserAvatarDetailResponse> userAvatarDetail{};
        std::optional<GroupDetailResp> groupDetail{};
        std::optional<bool> isLoading{};
        std::optional<std::optional<QString>> errorMessage{};  // {nullopt} clears it
    };
    ChatPageState copyWith(Changes changes) const;

    // Every published state reaches the listeners, equal fields or not.
    bool operator==(const ChatPageState &) const { return false; }
};

class ChatPageCubit : public Cubit<ChatPageState> {
    Q_OBJECT
public:
    static inline const QString pageKey = QStringLiteral("chat_page");

    // Starts the avatar's two fetches (on a group page too) and, for a group with an
    // id, the group's detail; none of them is awaited.
    ChatPageCubit(QString avatarCode, std::shared_ptr<GroupChatRepository> groupChatRepository,
                  std::optional<qint64> conversationId, std::optional<qint64> conversationType,
                  std::optional<QString> groupId, std::shared_ptr<PlatformAvatarRepository> platformAvatarRepository,
                  std::shared_ptr<PersonalityUserAvatarRepository> userAvatarRepository, QObject *parent = nullptr);
    ~ChatPageCubit() override;

    const QString &avatarCode() const { return m_avatarCode; }

    // Optimistic: the flag flips at once; a refused request puts back the record as it
    // was before this tap and shows a toast.
    QCoro::Task<> toggleFavorite();
    QCoro::Task<> loadGroupDetail(QString groupId);

    // Leaves the follow sync, unless another chat page has registered since.
    void close() override;

private:
    void handleSyncEvent(const FollowEvent &event);
    QCoro::Task<> fetchAvatarDetail();
    QCoro::Task<> fetchUserAvatarDetail();

    QString m_avatarCode;
    std::shared_ptr<GroupChatRepository> m_groupChatRepository;
    std::shared_ptr<PlatformAvatarRepository> m_platformAvatarRepository;
    std::shared_ptr<PersonalityUserAvatarRepository> m_userAvatarRepository;
    QPointer<FollowSyncManager> m_syncManager;
    FollowSyncManager::Registration m_registration = 0;
    LifetimeScope m_scope;  // last: ends first
};

}  // namespace app
