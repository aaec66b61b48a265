#pragma once
// The notifications carried by the app-wide EventBus. Each is an immutable
// value; listeners receive every kind and pick theirs with `as<T>()`.
#include <QString>

#include <memory>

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

struct RefreshMyAvatarsEvent final : AppEvent {};

struct UnreadCountClearedEvent final : AppEvent {};

struct ConversationDeletedEvent final : AppEvent {};

}  // namespace app
