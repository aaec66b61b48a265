/*
 * Loads earlier chat sessions, by the page for an avatar and in one answer for a group, and
 * deletes single sessions. A request first emits a busy state, awaits the repository, stops if the
 * cubit has gone meanwhile, and then emits the outcome. copyWith carries over what a step does not
 * name, so a failed load leaves the rows in place. For the avatar list the page to ask for lives
 * in the state itself: a refresh must set it back to 1 before loading, and a successful load moves
 * it on.
 */
#include "app/presentation/history/chat_history_cubit.h"

#include "app/core/network/app_exception.h"

namespace app {
namespace {

// Group sessions live under this path code.
QString groupCode() { return QStringLiteral("1"); }

}  // namespace

// The changes come by value so that lists and texts can be moved out of them. An empty optional
// means "keep", so a field cannot be reset to empty this way.
ChatHistoryState ChatHistoryState::copyWith(Changes c) const
{
    ChatHistoryState s = *this;
    if (c.sessions) s.sessions = std::move(*c.sessions);
    if (c.isLoading) s.isLoading = *c.isLoading;
    if (c.isRefreshing) s.isRefreshing = *c.isRefreshing;
    if (c.hasMore) s.hasMore = *c.hasMore;
    if (c.hasError) s.hasError = *c.hasError;
    if (c.error) s.error = std::move(*c.error);
    if (c.currentPage) s.currentPage = *c.currentPage;
    if (c.totalRecords) s.totalRecords = *c.totalRecords;
    return s;
}

// The base is initialised before the members, so it copies the shared pointer before m_repository
// moves it away.
ChatHistoryCubit::ChatHistoryCubit(QString avatarCode, bool isLoggedIn, std::shared_ptr<AiChatRepository> repository,
                                   QObject *parent)
    : BaseCubit(withRepositories, {repository}, ChatHistoryState{}, parent), m_avatarCode(std::move(avatarCode)),
      m_isLoggedIn(isLoggedIn), m_repository(std::move(repository))
{
}

QCoro::Task<> ChatHistoryCubit::loadHistory(bool isRefresh)
{
    if (!m_isLoggedIn)
        co_return;
    // The cubit may be destroyed during the await; this token is checked before any member is
    // touched again.
    auto alive = lifetime();
    const auto repository = m_repository;  // outlives this holder while the request runs
    if (isRefresh)
        emit(state().copyWith({.isRefreshing = true, .hasMore = true, .hasError = false}));
    else
        emit(state().copyWith({.isLoading = true, .hasError = false}));
    SearchSessionQuery query;
    query.avatarCode = m_avatarCode;
    query.currentPage = state().currentPage;
    query.pageSize = kPageSize;
    const Result<IPageAiChatSession> result = co_await repository->findPageByParam(m_avatarCode, query);
    if (!alive)
        co_return;
    // currentPage stays as it was, so the next load asks for the same page again.
    if (result.isFailure()) {
        emit(state().copyWith(
            {.isLoading = false, .isRefreshing = false, .hasError = true, .error = result.error().message}));
        co_return;
    }
    const IPageAiChatSession &page = result.data();
    const QList<AiChatSession> records = page.records.value_or(QList<AiChatSession>());
    // A refresh replaces the rows, a further page goes after them.
    QList<AiChatSession> sessions = isRefresh ? records : state().sessions + records;
    const qint64 total = page.total.value_or(0);
    // Rounds up to whole pages: a total of 21 gives (21 + 9) / 10 = 3, so page 2 has more after it
    // and page 3 has not. A missing total counts as 0 pages and ends the paging.
    const qint64 pages = (total + kPageSize - 1) / kPageSize;
    // An empty page ends the paging too, even when the total promises more rows.
    const bool hasMore = page.current.value_or(0) < pages && !records.isEmpty();
    // After page 1 the state holds 2, the next page to ask for. An answer without a total leaves
    // totalRecords at its earlier value, because copyWith skips an empty optional.
    emit(state().copyWith({.sessions = std::move(sessions), .isLoading = false, .isRefreshing = false,
                           .hasMore = hasMore, .hasError = false, .currentPage = state().currentPage + 1,
                           .totalRecords = page.total}));
}

QCoro::Task<> ChatHistoryCubit::refreshHistory()
{
    // loadHistory reads the page from the state, so this must come before the call.
    emit(state().copyWith({.currentPage = 1}));
    co_await loadHistory(true);
}

QCoro::Task<> ChatHistoryCubit::loadMoreHistory()
{
    if (!state().hasMore || state().isLoading || state().isRefreshing)
        co_return;
    co_await loadHistory(false);
}

// The session is taken by value because the coroutine still needs it after the await, when the
// caller's row may be gone.
QCoro::Task<std::optional<QString>> ChatHistoryCubit::deleteSession(AiChatSession session)
{
    auto alive = lifetime();
    const auto repository = m_repository;
    const QList<AiChatSession> before = state().sessions;
    QList<AiChatSession> remaining = before;
    remaining.removeIf([&session](const AiChatSession &s) { return s.id == session.id; });
    emit(state().copyWith({.sessions = std::move(remaining)}));
    AssistantMessageQuery query;
    query.id = session.id;
    // The session's own avatar code goes first; the panel's stands in when the session carries
    // none.
    const QString code = session.avatarCode.value_or(m_avatarCode);
    const Result<bool> result = co_await repository->deleteSessionById(code, query);
    // A cubit that has gone answers none as well, so the caller cannot tell that case from
    // success.
    if (!alive || result.isSuccess())
        co_return std::nullopt;
    emit(state().copyWith({.sessions = before}));
    co_return result.error().message;
}

GroupChatHistorySession GroupChatHistorySession::fromSession(const AiChatSession &session)
{
    return {session.id.value_or(QString()), session.title.value_or(QString()),
            session.updateTime.value_or(session.createTime.value_or(QString()))};
}

GroupChatHistoryState GroupChatHistoryState::copyWith(Changes c) const
{
    GroupChatHistoryState s = *this;
    if (c.sessions) s.sessions = std::move(*c.sessions);
    if (c.isRefreshing) s.isRefreshing = *c.isRefreshing;
    if (c.hasMore) s.hasMore = *c.hasMore;
    if (c.hasError) s.hasError = *c.hasError;
    if (c.error) s.error = std::move(*c.error);
    return s;
}

GroupChatHistoryCubit::GroupChatHistoryCubit(std::shared_ptr<AiChatRepository> chatRepository, QString groupId,
                                             std::shared_ptr<GroupChatRepository> groupRepository, QObject *parent)
    : BaseCubit(withRepositories, {chatRepository, groupRepository}, GroupChatHistoryState{}, parent),
      m_chatRepository(std::move(chatRepository)), m_groupId(std::move(groupId)),
      m_groupRepository(std::move(groupRepository))
{
}

QCoro::Task<> GroupChatHistoryCubit::loadHistory()
{
    auto alive = lifetime();
    const auto repository = m_groupRepository;
    emit(state().copyWith({.isRefreshing = true, .hasError = false}));
    GroupSessionCreateQuery query;
    query.groupId = m_groupId;
    query.type = 1;
    const Result<QList<AiChatSession>> result = co_await repository->listGroupSessionHistory(groupCode(), query);
    if (!alive)
        co_return;
    if (result.isFailure()) {
        emit(state().copyWith({.isRefreshing = false, .hasError = true, .error = result.error().message}));
        co_return;
    }
    QList<GroupChatHistorySession> rows;
    for (const AiChatSession &s : result.data())
        rows.append(GroupChatHistorySession::fromSession(s));
    // There is no paging here, so one answer settles that nothing more follows.
    emit(state().copyWith({.sessions = std::move(rows), .isRefreshing = false, .hasMore = false, .hasError = false}));
}

QCoro::Task<> GroupChatHistoryCubit::refreshHistory() { return loadHistory(); }

QCoro::Task<std::optional<QString>> GroupChatHistoryCubit::deleteSession(QString sessionId)
{
    auto alive = lifetime();
    const auto repository = m_chatRepository;
    const QList<GroupChatHistorySession> before = state().sessions;
    QList<GroupChatHistorySession> remaining = before;
    remaining.removeIf([&sessionId](const GroupChatHistorySession &s) { return s.id == sessionId; });
    emit(state().copyWith({.sessions = std::move(remaining)}));
    AssistantMessageQuery query;
    query.id = sessionId;
    const Result<bool> result = co_await repository->deleteSessionById(groupCode(), query);
    if (!alive || result.isSuccess())
        co_return std::nullopt;
    emit(state().copyWith({.sessions = before}));
    co_return result.error().message;
}

}  // namespace app
