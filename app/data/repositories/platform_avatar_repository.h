#pragma once
// Public avatars and an avatar's public settings: paged search, one avatar's detail,
// favourites, the invitation-code check, decoration pictures, charge mode and decoration.
//
// findPageByParam and getFavoriteList are "handled" and end on dispose(). The others
// call the service directly and run to their end: getAvatarDetail is "unchecked"
// (thrown errors through ErrorHandler: an HTTP status is kept, anything else is 500);
// the rest are "inline", each with its own fallback text, and carry 500 for anything
// thrown or a missing code.
#include "app/data/entity/i_page.h"
#include "app/data/entity/platform_avatar_entity.h"
#include "app/data/repositories/base_repository.h"

#include <QList>
#include <QString>

namespace app {

class PlatformAvatarRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    static constexpr int pageSize = 20;

    // The body carries "domain" and "name" only when given.
    virtual QCoro::Task<Result<IPage<AvatarDO>>> findPageByParam(int page, std::optional<QString> name,
                                                                 std::optional<QString> domain) = 0;
    virtual QCoro::Task<Result<AvatarDO>> getAvatarDetail(QString avatarCode) = 0;
    // Elements that are no objects are skipped; data that is no array gives an empty list.
    virtual QCoro::Task<Result<QList<UserAvatarFavoriteVO>>> getFavoriteList() = 0;
    virtual QCoro::Task<Result<void>> addFavorite(UserAvatarFavoriteAddRequest request) = 0;
    virtual QCoro::Task<Result<void>> removeFavorite(UserAvatarFavoriteAddRequest request) = 0;
    // The envelope's code is not tested; a "data" that is no object fails with 500.
    virtual QCoro::Task<Result<AvatarChargeInfo>> getAvatarChargeInfo(QString avatarCode) = 0;
    virtual QCoro::Task<Result<void>> setAvatarCharge(UpdateChargeParams params) = 0;
    // Whether the code is valid; a null answer is false.
    virtual QCoro::Task<Result<bool>> validateInviteCode(QString inviteCode) = 0;
    // The uploaded picture's URL.
    virtual QCoro::Task<Result<QString>> uploadMaterial(QString filePath) = 0;
    virtual QCoro::Task<Result<bool>> updateAvatarDiy(UpdateAvatarDiyRequest request) = 0;
};

class PlatformAvatarRepositoryImpl : public PlatformAvatarRepository {
public:
    using PlatformAvatarRepository::PlatformAvatarRepository;

    QCoro::Task<Result<IPage<AvatarDO>>> findPageByParam(int page, std::optional<QString> name,
                                                         std::optional<QString> domain) override;
    QCoro::Task<Result<AvatarDO>> getAvatarDetail(QString avatarCode) override;
    QCoro::Task<Result<QList<UserAvatarFavoriteVO>>> getFavoriteList() override;
    QCoro::Task<Result<void>> addFavorite(UserAvatarFavoriteAddRequest request) override;
    QCoro::Task<Result<void>> removeFavorite(UserAvatarFavoriteAddRequest request) override;
    QCoro::Task<Result<AvatarChargeInfo>> getAvatarChargeInfo(QString avatarCode) override;
    QCoro::Task<Result<void>> setAvatarCharge(UpdateChargeParams params) override;
    QCoro::Task<Result<bool>> validateInviteCode(QString inviteCode) override;
    QCoro::Task<Result<QString>> uploadMaterial(QString filePath) override;
    QCoro::Task<Result<bool>> updateAvatarDiy(UpdateAvatarDiyRequest request) override;
};

}  // namespace app
