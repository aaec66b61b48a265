#pragma once
// The user's own avatars. For now only the list that the login state keeps.
#include "app/data/entity/user_avatar_brief.h"
#include "app/data/repositories/base_repository.h"

#include <QList>

namespace app {

class PersonalityUserAvatarRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    // "handled"; the data must be an array of objects.
    QCoro::Task<Result<QList<UserAvatarBriefResponse>>> listUserAvatars() const;
};

}  // namespace app
