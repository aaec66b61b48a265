#pragma once
// The account area: SMS, WeChat and Huawei sign-in, token refresh, the user
// record and statistics, profile and phone changes, account cancellation and
// the invitation figures. Every operation is "handled" (envelope code 0, -1 for
// client-found failures) and carries the repository's cancel token.
//
// getUserInfo and getUserStatistics also write what they read to the expiring
// cache (CacheAuthUserRepository), without waiting for it.
#include "app/data/entity/auth_user_entity.h"
#include "app/data/repositories/base_repository.h"

namespace app {

class AuthUserRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    QCoro::Task<Result<bool>> sendSmsCode(const QString &phone, int type = 1) const;
    // Refuses an empty `data` object (the service answered without a session).
    QCoro::Task<Result<LoginResponse>> login(const QString &phone, const QString &smsCode) const;
    QCoro::Task<Result<LoginResponse>> huaweiLogin(const QString &code) const;
    QCoro::Task<Result<WechatCheckStatusResponse>> checkWechatStatus(const QString &code) const;
    QCoro::Task<Result<LoginResponse>> wechatLogin(const QString &unionid) const;
    QCoro::Task<Result<LoginResponse>> wechatBindPhone(const QString &phone, const QString &smsCode,
                                                       const QString &unionid) const;
    QCoro::Task<Result<LoginResponse>> refreshToken(const QString &refreshToken) const;
    // `token`: the caller's own instead of the repository's.
    QCoro::Task<Result<UserDO>> getUserInfo(std::optional<CancelToken> token = std::nullopt) const;
    QCoro::Task<Result<UserStatisticsRespDTO>> getUserStatistics(std::optional<CancelToken> token = std::nullopt) const;
    QCoro::Task<Result<bool>> updateUserProfile(const UpdateUserProfileRequest &request) const;
    // The address of the uploaded picture.
    QCoro::Task<Result<QString>> uploadAvatar(const QString &filePath) const;
    QCoro::Task<Result<bool>> updatePhone(const UpdatePhoneRequest &request) const;
    QCoro::Task<Result<bool>> cancelAccount() const;
    QCoro::Task<Result<AvatarInviteInfoResponse>> getInvitationCode() const;
    QCoro::Task<Result<AvatarInviteInfoResponse>> getInvitesInfo() const;
    QCoro::Task<Result<CommissionSummaryResponse>> getCommissionSummary() const;
};

using AuthUserRepositoryImpl = AuthUserRepository;

}  // namespace app
