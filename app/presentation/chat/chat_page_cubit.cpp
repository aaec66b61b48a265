#include "app/presentation/chat/chat_page_cubit.h"

#include "app/data/repositories/group_chat_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"

#include <QPointer>

namespace app {
namespace {

QCoro::Task<> fetchStandInDetails(QPointer<ChatPageCubit> cubit, QString code, std::optional<QString> groupId,
                                  std::shared_ptr<PlatformAvatarRepository> avatars,
                                  std::shared_ptr<GroupChatRepository> groups)
{
    const Result<AvatarDO> avatar = co_await avatars->getAvatarDetail(code);
    if (!cubit || cubit->isClosed())
        co_return;
    if (avatar.isSuccess()) {
        ChatPageState s = cubit->state();
        s.avatarDetail = avatar.data();
        cubit->emit(s);
    }
    if (!groupId)
        co_return;
    const Result<GroupDetailResp> group = co_await groups->getGroupDetail(*groupId);
    if (!cubit || cubit->isClosed() || !group.isSuccess())
        co_return;
    ChatPageState s = cubit->state();
    s.groupDetail = group.data();
    cubit->emit(s);
}

}  // namespace

ChatPageCubit::ChatPageCubit(QString code, std::shared_ptr<GroupChatRepository> groups, std::optional<qint64> conversationId,
                             std::optional<qint64> conversationType, std::optional<QString> groupId,
                             std::shared_ptr<PlatformAvatarRepository> avatars,
                             std::shared_ptr<PersonalityUserAvatarRepository>, QObject *parent)
    : Cubit(ChatPageState{.conversationType = conversationType, .conversationId = conversationId, .groupId = groupId},
            parent)
{
    fetchStandInDetails(this, code, conversationType == 2 ? groupId : std::nullopt, avatars, groups);
}

QCoro::Task<> ChatPageCubit::toggleFavorite() { co_return; }
QCoro::Task<> ChatPageCubit::loadGroupDetail(QString) { co_return; }

}  // namespace app
