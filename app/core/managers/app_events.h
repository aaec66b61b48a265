#pragma once
// The notifications carried by the app-wide EventBus. Each is an immutable
// value; listeners receive every kind and pick theirs with `as<T>()`.
#include <QString>

#include <memory>
#include <optional>

namespace app {

struct UserAvatarConversationResponse;  // defined with the user-avatar records

struct AppEvent {
    virtual ~AppEvent() = default;

    template <typename T>
    const T *as() const { return dynamic_cast<const T *>(this); }
};

using AppEventPtr = std::shared_ptr<const AppEvent>;

struct AuthStateChangedEvent final : AppEvent {
    explicit AuthStateChangedEvent(bool isLoggedIn) : isLoggedIn(isLoggedIn) {}
    const bool isLoggedIn;
};

struct CurrentAvatarChangedEvent final : AppEvent {
    explicit CurrentAvatarChangedEvent(QString avatarCode) : avatarCode(std::move(avatarCode)) {}
    const QString avatarCode;  // empty when the avatar has no code
};

struct SwitchToConversationEvent final : AppEvent {
    explicit SwitchToConversationEvent(std::shared_ptr<const UserAvatarConversationResponse> conversation)
        : conversation(std::move(conversation)) {}
    const std::shared_ptr<const UserAvatarConversationResponse> conversation;
};

struct ChatClosedEvent final : AppEvent {
    ChatClosedEvent(QString conversationId, int chatType, bool clearUnread)
        : conversationId(std::move(conversationId)), chatType(chatType), clearUnread(clearUnread) {}
    const QString conversationId;
    const int chatType;  // 1: one avatar, 2: a group
    const bool clearUnread;
};

struct ChatScreenPoppedEvent final : AppEvent {
    explicit ChatScreenPoppedEvent(QString avatarCode) : avatarCode(std::move(avatarCode)) {}
    const QString avatarCode;
};

struct EditAvatarUpdatedEvent final : AppEvent {
    explicit EditAvatarUpdatedEvent(QString avatarCode) : avatarCode(std::move(avatarCode)) {}
    const QString avatarCode;
};

// A saved edit of an avatar's public record: the values it saved (none: not part of it),
// so every view of that avatar shows them at once.
struct AvatarInfoSavedEvent final : AppEvent {
    struct Values {
        std::optional<QString> name{};
        std::optional<QString> briefIntroduction{};
        std::optional<QString> tags{};
        std::optional<QString> avatarUrl{};
    };
    AvatarInfoSavedEvent(QString avatarCode, Values values) : avatarCode(std::move(avatarCode)), values(std::move(values)) {}
    const QString avatarCode;
    const Values values;
};

// A saved edit of the signed-in user's own profile: the values it saved.
struct UserProfileSavedEvent final : AppEvent {
    UserProfileSavedEvent(std::optional<QString> nickname, std::optional<QString> avatar)
        : nickname(std::move(nickname)), avatar(std::move(avatar)) {}
    const std::optional<QString> nickname;
    const std::optional<QString> avatar;
};

struct RefreshMyAvatarsEvent final : AppEvent {};

struct UnreadCountClearedEvent final : AppEvent {};

struct ConversationDeletedEvent final : AppEvent {};

}  // namespace app
