#pragma once
// The user's own avatars: the list, one avatar's profile and behaviour, saving an edited
// avatar, the popular list, the conversation list (pin, delete, unread counts), the two
// streamed soul-forge dialogues and the creation of an avatar from the questionnaire or
// from a paid order.
//
// Every operation but the streams is "handled" and carries the repository's cancel
// token, so dispose() ends it. The streams ("local-code": any failure before the body is
// Failure(-1, error text)) hand back the raw body undecoded; the holder connects to its
// signals, then start()s it, and drops it to end the request. A service error that comes
// as an ordinary body reaches the holder as bytes of the stream.
#include "app/core/network/http_transport.h"
#include "app/data/entity/soul_forge_entity.h"
#include "app/data/entity/user_avatar_entity.h"
#include "app/data/repositories/base_repository.h"

#include <QList>
#include <QString>

#include <memory>

namespace app {

// The raw body of a stream operation.
using ByteStream = std::shared_ptr<ResponseStream>;

class PersonalityUserAvatarRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    // The data must be an array of objects.
    virtual QCoro::Task<Result<QList<UserAvatarBriefResponse>>> listUserAvatars() = 0;
    virtual QCoro::Task<Result<UserAvatarDetailResponse>> getUserAvatar(QString avatarCode) = 0;
    virtual QCoro::Task<Result<BehaviorResponse>> getBehavior(QString avatarCode) = 0;
    // Sends the avatar code and the fields that are set; 120 s to send and to receive.
    virtual QCoro::Task<Result<UserAvatarUpdateV2Response>> updateUserAvatarV2(UserAvatarUpdateV2Request request) = 0;
    virtual QCoro::Task<Result<IPagePopularUserAvatarResponse>> getPopularUserAvatars(PopularUserAvatarPageRequest request) = 0;
    virtual QCoro::Task<Result<IPageUserAvatarConversationResponse>> pageUserAvatarConversations(
        UserAvatarConversationPageRequest request) = 0;
    // The three below are true whenever the service answers code 0.
    virtual QCoro::Task<Result<bool>> deleteUserAvatarConversation(qint64 id) = 0;
    virtual QCoro::Task<Result<bool>> pinUserAvatarConversation(UserAvatarConversationPinRequest request) = 0;
    virtual QCoro::Task<Result<bool>> clearUnreadCount(qint64 id) = 0;
    // The data must be a JSON integer.
    virtual QCoro::Task<Result<qint64>> getTotalUnreadCount() = 0;
    virtual QCoro::Task<Result<ByteStream>> chatStream(SoulForgeChatRequest request) = 0;
    virtual QCoro::Task<Result<ByteStream>> generateSoulForgeStepStream(qint64 step, SoulForgeStepRequest request) = 0;
    virtual QCoro::Task<Result<UserAvatarResponse>> createSoulForgeAvatar(SoulForgeFinalRequest request) = 0;
    virtual QCoro::Task<Result<UserAvatarResponse>> queryByOrderNo(QString orderNo) = 0;
};

class PersonalityUserAvatarRepositoryImpl : public PersonalityUserAvatarRepository {
public:
    using PersonalityUserAvatarRepository::PersonalityUserAvatarRepository;

    static constexpr std::chrono::seconds updateTimeout{120};

    QCoro::Task<Result<QList<UserAvatarBriefResponse>>> listUserAvatars() override;
    QCoro::Task<Result<UserAvatarDetailResponse>> getUserAvatar(QString avatarCode) override;
    QCoro::Task<Result<BehaviorResponse>> getBehavior(QString avatarCode) override;
    QCoro::Task<Result<UserAvatarUpdateV2Response>> updateUserAvatarV2(UserAvatarUpdateV2Request request) override;
    QCoro::Task<Result<IPagePopularUserAvatarResponse>> getPopularUserAvatars(PopularUserAvatarPageRequest request) override;
    QCoro::Task<Result<IPageUserAvatarConversationResponse>> pageUserAvatarConversations(
        UserAvatarConversationPageRequest request) override;
    QCoro::Task<Result<bool>> deleteUserAvatarConversation(qint64 id) override;
    QCoro::Task<Result<bool>> pinUserAvatarConversation(UserAvatarConversationPinRequest request) override;
    QCoro::Task<Result<bool>> clearUnreadCount(qint64 id) override;
    QCoro::Task<Result<qint64>> getTotalUnreadCount() override;
    QCoro::Task<Result<ByteStream>> chatStream(SoulForgeChatRequest request) override;
    QCoro::Task<Result<ByteStream>> generateSoulForgeStepStream(qint64 step, SoulForgeStepRequest request) override;
    QCoro::Task<Result<UserAvatarResponse>> createSoulForgeAvatar(SoulForgeFinalRequest request) override;
    QCoro::Task<Result<UserAvatarResponse>> queryByOrderNo(QString orderNo) override;
};

}  // namespace app
