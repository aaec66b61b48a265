/*
 * Reads account replies into typed records and writes the account request bodies. The readers are
 * static, look up one member per field and share no state. Fields that may arrive under either of
 * two keys go through firstKey, and those that may arrive as text or as another kind go through
 * textForm. The invitation readers nest: the info response reads details, and each detail reads
 * its invited users. Writers differ on unset fields: the profile update leaves the key out, the
 * others write null.
 */
#include "app/data/entity/auth_user_entity.h"

#include "app/data/entity/record_fields.h"
#include "app/data/entity/record_json.h"

namespace app {

using namespace json;
using record::firstKey;
using record::required;
using record::textForm;
using record::orNull;

LoginResponse LoginResponse::fromJson(const QJsonObject &j)
{
    LoginResponse r;
    // textForm takes a number as well as a text, where optString would reject the number as a
    // wrong kind.
    r.createTime = textForm(j, u"createTime");
    r.updateTime = textForm(j, u"updateTime");
    r.creator = optString(j, u"creator");
    r.updater = optString(j, u"updater");
    r.deleted = optBool(j, u"deleted");
    r.tenantId = optInt(j, u"tenantId");
    r.id = optInt(j, u"id");
    // Picks the key first and reads it second. A reply with just "accessToken": "abc" fills both
    // token and accessToken with "abc"; with a "token" member as well, token takes that one.
    r.token = optString(j, firstKey(j, u"token", u"accessToken"));
    r.accessToken = optString(j, u"accessToken");
    r.refreshToken = optString(j, u"refreshToken");
    r.userId = optInt(j, u"userId");
    r.userType = optInt(j, u"userType");
    r.userInfo = optObject(j, u"userInfo");
    r.clientId = optString(j, u"clientId");
    // asString reads each element, so the kind check applies to the single scopes too, not just to
    // the array.
    r.scopes = optList<QString>(j, u"scopes", asString);
    // Stays text whatever kind was sent; convert it to a number before comparing it with a clock.
    r.expiresTime = textForm(j, u"expiresTime");
    return r;
}

UserDO UserDO::fromJson(const QJsonObject &j)
{
    UserDO r;
    r.userId = optInt(j, u"userId");
    r.username = optString(j, u"username");
    r.nickname = optString(j, u"nickname");
    r.avatar = optString(j, u"avatar");
    r.email = optString(j, u"email");
    r.phone = optString(j, u"phone");
    r.realName = optString(j, u"realName");
    r.gender = optInt(j, u"gender");
    // Read strictly as text, unlike the two times below, so a birthday sent as a number is an
    // error.
    r.birthday = optString(j, u"birthday");
    r.status = optString(j, u"status");
    r.createTime = textForm(j, u"createTime");
    r.updateTime = textForm(j, u"updateTime");
    return r;
}

QJsonObject UserDO::toJson() const
{
    // All twelve keys are written even when unset. The times go out as text, so a createTime that
    // came in as the number 1700000000000 does not return as a number.
    return QJsonObject{
        {QStringLiteral("userId"), orNull(userId)},     {QStringLiteral("username"), orNull(username)}, {QStringLiteral("nickname"), orNull(nickname)},
        {QStringLiteral("avatar"), orNull(avatar)},     {QStringLiteral("email"), orNull(email)},       {QStringLiteral("phone"), orNull(phone)},
        {QStringLiteral("realName"), orNull(realName)}, {QStringLiteral("gender"), orNull(gender)},     {QStringLiteral("birthday"), orNull(birthday)},
        {QStringLiteral("status"), orNull(status)},     {QStringLiteral("createTime"), orNull(createTime)}, {QStringLiteral("updateTime"), orNull(updateTime)},
    };
}

UserStatisticsRespDTO UserStatisticsRespDTO::fromJson(const QJsonObject &j)
{
    // Fills the struct by position. The three counts share one type, so a swapped order would
    // still compile and put the figures in the wrong fields.
    return {optInt(j, u"favoriteCount"), optInt(j, u"fansCount"), optInt(j, u"likedCount")};
}

QJsonObject UserStatisticsRespDTO::toJson() const
{
    return {{QStringLiteral("favoriteCount"), orNull(favoriteCount)}, {QStringLiteral("fansCount"), orNull(fansCount)}, {QStringLiteral("likedCount"), orNull(likedCount)}};
}

QJsonObject UpdateUserProfileRequest::toJson() const
{
    // An unset field leaves no key, but one set to an empty text is sent as empty. With neither
    // set the body is {}.
    QJsonObject o;
    if (nickname)
        o.insert(QStringLiteral("nickname"), *nickname);
    if (avatar)
        o.insert(QStringLiteral("avatar"), *avatar);
    return o;
}

QJsonObject UpdatePhoneRequest::toJson() const
{
    // Here an unset code or phone is sent as an explicit null, so the three keys are present in
    // every body.
    return {{QStringLiteral("oldSmsCode"), orNull(oldSmsCode)}, {QStringLiteral("newPhone"), orNull(newPhone)}, {QStringLiteral("newSmsCode"), orNull(newSmsCode)}};
}

WechatCheckStatusResponse WechatCheckStatusResponse::fromJson(const QJsonObject &j)
{
    WechatCheckStatusResponse r;
    // value_or covers just the absent or null case and turns it into an empty text; a member of
    // the wrong kind still throws.
    r.unionid = optString(j, u"unionid").value_or(QString());
    r.openid = optString(j, u"openid").value_or(QString());
    r.nickname = optString(j, u"nickname").value_or(QString());
    r.avatar = optString(j, u"avatar").value_or(QString());
    r.hasPhone = optBool(j, u"hasPhone").value_or(false);
    // Kept optional, unlike the fields above, so that "no user" is not mistaken for user 0.
    r.userId = optInt(j, u"userId");
    return r;
}

AvatarInviteUserDetail AvatarInviteUserDetail::fromJson(const QJsonObject &j)
{
    AvatarInviteUserDetail r;
    r.userId = optInt(j, u"userId");
    r.userName = optString(j, u"userName");
    r.userPhone = optString(j, u"userPhone");
    r.createdAvatarCode = optString(j, u"createdAvatarCode");
    r.createdAvatarName = optString(j, u"createdAvatarName");
    // Must be a JSON number: a date sent as text is a wrong kind here, while the textForm times of
    // LoginResponse would take it.
    r.createdTime = optDouble(j, u"createdTime");
    r.isPaid = optBool(j, u"isPaid");
    return r;
}

AvatarInviteDetail AvatarInviteDetail::fromJson(const QJsonObject &j)
{
    AvatarInviteDetail r;
    r.avatarCode = optString(j, u"avatarCode");
    r.avatarName = optString(j, u"avatarName");
    r.avatarUrl = optString(j, u"avatarUrl");
    r.createTime = optDouble(j, u"createTime");
    r.status = optInt(j, u"status");
    r.inviteCode = optString(j, u"inviteCode");
    r.inviteCodeStatus = optInt(j, u"inviteCodeStatus");
    r.inviteCodeApplyStatus = optInt(j, u"inviteCodeApplyStatus");
    // This and four more fields accept a second key. For example, "invitedUserCount": 5 on its own
    // gives totalInvitedUsers 5. The record does not keep which key was used.
    r.totalInvitedUsers = optInt(j, firstKey(j, u"totalInvitedUsers", u"invitedUserCount"));
    r.totalCreatedAvatars = optInt(j, firstKey(j, u"totalCreatedAvatars", u"paidAvatarCount"));
    r.conversionRate = optDouble(j, u"conversionRate");
    r.totalEarnings = optDouble(j, firstKey(j, u"totalEarnings", u"totalCommission"));
    r.firstLevelEarnings = optDouble(j, firstKey(j, u"firstLevelEarnings", u"firstLevelCommission"));
    r.secondLevelEarnings = optDouble(j, firstKey(j, u"secondLevelEarnings", u"secondLevelCommission"));
    // objectReader adapts the record reader to list elements, so a wrong kind inside one invited
    // user fails the whole detail.
    r.inviteDetails = optList<AvatarInviteUserDetail>(j, u"inviteDetails", objectReader(&AvatarInviteUserDetail::fromJson));
    return r;
}

AvatarInviteInfoResponse AvatarInviteInfoResponse::fromJson(const QJsonObject &j)
{
    // Both lists have the same element type and are set by position: avatarInviteList first,
    // avatarInviteCodes second.
    return {optList<AvatarInviteDetail>(j, u"avatarInviteList", objectReader(&AvatarInviteDetail::fromJson)), optList<AvatarInviteDetail>(j, u"avatarInviteCodes", objectReader(&AvatarInviteDetail::fromJson))};
}

CommissionSummaryResponse CommissionSummaryResponse::fromJson(const QJsonObject &j)
{
    return {optDouble(j, u"totalCommission"), optDouble(j, u"availableAmount"), optDouble(j, u"pendingAmount"),
            optDouble(j, u"withdrawnAmount"), optDouble(j, u"pendingCommission")};
}

}  // namespace app
