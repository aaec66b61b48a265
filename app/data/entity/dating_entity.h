#pragma once
// Records of the matching feature: an avatar's dating profile and preference, the
// save request the profile form builds from them, the plaza, the quick match and
// the group chat that confirms a match. Readers are lenient about absent members
// and strict about kinds; list members are read whole (an element of another kind
// fails the read).
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace app {

struct DatingProfileCreateCmd {
    std::optional<QString> avatarCode{};
    std::optional<QString> avatarUrl{};
    std::optional<QString> nickname{};
    std::optional<qint64> gender{};
    std::optional<QString> birthday{};  // "YYYY-MM-DD"
    std::optional<qint64> height{};
    std::optional<QString> degree{};
    std::optional<QString> occupation{};
    std::optional<QString> cityCode{};
    std::optional<QString> selfIntroduction{};
    std::optional<QStringList> hobbies{};

    QJsonObject toJson() const;  // null fields left out
    // The fields set in `changes` replace this command's.
    DatingProfileCreateCmd copyWith(const DatingProfileCreateCmd &changes) const;
    // Lists compare in order: the same hobbies reordered count as a change.
    bool isEquals(const DatingProfileCreateCmd &other) const { return *this == other; }
    bool operator==(const DatingProfileCreateCmd &) const = default;
};

struct DatingPreferenceCmd {
    std::optional<QString> avatarCode{};
    std::optional<QString> targetGender{};
    std::optional<qint64> targetAgeMin{};
    std::optional<qint64> targetAgeMax{};
    std::optional<qint64> targetHeightMin{};
    std::optional<QString> targetIntroduction{};
    std::optional<QStringList> targetRegion{};
    std::optional<QStringList> targetDegree{};
    std::optional<QStringList> targetOccupation{};

    QJsonObject toJson() const;  // null fields left out
    DatingPreferenceCmd copyWith(const DatingPreferenceCmd &changes) const;
    bool isEquals(const DatingPreferenceCmd &other) const { return *this == other; }
    bool operator==(const DatingPreferenceCmd &) const = default;
};

struct ProfilePreferenceUpsertReq {
    QString avatarCode;
    DatingProfileCreateCmd profile;
    DatingPreferenceCmd preference;

    QJsonObject toJson() const;  // all three keys; an empty command is {}
    ProfilePreferenceUpsertReq copyWith(std::optional<QString> avatarCode,
                                        std::optional<DatingProfileCreateCmd> profile = std::nullopt,
                                        std::optional<DatingPreferenceCmd> preference = std::nullopt) const;
    bool isEquals(const ProfilePreferenceUpsertReq &other) const { return *this == other; }
    bool operator==(const ProfilePreferenceUpsertReq &) const = default;
};

struct DialogueExtract {
    std::optional<QStringList> lifestyle;
    std::optional<QStringList> valueTags;
    std::optional<QString> relationshipGoal;
    std::optional<QStringList> personalityTraits;

    static DialogueExtract fromJson(const QJsonObject &json);
    bool operator==(const DialogueExtract &) const = default;
};

struct DatingProfileVO {
    std::optional<qint64> userId;
    std::optional<QString> avatarUrl;
    std::optional<QString> avatarCode;
    std::optional<QString> nickname;
    std::optional<qint64> gender;
    std::optional<QList<qint64>> birthday;  // year, month, day
    std::optional<qint64> age;
    std::optional<qint64> height;
    std::optional<QString> degree;
    std::optional<QString> occupation;
    std::optional<QString> cityCode;
    std::optional<QString> selfIntroduction;
    std::optional<QString> selfIntroductionPolished;
    std::optional<QStringList> hobbies;
    std::optional<DialogueExtract> dialogueExtract;

    static DatingProfileVO fromJson(const QJsonObject &json);
    // What the form edits; the birthday as "YYYY-MM-DD", none unless it has three parts.
    DatingProfileCreateCmd toCmd() const;
    bool operator==(const DatingProfileVO &) const = default;
};

struct DatingPreferenceVO {
    std::optional<QString> avatarCode;
    std::optional<QString> targetGender;
    std::optional<qint64> targetAgeMin;
    std::optional<qint64> targetAgeMax;
    std::optional<qint64> targetHeightMin;
    std::optional<QString> targetIntroduction;
    std::optional<QStringList> targetRegion;
    std::optional<QStringList> targetDegree;
    std::optional<QStringList> targetOccupation;
    std::optional<QStringList> dealBreakers;
    std::optional<QStringList> targetBonus;

    static DatingPreferenceVO fromJson(const QJsonObject &json);
    DatingPreferenceCmd toCmd() const;  // dealBreakers and targetBonus are not sent back
    bool operator==(const DatingPreferenceVO &) const = default;
};

struct ProfilePreferenceMergedVO {
    std::optional<QString> avatarCode;
    std::optional<DatingProfileVO> profile;
    std::optional<DatingPreferenceVO> preference;

    static ProfilePreferenceMergedVO fromJson(const QJsonObject &json);
    // The save request for `avatarCode` (not the record's own); a missing half
    // becomes an empty command.
    ProfilePreferenceUpsertReq toRequest(const QString &avatarCode) const;
    bool operator==(const ProfilePreferenceMergedVO &) const = default;
};

struct AvatarStatusVO {
    std::optional<qint64> userId;
    std::optional<QString> avatarCode;
    std::optional<bool> profileCompleted;
    std::optional<bool> preferenceCompleted;
    std::optional<qint64> matchedCount;

    static AvatarStatusVO fromJson(const QJsonObject &json);
    bool operator==(const AvatarStatusVO &) const = default;
};

struct PlazaProfileVO {
    std::optional<qint64> userId;
    std::optional<QString> avatarCode;
    std::optional<QString> avatarName;
    std::optional<QString> avatarUrl;
    std::optional<QString> soulType;
    std::optional<QString> soulTypeLabel;
    std::optional<QStringList> experienceHighlights;
    std::optional<QStringList> strengthsTags;
    std::optional<QString> datingGoal;
    std::optional<QString> onlineStatus;
    std::optional<QString> matchingStatus;
    std::optional<bool> plazaVisible;

    static PlazaProfileVO fromJson(const QJsonObject &json);
    bool operator==(const PlazaProfileVO &) const = default;
};

struct PlazaListResp {
    std::optional<QList<PlazaProfileVO>> content;
    std::optional<qint64> total;

    static PlazaListResp fromJson(const QJsonObject &json);
    bool operator==(const PlazaListResp &) const = default;
};

struct QuickForwardMatchReq {
    std::optional<QString> avatarCode;
    QJsonObject toJson() const;  // the key is written also when null
};

struct PlazaQuickMatchDetail {
    std::optional<qint64> userId;  // the matched avatar's owner
    std::optional<QString> avatarCode;
    std::optional<QString> avatarUrl;
    std::optional<QString> displayName;
    std::optional<qint64> matchScore;
    std::optional<QString> gender;
    std::optional<QString> ageRange;
    std::optional<QString> cityCode;
    std::optional<QString> datingIntent;
    std::optional<QString> relationshipGoal;
    std::optional<QString> pace;
    std::optional<QString> communicationStyle;
    std::optional<QStringList> tags;
    std::optional<QStringList> mustHaves;
    std::optional<QStringList> dealBreakers;

    static PlazaQuickMatchDetail fromJson(const QJsonObject &json);
    bool operator==(const PlazaQuickMatchDetail &) const = default;
};

struct ConfirmGroupChatReq {
    QString sourceAvatarCode;
    std::optional<qint64> targetUserId;
    std::optional<QString> targetAvatarCode;
    QString groupName;
    std::optional<QString> matchmakerAvatarUrl;

    QJsonObject toJson() const;  // the five keys, nulls included
};

struct PlazaCreateGroupResp {
    std::optional<QString> groupId;
    std::optional<QString> groupName;
    std::optional<QString> userToken;
    std::optional<qint64> conversationId;

    static PlazaCreateGroupResp fromJson(const QJsonObject &json);
    bool operator==(const PlazaCreateGroupResp &) const = default;
};

}  // namespace app
