#include "app/data/entity/auth_user_entity.h"

#include "app/data/entity/record_json.h"

namespace app {

using namespace record;

namespace {
QString k(const char *key) { return QString::fromLatin1(key); }
}  // namespace

LoginResponse LoginResponse::fromJson(const QJsonObject &j)
{
    LoginResponse r;
    r.createTime = textForm(j, k("createTime"));
    r.updateTime = textForm(j, k("updateTime"));
    r.creator = text(j, k("creator"));
    r.updater = text(j, k("updater"));
    r.deleted = boolean(j, k("deleted"));
    r.tenantId = integer(j, k("tenantId"));
    r.id = integer(j, k("id"));
    r.token = text(j, firstKey(j, k("token"), k("accessToken")));
    r.accessToken = text(j, k("accessToken"));
    r.refreshToken = text(j, k("refreshToken"));
    r.userId = integer(j, k("userId"));
    r.userType = integer(j, k("userType"));
    r.userInfo = object(j, k("userInfo"));
    r.clientId = text(j, k("clientId"));
    r.scopes = texts(j, k("scopes"));
    r.expiresTime = textForm(j, k("expiresTime"));
    return r;
}

UserDO UserDO::fromJson(const QJsonObject &j)
{
    UserDO r;
    r.userId = integer(j, k("userId"));
    r.username = text(j, k("username"));
    r.nickname = text(j, k("nickname"));
    r.avatar = text(j, k("avatar"));
    r.email = text(j, k("email"));
    r.phone = text(j, k("phone"));
    r.realName = text(j, k("realName"));
    r.gender = integer(j, k("gender"));
    r.birthday = text(j, k("birthday"));
    r.status = text(j, k("status"));
    r.createTime = textForm(j, k("createTime"));
    r.updateTime = textForm(j, k("updateTime"));
    return r;
}

QJsonObject UserDO::toJson() const
{
    return QJsonObject{
        {k("userId"), value(userId)},     {k("username"), value(username)}, {k("nickname"), value(nickname)},
        {k("avatar"), value(avatar)},     {k("email"), value(email)},       {k("phone"), value(phone)},
        {k("realName"), value(realName)}, {k("gender"), value(gender)},     {k("birthday"), value(birthday)},
        {k("status"), value(status)},     {k("createTime"), value(createTime)}, {k("updateTime"), value(updateTime)},
    };
}

UserStatisticsRespDTO UserStatisticsRespDTO::fromJson(const QJsonObject &j)
{
    return {integer(j, k("favoriteCount")), integer(j, k("fansCount")), integer(j, k("likedCount"))};
}

QJsonObject UserStatisticsRespDTO::toJson() const
{
    return {{k("favoriteCount"), value(favoriteCount)}, {k("fansCount"), value(fansCount)}, {k("likedCount"), value(likedCount)}};
}

QJsonObject UpdateUserProfileRequest::toJson() const
{
    QJsonObject o;
    if (nickname)
        o.insert(k("nickname"), *nickname);
    if (avatar)
        o.insert(k("avatar"), *avatar);
    return o;
}

QJsonObject UpdatePhoneRequest::toJson() const
{
    return {{k("oldSmsCode"), value(oldSmsCode)}, {k("newPhone"), value(newPhone)}, {k("newSmsCode"), value(newSmsCode)}};
}

WechatCheckStatusResponse WechatCheckStatusResponse::fromJson(const QJsonObject &j)
{
    WechatCheckStatusResponse r;
    r.unionid = text(j, k("unionid")).value_or(QString());
    r.openid = text(j, k("openid")).value_or(QString());
    r.nickname = text(j, k("nickname")).value_or(QString());
    r.avatar = text(j, k("avatar")).value_or(QString());
    r.hasPhone = boolean(j, k("hasPhone")).value_or(false);
    r.userId = integer(j, k("userId"));
    return r;
}

AvatarInviteUserDetail AvatarInviteUserDetail::fromJson(const QJsonObject &j)
{
    AvatarInviteUserDetail r;
    r.userId = integer(j, k("userId"));
    r.userName = text(j, k("userName"));
    r.userPhone = text(j, k("userPhone"));
    r.createdAvatarCode = text(j, k("createdAvatarCode"));
    r.createdAvatarName = text(j, k("createdAvatarName"));
    r.createdTime = real(j, k("createdTime"));
    r.isPaid = boolean(j, k("isPaid"));
    return r;
}

AvatarInviteDetail AvatarInviteDetail::fromJson(const QJsonObject &j)
{
    AvatarInviteDetail r;
    r.avatarCode = text(j, k("avatarCode"));
    r.avatarName = text(j, k("avatarName"));
    r.avatarUrl = text(j, k("avatarUrl"));
    r.createTime = real(j, k("createTime"));
    r.status = integer(j, k("status"));
    r.inviteCode = text(j, k("inviteCode"));
    r.inviteCodeStatus = integer(j, k("inviteCodeStatus"));
    r.inviteCodeApplyStatus = integer(j, k("inviteCodeApplyStatus"));
    r.totalInvitedUsers = integer(j, firstKey(j, k("totalInvitedUsers"), k("invitedUserCount")));
    r.totalCreatedAvatars = integer(j, firstKey(j, k("totalCreatedAvatars"), k("paidAvatarCount")));
    r.conversionRate = real(j, k("conversionRate"));
    r.totalEarnings = real(j, firstKey(j, k("totalEarnings"), k("totalCommission")));
    r.firstLevelEarnings = real(j, firstKey(j, k("firstLevelEarnings"), k("firstLevelCommission")));
    r.secondLevelEarnings = real(j, firstKey(j, k("secondLevelEarnings"), k("secondLevelCommission")));
    r.inviteDetails = records<AvatarInviteUserDetail>(j, k("inviteDetails"));
    return r;
}

AvatarInviteInfoResponse AvatarInviteInfoResponse::fromJson(const QJsonObject &j)
{
    return {records<AvatarInviteDetail>(j, k("avatarInviteList")), records<AvatarInviteDetail>(j, k("avatarInviteCodes"))};
}

CommissionSummaryResponse CommissionSummaryResponse::fromJson(const QJsonObject &j)
{
    return {real(j, k("totalCommission")), real(j, k("availableAmount")), real(j, k("pendingAmount")),
            real(j, k("withdrawnAmount")), real(j, k("pendingCommission"))};
}

}  // namespace app
