#pragma once
// The matching feature: an avatar's dating profile and preference (read and saved
// together), its status, the plaza, the quick match and the group chat that
// confirms it. Every operation is "handled" and carries the repository's cancel token.
#include "app/data/entity/dating_entity.h"
#include "app/data/repositories/base_repository.h"

namespace app {

class DatingRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    virtual QCoro::Task<Result<ProfilePreferenceMergedVO>> getProfileAndPreference(QString avatarCode) = 0;
    // True on code 0, whatever the answer's data.
    virtual QCoro::Task<Result<bool>> saveProfileAndPreference(ProfilePreferenceUpsertReq request) = 0;
    virtual QCoro::Task<Result<AvatarStatusVO>> getAvatarStatus(QString avatarCode) = 0;
    virtual QCoro::Task<Result<PlazaListResp>> getPlazaList() = 0;
    virtual QCoro::Task<Result<PlazaQuickMatchDetail>> quickForwardMatch(QuickForwardMatchReq request) = 0;
    virtual QCoro::Task<Result<PlazaCreateGroupResp>> confirmDatingGroupChat(ConfirmGroupChatReq request) = 0;
};

class DatingRepositoryImpl : public DatingRepository {
public:
    using DatingRepository::DatingRepository;

    QCoro::Task<Result<ProfilePreferenceMergedVO>> getProfileAndPreference(QString avatarCode) override;
    QCoro::Task<Result<bool>> saveProfileAndPreference(ProfilePreferenceUpsertReq request) override;
    QCoro::Task<Result<AvatarStatusVO>> getAvatarStatus(QString avatarCode) override;
    QCoro::Task<Result<PlazaListResp>> getPlazaList() override;
    QCoro::Task<Result<PlazaQuickMatchDetail>> quickForwardMatch(QuickForwardMatchReq request) override;
    QCoro::Task<Result<PlazaCreateGroupResp>> confirmDatingGroupChat(ConfirmGroupChatReq request) override;
};

}  // namespace app
