/*
 * Value types for the account area: login tokens, user profile and counts, WeChat check results,
 * invitation figures and commission sums. Replies are built by a static fromJson; UserDO and
 * UserStatisticsRespDTO can also be written back, and the two update requests are only written.
 * Invitation data nests three deep, from the info response through the avatar details to the
 * invited users.
 */
#pragma once
// Records of the account area. Readers throw json::JsonTypeError on a
// member of the wrong kind; absent or null members stay empty.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace app {

struct LoginResponse {
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    std::optional<QString> creator;
    std::optional<QString> updater;
    std::optional<bool> deleted;
    std::optional<qint64> tenantId;
    std::optional<qint64> id;
    std::optional<QString> token;  // "token", else "accessToken"
    // Holds just the "accessToken" member, so it can be unset while token is set.
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    std::optional<qint64> userId;
    std::optional<qint64> userType;
    std::optional<QJsonObject> userInfo;
    std::optional<QString> clientId;
    std::optional<QStringList> scopes;
    // Being text, it has to be converted before it is compared: "999" sorts after "1000".
    std::optional<QString> expiresTime;  // absolute expiry in epoch milliseconds, as text

    static LoginResponse fromJson(const QJsonObject &json);
    bool operator==(const LoginResponse &) const = default;
};

struct UserDO {
    std::optional<qint64> userId;
    std::optional<QString> username;
    std::optional<QString> nickname;
    std::optional<QString> avatar;
    std::optional<QString> email;
    std::optional<QString> phone;
    std::optional<QString> realName;
    std::optional<qint64> gender;
    std::optional<QString> birthday;
    std::optional<QString> status;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;

    static UserDO fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // Compares all fields, updateTime included, so two reads of an otherwise unchanged profile may
    // differ.
    bool operator==(const UserDO &) const = default;
};

struct UserStatisticsRespDTO {
    // fromJson fills these three by position, so keep their order in step with it when adding or
    // moving a field.
    std::optional<qint64> favoriteCount;
    std::optional<qint64> fansCount;
    std::optional<qint64> likedCount;

    static UserStatisticsRespDTO fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const UserStatisticsRespDTO &) const = default;
};

struct UpdateUserProfileRequest {
    std::optional<QString> nickname;
    std::optional<QString> avatar;

    QJsonObject toJson() const;  // null keys left out
};

// Unlike UpdateUserProfileRequest, unset fields are not dropped from the body but sent as null.
struct UpdatePhoneRequest {
    std::optional<QString> oldSmsCode;
    std::optional<QString> newPhone;
    std::optional<QString> newSmsCode;

    QJsonObject toJson() const;
};

// Texts and the flag are plain values: an absent member reads as empty or false and cannot be told
// from one sent that way. Only userId keeps the difference.
struct WechatCheckStatusResponse {
    QString unionid;
    QString openid;
    QString nickname;
    QString avatar;
    bool hasPhone = false;
    std::optional<qint64> userId;

    static WechatCheckStatusResponse fromJson(const QJsonObject &json);
};

struct AvatarInviteUserDetail {
    std::optional<qint64> userId;
    std::optional<QString> userName;
    std::optional<QString> userPhone;
    std::optional<QString> createdAvatarCode;
    std::optional<QString> createdAvatarName;
    // A real number, not text as the times in LoginResponse and UserDO are, so the two cannot be
    // compared directly.
    std::optional<double> createdTime;
    std::optional<bool> isPaid;

    static AvatarInviteUserDetail fromJson(const QJsonObject &json);
};

struct AvatarInviteDetail {
    std::optional<QString> avatarCode;
    std::optional<QString> avatarName;
    std::optional<QString> avatarUrl;
    std::optional<double> createTime;
    std::optional<qint64> status;
    std::optional<QString> inviteCode;
    std::optional<qint64> inviteCodeStatus;
    std::optional<qint64> inviteCodeApplyStatus;
    std::optional<qint64> totalInvitedUsers;
    std::optional<qint64> totalCreatedAvatars;
    std::optional<double> conversionRate;
    // Also filled from the commission spelling of the key, as are the two level fields below; the
    // alternatives are listed in the reader.
    std::optional<double> totalEarnings;
    std::optional<double> firstLevelEarnings;
    std::optional<double> secondLevelEarnings;
    std::optional<QList<AvatarInviteUserDetail>> inviteDetails;

    static AvatarInviteDetail fromJson(const QJsonObject &json);
};

struct AvatarInviteInfoResponse {
    // Either list may be unset while the other is filled, so test each one.
    std::optional<QList<AvatarInviteDetail>> avatarInviteList;
    std::optional<QList<AvatarInviteDetail>> avatarInviteCodes;

    static AvatarInviteInfoResponse fromJson(const QJsonObject &json);
};

struct CommissionSummaryResponse {
    // The five sums are set by position in fromJson and share one type; reordering them here alone
    // would silently mix up the amounts.
    std::optional<double> totalCommission;
    std::optional<double> availableAmount;
    std::optional<double> pendingAmount;
    std::optional<double> withdrawnAmount;
    std::optional<double> pendingCommission;

    static CommissionSummaryResponse fromJson(const QJsonObject &json);
};

}  // namespace app
