#pragma once
// The header and intro card data of a chat page, and its favourite flag.
#include "app/core/cubit/state_holder.h"
#include "app/data/entity/group_chat_entity.h"
#include "app/data/entity/platform_avatar_entity.h"
#include "app/data/entity/user_avatar_entity.h"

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

    bool operator==(const ChatPageState &) const { return false; }
};

class ChatPageCubit : public Cubit<ChatPageState> {
public:
    ChatPageCubit(QString avatarCode, std::shared_ptr<GroupChatRepository> groups,
                  std::optional<qint64> conversationId, std::optional<qint64> conversationType,
                  std::optional<QString> groupId, std::shared_ptr<PlatformAvatarRepository> avatars,
                  std::shared_ptr<PersonalityUserAvatarRepository> userAvatars, QObject *parent = nullptr);

    QCoro::Task<> toggleFavorite();
    QCoro::Task<> loadGroupDetail(QString groupId);
};

}  // namespace app
