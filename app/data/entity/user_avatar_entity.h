#pragma once
// Records of the user's own avatars: the four shapes the service sends an avatar in,
// greeting subtitles, behaviour settings, the save request, the conversation list and
// the popular list with their page and pin requests.
//
// Readers (fromJson) give no value for an absent or null key and throw
// json::JsonTypeError for a value of another kind; writers (toJson) write every key,
// null for an unset field, unless a record says otherwise.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace app {

struct SubtitleEntryDTO {
    std::optional<QString> text{}, beginTime{}, endTime{};

    static SubtitleEntryDTO fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const SubtitleEntryDTO &) const = default;
};

// An element of the user's avatar list.
struct UserAvatarBriefResponse {
    std::optional<QString> id{};
    std::optional<qint64> userId{};
    std::optional<QString> avatarCode{};
    std::optional<QString> name{};
    std::optional<QString> role{};
    std::optional<QString> avatarUrl{};
    std::optional<QString> briefIntroduction{};
    std::optional<QString> tags{};
    std::optional<qint64> popularity{};
    std::optional<qint64> initStatus{};
    std::optional<qint64> isPublic{};
    std::optional<QString> createdByInviteCode{};
    std::optional<qint64> fsPerfection{};
    std::optional<bool> isFavorited{};

    static UserAvatarBriefResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const UserAvatarBriefResponse &) const = default;
};

// The members the saved, created and detailed shapes share.
struct UserAvatarFields {
    std::optional<QString> id{};
    std::optional<qint64> userId{};
    std::optional<QString> avatarCode{};
    std::optional<QString> name{};
    std::optional<QString> role{};
    std::optional<QString> domain{};
    std::optional<QString> definition{};
    std::optional<QString> detail{};
    std::optional<QString> gender{};
    std::optional<QString> briefIntroduction{};
    std::optional<QString> tags{};
    std::optional<QString> avatarUrl{};
    std::optional<qint64> popularity{};
    std::optional<qint64> initStatus{};
    std::optional<qint64> isPublic{};
    std::optional<QString> initTime{};
    std::optional<QString> createTime{};  // text or number on the wire
    std::optional<QString> updateTime{};  // text or number on the wire

    void read(const QJsonObject &json);
    void write(QJsonObject &json) const;
    bool operator==(const UserAvatarFields &) const = default;
};

// The avatar as updateUserAvatarV2 returns it.
struct UserAvatarUpdateV2Response : UserAvatarFields {
    static UserAvatarUpdateV2Response fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const UserAvatarUpdateV2Response &) const = default;
};

// An avatar made by the soul forge or by a paid order.
struct UserAvatarResponse : UserAvatarFields {
    std::optional<QString> backgroundImageUrl{};  // text or number on the wire

    static UserAvatarResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const UserAvatarResponse &) const = default;
};

// One avatar's profile; also the records of the popular list.
struct UserAvatarDetailResponse : UserAvatarFields {
    std::optional<QString> backgroundImageUrl{};  // text or number on the wire
    std::optional<bool> isFavorited{};
    std::optional<QString> greetingAudioUrl{};
    std::optional<QList<SubtitleEntryDTO>> greetingAudioSubtitle{};

    static UserAvatarDetailResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    UserAvatarDetailResponse copyWith(std::optional<bool> isFavorited) const;
    bool operator==(const UserAvatarDetailResponse &) const = default;
};

struct SocialLink {
    std::optional<QString> type{}, url{};

    static SocialLink fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const SocialLink &) const = default;
};

struct BehaviorResponse {
    std::optional<QString> id{};
    std::optional<QString> avatarCode{};
    std::optional<QString> purposeAndInstructions{};
    std::optional<QString> speakingStyle{};
    std::optional<QString> suggestQuestions{};
    std::optional<QJsonObject> responseSettings{};
    std::optional<QString> greeting{};
    std::optional<QString> noReplyMsg{};
    std::optional<QString> rejectMsg{};
    std::optional<QString> disclaimer{};
    std::optional<QList<SocialLink>> socialLinks{};
    std::optional<QString> createTime{};
    std::optional<QString> updateTime{};

    static BehaviorResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const BehaviorResponse &) const = default;
};

