#pragma once
// One group conversation of the signed-in user: its name, introduction, active members
// and pin, and leaving or dismissing it. Results that arrive after close are dropped.
#include "app/core/cubit/state_holder.h"
#include "app/core/lifetime_scope.h"
#include "app/core/managers/event_bus.h"
#include "app/data/repositories/group_chat_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace app {

struct GroupSettingState {
    bool isLoading = false;
    std::optional<QString> error{};
    QString groupId{};
    QString groupName{};
    QString groupDescription{};
    QStringList members{};    // picture URLs of the active members
    QStringList memberIds{};  // their user ids, same order
    QString currentUserRole = QStringLiteral("member");
    QString currentUserNickname{};
    bool isPinned = false;
    std::optional<QString> conversationId{};
    QString ownerId{};
    QString currentUserId{};

    struct Changes {
        std::optional<bool> isLoading{};
        std::optional<std::optional<QString>> error{};
        std::optional<QString> groupId{};
        std::optional<QString> groupName{};
        std::optional<QString> groupDescription{};
        std::optional<QStringList> members{};
        std::optional<QStringList> memberIds{};
        std::optional<QString> currentUserRole{};
        std::optional<QString> currentUserNickname{};
        std::optional<bool> isPinned{};
        std::optional<QString> conversationId{};
        std::optional<QString> ownerId{};
        std::optional<QString> currentUserId{};
    };
    GroupSettingState copyWith(Changes c) const;
    bool isOwner() const { return !ownerId.isEmpty() && currentUserId == ownerId; }
    bool operator==(const GroupSettingState &) const = default;
};

class GroupSettingCubit : public Cubit<GroupSettingState> {
    Q_OBJECT
public:
    GroupSettingCubit(std::shared_ptr<GroupChatRepository> groups,
                      std::shared_ptr<PersonalityUserAvatarRepository> conversations,
                      EventBus *bus = EventBus::instance(), QObject *parent = nullptr);
    ~GroupSettingCubit() override;

    // A none conversation id keeps the current one.
    QCoro::Task<> loadGroupInfo(QString groupId, std::optional<QString> conversationId = std::nullopt);
    QCoro::Task<> updateGroupName(QString name);
    QCoro::Task<> updateGroupDescription(QString description);
    // The switch moves only once the service took the change.
    QCoro::Task<> togglePinned(bool pinned);
    // Both do nothing while a load, leave or dismiss runs.
    QCoro::Task<> exitGroup();
    QCoro::Task<> dismissGroup();
    void clearError();

private:
    void publish(GroupSettingState::Changes changes);
    QCoro::Task<> updateGroup(std::optional<QString> name, std::optional<QString> description);
    QCoro::Task<> finishLeaving(Result<QString> result);

    std::shared_ptr<GroupChatRepository> m_groups;
    std::shared_ptr<PersonalityUserAvatarRepository> m_conversations;
    EventBus *m_bus;
    LifetimeScope m_lifetime;
};

// The stored user's id, the empty text when there is none.
QCoro::Task<QString> storedUserId();

}  // namespace app
