#include "app/data/repositories/personality_user_avatar_repository.h"

namespace app {

QCoro::Task<Result<QList<UserAvatarBriefResponse>>> PersonalityUserAvatarRepository::listUserAvatars() const
{
    return handleResponse<QList<UserAvatarBriefResponse>>(QStringLiteral("/personality/user-avatar/list"),
                                                          [](const QJsonValue &data) {
                                                              QList<UserAvatarBriefResponse> out;
                                                              for (const QJsonValue &item : json::asArray(data))
                                                                  out.append(UserAvatarBriefResponse::fromJson(json::asObject(item)));
                                                              return out;
                                                          });
}

}  // namespace app
