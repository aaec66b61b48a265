/*
 * Keeps the conversation list in step with the service and publishes each change as a new state
 * built by copyWith(). Loads go through m_pager: begin() issues a ticket, accept() decides whether
 * the answer still counts, and land() or fail() settles it. Deleting and pinning wait for the
 * service and then edit the loaded rows, without a reload unless the pinned row is not among them.
 * Bus events enter at onEvent() and lead to a refresh or a new selection. Coroutines take a
 * lifetime guard before their first wait and test it before they touch members again.
 */
#include "app/presentation/conversation/conversation_cubit.h"
#include "app/core/auth/account_guard.h"

#include "app/core/network/app_exception.h"
#include "app/core/services/toast/toast_util.h"

#include <QDebug>

#include <exception>

namespace app {
namespace {

QString loadFailedText(const QString &reason) { return QStringLiteral("加载对话列表失败: ") + reason; }
QString missingIdText() { return QStringLiteral("会话ID不能为空"); }

void printChatClosedFailure(const QString &reason)
{
    qWarning().noquote() << QStringLiteral("清除未读数或刷新失败: ") + reason;
}


// Testing both sides lets a caller that passes no type still match a group row by id. Absent
// values compare too: a row without an avatar code matches an empty avatarCode, and two missing
// ids are equal.
bool pinMatches(const UserAvatarConversationResponse &row, const QString &avatarCode,
                std::optional<qint64> id, std::optional<qint64> conversationType)
{
    if (conversationType == 2 || row.conversationType == 2)
        return row.id == id;
    return row.avatarCode.value_or(QString()) == avatarCode;
}

}  // namespace

ConversationCubit::ConversationCubit(std::shared_ptr<PersonalityUserAvatarRepository> repository,
                                     EventBus *bus, QObject *parent)
    : BaseCubit(withRepositories, {repository}, ConversationState::initial(), parent),
      m_repository(std::move(repository)), m_bus(bus)
{
    // Subscribing waits for the constructor's body, when all members exist, because a replayed
    // event can start a refresh that needs the repository and the pager.
    if (m_bus)
        m_subscription = m_bus->subscribe(this, [this](const AppEventPtr &event) { onEvent(event); });
}

ConversationCubit::~ConversationCubit() = default;

void ConversationCubit::close()
{
    // Cancelled before the base closes, so that no further event is delivered to a closing holder.
    m_subscription.cancel();
    BaseCubit::close();
}

QCoro::Task<> ConversationCubit::loadConversations(bool refresh)
{
    // No ticket means the pager refused this load; nothing is emitted and no request goes out.
    const std::optional<Pager::Ticket> ticket = m_pager.begin(refresh ? PageLoad::refresh : PageLoad::more);
    if (!ticket)
        co_return;
    auto alive = lifetime();
    // The local copy keeps the repository alive through the wait even if this object is destroyed
    // meanwhile.
    const std::shared_ptr<PersonalityUserAvatarRepository> repository = m_repository;
    // The flags come from the pager and not from the argument, since a refresh may start while a
    // load-more is still running.
    emit(state().copyWith({.isLoading = m_pager.isRefreshing(), .isLoadingMore = m_pager.isLoadingMore(), .clearError = true}));

    UserAvatarConversationPageRequest request;
    request.currentPage = ticket->page();
    request.pageSize = kPageSize;
    // The exception is only stored here, so that a failed call passes the same lifetime and ticket
    // checks as an answered one before anything is shown.
    std::exception_ptr thrown;
    std::optional<Result<IPageUserAvatarConversationResponse>> result;
    try {
        result.emplace(co_await repository->pageUserAvatarConversations(request));
    } catch (...) {
        thrown = std::current_exception();
    }
    if (!alive)
        co_return;
    // A sign-out resets the state to its defaults; any other answer but apply is dropped without a
    // new state.
    const Pager::Answer answer = m_pager.accept(*ticket);
    if (answer == Pager::Answer::signedOut)
        emit(ConversationState{});
    if (answer != Pager::Answer::apply)
        co_return;
    // After a throw the result is empty, so thrown must be tested first. The rows already loaded
    // stay, because the new state names only the flags and the error.
    if (thrown || result->isFailure()) {
        m_pager.fail(*ticket);
        emit(state().copyWith({.isLoading = m_pager.isRefreshing(),
                               .isLoadingMore = m_pager.isLoadingMore(),
                               .error = thrown ? loadFailedText(errorText(thrown)) : result->error().message}));
        co_return;
    }
    const QList<UserAvatarConversationResponse> records = result->data().records.value_or(QList<UserAvatarConversationResponse>());
    // The last argument is true for a page of 20 or more records and false for 19 or none. A list
    // of exactly 40 therefore gives true on its second page too.
    QList<UserAvatarConversationResponse> rows = m_pager.land(*ticket, state().conversations, records, records.size() >= kPageSize);
    // The merged list is ordered as a whole, so a pinned row that arrives with page 2 still moves
    // to the top.
    emit(state().copyWith({.isLoading = m_pager.isRefreshing(),
                           .isLoadingMore = m_pager.isLoadingMore(),
                           .conversations = orderConversations(std::move(rows)),
                           .hasMore = m_pager.hasMore(),
                           .currentPage = m_pager.currentPage()}));
}

QCoro::Task<> ConversationCubit::refreshConversations() { return loadConversations(true); }

QCoro::Task<> ConversationCubit::loadMoreConversations() { return loadConversations(false); }

void ConversationCubit::selectConversation(std::optional<qint64> id)
{
    emit(state().copyWith({.selectedConversationId = id}));
}

// Only stores the keyword; the rows stay complete and filteredConversations() applies it when
// read.
void ConversationCubit::setSearchKeyword(const QString &keyword)
{
    emit(state().copyWith({.searchKeyword = keyword}));
}

// Paging fields, error and keyword are kept, whereas cleanAll() puts every field back to its
// default.
void ConversationCubit::clearConversations()
{
    // Whichever way a conversation was opened (a row, a history hit, a card's "对话"), it goes.
    emit(state().copyWith({.conversations = QList<UserAvatarConversationResponse>(),
                           .clearSelectedConversationId = true,
                           .clearSelectedTempConversation = true}));
}

void ConversationCubit::cleanAll() { emit(ConversationState::initial()); }

// The closed check comes first so that a closed holder shows no toast. Callers test their lifetime
// guard before calling, as this reads the object itself.
bool ConversationCubit::accepted(const Result<bool> &result) const
{
    if (isClosed())
        return false;
    if (result.isFailure()) {
        ToastUtil::showError(result.error().message);
        return false;
    }
    return true;  // whatever the service's flag says
}

QCoro::Task<> ConversationCubit::deleteConversation(std::optional<qint64> id)
{
    const AccountGuard alive(lifetime());
    if (!id) {
        ToastUtil::showError(missingIdText());
        co_return;
    }
    const qint64 target = *id;
    const Result<bool> result = co_await m_repository->deleteUserAvatarConversation(target);
    if (!alive || !accepted(result))
        co_return;
    // Read after the wait, so rows that were loaded in the meantime are not overwritten by an
    // older copy.
    QList<UserAvatarConversationResponse> rows = state().conversations;
    rows.removeIf([target](const UserAvatarConversationResponse &row) { return row.id == target; });
    emit(state().copyWith({.conversations = std::move(rows)}));
}

// The strings are taken by value because the coroutine still needs them after it resumes. The id
// and the type are not sent to the service; they only serve to find the local row.
QCoro::Task<> ConversationCubit::pinConversation(QString avatarCode, bool isPinned, std::optional<qint64> id,
                                                 std::optional<qint64> conversationType,
                                                 std::optional<QString> groupId)
{
    auto alive = lifetime();
    UserAvatarConversationPinRequest request;
    request.avatarCode = avatarCode;
    request.groupId = groupId;
    request.isPinned = isPinned;
    const Result<bool> result = co_await m_repository->pinUserAvatarConversation(request);
    if (!alive || !accepted(result))
        co_return;
    QList<UserAvatarConversationResponse> rows = state().conversations;
    bool matched = false;
    // The loop does not stop at the first hit: every matching row gets the new flag.
    for (UserAvatarConversationResponse &row : rows) {
        if (pinMatches(row, avatarCode, id, conversationType)) {
            row.isPinned = isPinned;
            matched = true;
        }
    }
    // A conversation the list does not hold yet: the service's list shows where it stands.
    if (!matched) {
        co_await refreshConversations();
        co_return;
    }
    // The flag decides the position, so the list is ordered again: a pinned row joins the top
    // group, an unpinned one returns to its place by time.
    emit(state().copyWith({.conversations = orderConversations(std::move(rows))}));
}

std::optional<bool> ConversationCubit::pinnedOf(const QString &avatarCode, std::optional<qint64> id,
                                                std::optional<qint64> conversationType) const
{
    for (const UserAvatarConversationResponse &row : state().conversations) {
        if (pinMatches(row, avatarCode, id, conversationType))
            return row.isPinned.value_or(false);
    }
    return std::nullopt;
}

// The tasks started from here are not awaited; a QCoro task starts running as soon as it is called
// and goes on by itself.
void ConversationCubit::onEvent(const AppEventPtr &event)
{
    if (isClosed())
        return;
    if (const auto *closed = event->as<ChatClosedEvent>()) {
        handleChatClosed(closed->conversationId, closed->chatType, closed->clearUnread);
    } else if (event->as<ConversationDeletedEvent>()) {
        refreshConversations();
    } else if (const auto *sw = event->as<SwitchToConversationEvent>()) {
        switchTo(sw->conversation);
    }
}

// Type 1 refreshes at once without reading the id. For other types the id must be a decimal
// number: "42" goes on, while "a42" or an empty text ends without a refresh. A refused clearing
// skips the event but still refreshes. Exceptions are caught here because no caller awaits this
// task.
QCoro::Task<> ConversationCubit::handleChatClosed(QString conversationId, int chatType, bool clearUnread)
{
    auto alive = lifetime();
    try {
        if (chatType == 1) {
            co_await refreshConversations();
            co_return;
        }
        bool ok = false;
        const qint64 id = conversationId.toLongLong(&ok, 10);
        if (conversationId.isEmpty() || !ok)
            co_return;
        if (clearUnread) {
            const Result<bool> cleared = co_await m_repository->clearUnreadCount(id);
            if (!alive)
                co_return;
            // The bus is held by a QPointer and may have gone during the wait, hence the second
            // test.
            if (cleared.isSuccess() && m_bus)
                m_bus->emit(std::make_shared<UnreadCountClearedEvent>());
        }
        // Listeners of the event just sent may have closed or destroyed this holder, so both are
        // checked again.
        if (!alive || isClosed())
            co_return;
        co_await refreshConversations();
    } catch (...) {
        printChatClosedFailure(errorText(std::current_exception()));
    }
}

void ConversationCubit::switchTo(const ConversationPtr &conversation)
{
    if (!conversation)
        return;
    const QString code = conversation->avatarCode.value_or(QString());
    // A request for one session of the avatar (a history hit) opens that session, not the
    // row's latest one: the row's record with that session, as a temporary conversation.
    const std::optional<QString> session = conversation->lastSessionId;
    // Grows only when a session is named; a plain request for the avatar leaves the count as it
    // is.
    const int openings = state().sessionOpenings + (session ? 1 : 0);
    // The first row with the avatar's code decides. With no session named, or the one the row
    // already shows, that row is selected by id.
    for (const UserAvatarConversationResponse &row : state().conversations) {
        if (row.avatarCode.value_or(QString()) != code)
            continue;
        if (!session || session == row.lastSessionId) {
            emit(state().copyWith({.selectedConversationId = row.id, .sessionOpenings = openings}));
            return;
        }
        // A copy, so the row in the list keeps its own id and session. Being a new object, it also
        // counts as a new selection when the same session is asked for twice.
        auto onSession = std::make_shared<UserAvatarConversationResponse>(row);
        onSession->id.reset();
        onSession->lastSessionId = session;
        onSession->lastSessionTitle = conversation->lastSessionTitle;
        emit(state().copyWith({.selectedTempConversation = std::move(onSession),
                               .sessionOpenings = openings,
                               .clearSelectedConversationId = true}));
        return;
    }
    // No loaded row belongs to this avatar, so the conversation from the event becomes the
    // temporary selection itself.
    emit(state().copyWith(
        {.selectedTempConversation = conversation, .sessionOpenings = openings, .clearSelectedConversationId = true}));
}

}  // namespace app