// The save request of the avatar editors. An editor sets only what changed; the body
// of the save (updateV2Body) carries the avatar code and the fields that are set.
struct UserAvatarUpdateV2Request {
    std::optional<QString> avatarCode{};
    std::optional<QString> name{};
    std::optional<QString> role{};
    std::optional<QString> domain{};
    std::optional<QString> definition{};
    std::optional<QString> detail{};
    std::optional<QString> gender{};
    std::optional<QString> briefIntroduction{};
    std::optional<QString> tags{};
    std::optional<QString> avatarUrl{};
    std::optional<QString> purposeAndInstructions{};
    std::optional<QString> speakingStyle{};
    std::optional<QString> suggestQuestions{};  // never sent by the save
    std::optional<QJsonObject> responseSettings{};
    std::optional<QString> greeting{};
    std::optional<QString> noReplyMsg{};        // never sent by the save
    std::optional<QString> rejectMsg{};         // never sent by the save
    std::optional<QString> disclaimer{};        // never sent by the save
    std::optional<QList<SocialLink>> socialLinks{};  // never sent by the save
    std::optional<QStringList> documentIds{};
    std::optional<QString> dataSourceType{};    // never sent by the save
    std::optional<QStringList> dataSourceIds{}; // never sent by the save
    std::optional<QString> voiceId{};
    std::optional<QStringList> mcpCodeList{};
    std::optional<qint64> isPublic{};
    std::optional<QString> reason{};            // never sent by the save

    // The values copyWith may replace; an unset one keeps the current value.
    struct Changes {
        std::optional<QString> avatarUrl{}, briefIntroduction{};
        std::optional<QStringList> documentIds{};
        std::optional<QString> domain{}, gender{}, greeting{};
        std::optional<qint64> isPublic{};
        std::optional<QString> name{}, purposeAndInstructions{};
        std::optional<QJsonObject> responseSettings{};
        std::optional<QString> role{}, speakingStyle{}, voiceId{};
    };
    // The fields no editor sets come out null.
    UserAvatarUpdateV2Request copyWith(const Changes &changes) const;

    // "avatarCode" always, then every sent field that is not null (an empty text,
    // list or object is sent).
    QJsonObject updateV2Body() const;
    // All 26 keys, nulls included; "socialLinks" always null.
    QJsonObject toJson() const;
    bool operator==(const UserAvatarUpdateV2Request &) const = default;
};

struct GroupMemberInfo {
    std::optional<QString> userId{};  // text here, unlike the conversation's
    std::optional<QString> nickName{};
    std::optional<QString> avatarUrl{};
    std::optional<QString> role{};
    std::optional<bool> active{};

    static GroupMemberInfo fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const GroupMemberInfo &) const = default;
};

struct UserAvatarConversationResponse {
    std::optional<qint64> id{};
    std::optional<qint64> userId{};
    std::optional<qint64> conversationType{};  // 1 one avatar, 2 a group
    std::optional<QString> avatarCode{};
    std::optional<QString> groupId{};
    std::optional<QString> avatarName{};
    std::optional<QString> avatarUrl{};
    std::optional<QString> lastSessionId{};
    std::optional<QString> lastSessionTitle{};
    std::optional<QString> lastMessage{};
    std::optional<qint64> unreadCount{};
    std::optional<QString> lastConversationTime{};
    std::optional<QString> createTime{};
    std::optional<QString> updateTime{};
    std::optional<bool> isPinned{};
    std::optional<QString> pinnedTime{};
    std::optional<bool> isFavorited{};
    std::optional<QList<GroupMemberInfo>> groupMembers{};

    static UserAvatarConversationResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const UserAvatarConversationResponse &) const = default;
};

// A page that keeps "size", unlike IPage.
template <typename T>
struct SizedPage {
    std::optional<qint64> pages{};
    std::optional<qint64> total{};
    std::optional<qint64> current{};
    std::optional<QList<T>> records{};
    std::optional<qint64> size{};

    static SizedPage fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const SizedPage &) const = default;
};

using IPageUserAvatarConversationResponse = SizedPage<UserAvatarConversationResponse>;
using IPagePopularUserAvatarResponse = SizedPage<UserAvatarDetailResponse>;

struct UserAvatarConversationPageRequest {
    std::optional<QString> avatarName{};
    std::optional<qint64> conversationType{};
    qint64 currentPage = 1;
    qint64 pageSize = 20;

    QJsonObject toJson() const;  // all four keys, nulls included
};

struct UserAvatarConversationPinRequest {
    std::optional<QString> avatarCode{};
    std::optional<QString> groupId{};
    bool isPinned = false;

    QJsonObject toJson() const;  // avatarCode and groupId only when set
};

struct PopularUserAvatarPageRequest {
    std::optional<QString> name{};
    qint64 currentPage = 1;
    qint64 pageSize = 20;

    QJsonObject toJson() const;  // a null name included
};

}  // namespace app
