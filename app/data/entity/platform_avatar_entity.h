#pragma once
// Public avatars as the platform publishes them, the user's favourites, an avatar's
// charge settings and decoration. Readers give no value for an absent or null key and
// throw json::JsonTypeError for another kind; writers write every key, nulls included.
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace app {

struct AvatarDO {
    std::optional<qint64> userId{};
    std::optional<qint64> tenantId{};
    std::optional<QString> createTime{};  // text or number on the wire
    std::optional<QString> updateTime{};  // text or number on the wire
    std::optional<QString> creator{};
    std::optional<QString> updater{};
    std::optional<bool> deleted{};
    std::optional<QString> id{};
    std::optional<QString> avatarCode{};
    std::optional<QString> name{};
    std::optional<QString> supplementInfo{};
    std::optional<QString> role{};
    std::optional<QString> fsType{};  // text or number on the wire
    std::optional<QString> domain{};
    std::optional<QString> website{};
    std::optional<QString> definition{};
    std::optional<QString> isExtUrl{};
    std::optional<QString> extUrl{};
    std::optional<QString> detail{};
    std::optional<QString> gender{};  // text or number on the wire
    std::optional<QString> briefIntroduction{};
    std::optional<QString> tags{};
    std::optional<QString> avatarUrl{};
    std::optional<QString> createAt{};  // text or number on the wire
    std::optional<bool> isFavorited{};
    std::optional<qint64> popularity{};
    std::optional<qint64> sortOrder{};
    std::optional<qint64> finish{};
    std::optional<qint64> isPublic{};
    std::optional<qint64> isDeleted{};
    std::optional<qint64> initStatus{};
    std::optional<QString> initTime{};  // text or number on the wire
    std::optional<QString> userPreference{};
    std::optional<qint64> isChargeable{};  // 1 charges points per question, 0 free
    std::optional<qint64> pointsPerQuestion{};
    std::optional<QString> inviteCode{};
    std::optional<qint64> inviteCodeStatus{};
    std::optional<QString> createdByInviteCode{};
    std::optional<QString> backgroundImageUrl{};
    std::optional<QString> remark{};
    std::optional<QString> greeting{};
    std::optional<QStringList> suggestedQuestions{};
    std::optional<qint64> favoriteCount{};
    std::optional<qint64> usageCount{};
    std::optional<qint64> likeCount{};
    std::optional<QString> posterImage{};
    std::optional<QString> certificateNumber{};
    std::optional<QStringList> timeMarkImages{};
    std::optional<QString> chatBackgroundColor{};
    std::optional<QString> chatBackgroundImage{};
    std::optional<QString> expiryTime{};  // read from "expiryTime", else "expireTime"

    static AvatarDO fromJson(const QJsonObject &json);
    QJsonObject toJson() const;  // the expiry always as "expiryTime"
    AvatarDO copyWith(std::optional<bool> isFavorited) const;
    bool operator==(const AvatarDO &) const = default;
};

struct UserAvatarFavoriteVO {
    std::optional<QString> avatarCode{};
    std::optional<QString> name{};
    std::optional<QString> avatarUrl{};
    std::optional<QString> briefIntroduction{};
    std::optional<QString> fsType{};      // text only here
    std::optional<QString> createTime{};  // text or number on the wire

    static UserAvatarFavoriteVO fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const UserAvatarFavoriteVO &) const = default;
};

// The body of adding and of removing a favourite.
struct UserAvatarFavoriteAddRequest {
    std::optional<QString> avatarCode{};
    QJsonObject toJson() const;
};

struct AvatarChargeInfo {
    std::optional<QString> avatarCode{};
    std::optional<qint64> isChargeable{};  // 0 free, 1 paid
    std::optional<qint64> pointsPerQuestion{};
    std::optional<QString> chargeDescription{};

    static AvatarChargeInfo fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const AvatarChargeInfo &) const = default;
};

struct UpdateChargeParams {
    std::optional<QString> avatarCode{};
    qint64 isChargeable = 0;
    std::optional<qint64> pointsPerQuestion{};
    QJsonObject toJson() const;
};

// Note the key "suggestQuestions", where AvatarDO says "suggestedQuestions".
struct UpdateAvatarDiyRequest {
    std::optional<QString> avatarCode{};
    std::optional<QString> detail{};
    std::optional<QStringList> timeMarkImages{};
    std::optional<QString> posterImage{};
    std::optional<QStringList> suggestQuestions{};
    std::optional<QString> chatBackgroundImage{};
    std::optional<QString> chatBackgroundColor{};
    QJsonObject toJson() const;
};

}  // namespace app
