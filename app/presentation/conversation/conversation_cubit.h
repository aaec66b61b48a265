#pragma once
// The signed-in user's conversation list: loaded page by page, pinned rows first and
// the rest newest first, filtered locally, with the desktop selection, pinning and
// deleting on the service. It follows the event bus so that the list stays current
// when chats close, conversations go elsewhere or another screen asks for a chat; the
// bus replays its latest event, so a new holder handles that one at once.
#include "app/core/cubit/base_cubit.h"
#include "app/core/cubit/pager.h"
#include "app/core/managers/event_bus.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/presentation/conversation/conversation_state.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace app {

class ConversationCubit : public BaseCubit<ConversationState> {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    explicit ConversationCubit(std::shared_ptr<PersonalityUserAvatarRepository> repository,
                               EventBus *bus = EventBus::instance(), QObject *parent = nullptr);
    ~ConversationCubit() override;

    // A refresh always runs; a load-more runs only when more pages exist and no
    // other load-more is running.
    QCoro::Task<> loadConversations(bool refresh);
    QCoro::Task<> refreshConversations();
    QCoro::Task<> loadMoreConversations();

    // A none keeps the current selection.
    void selectConversation(std::optional<qint64> id);
    void setSearchKeyword(const QString &keyword);
    void clearConversations();
    void cleanAll();

    QCoro::Task<> deleteConversation(std::optional<qint64> id);
    // Matches rows by id when either side is a group (type 2), else by avatar code.
    QCoro::Task<> pinConversation(QString avatarCode, bool isPinned, std::optional<qint64> id,
                                  std::optional<qint64> conversationType,
                                  std::optional<QString> groupId = std::nullopt);
    // Whether the row that pin matches is pinned; none without such a row.
    std::optional<bool> pinnedOf(const QString &avatarCode, std::optional<qint64> id,
                                 std::optional<qint64> conversationType) const;

    void close() override;

private:
    // A change the service took, for a holder still open; a refusal is shown as a toast.
    bool accepted(const Result<bool> &result) const;
    void onEvent(const AppEventPtr &event);
    QCoro::Task<> handleChatClosed(QString conversationId, int chatType, bool clearUnread);
    void switchTo(const ConversationPtr &conversation);

    std::shared_ptr<PersonalityUserAvatarRepository> m_repository;
    QPointer<EventBus> m_bus;
    EventBus::Subscription m_subscription;
    Pager m_pager;
};

}  // namespace app
