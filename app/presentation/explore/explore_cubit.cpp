/*
 * Feeds the discovery screen from four sources: category tabs, popular avatars, followed avatars
 * and hot public groups. The first load asks for all four, and falls back to cached categories
 * when the code table gives none; later calls refresh, search or page single lists. Results reach
 * the screen as new states built with copyWith. Because the object may close or go while a
 * coroutine waits, lifetime and closed state are checked after an await before members are used. A
 * generation counter and the account guard keep late popular answers from overwriting newer ones,
 * and follow events keep flags in line with other pages.
 */
#include "app/presentation/explore/explore_cubit.h"

#include "app/core/auth/account_guard.h"
#include "app/core/managers/avatar_info_follow.h"
#include "app/core/managers/event_bus.h"
#include "app/data/repositories/cache_code_table_repository.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/data/repositories/public_group_repository.h"
#include "app/presentation/explore/explore_calls.h"

#include <exception>
#include <utility>

namespace app {

namespace {

QString loadFailedText() { return QStringLiteral("获取数据失败"); }
QString categoryCode() { return QStringLiteral("fs_type"); }

// The value is a plain ASCII code, while the name holds Chinese text and so must be read as UTF-8.
// Other fields keep their defaults.
CodeTableRespVO fixedEntry(const char *value, const char *name)
{
    CodeTableRespVO entry;
    entry.value = QString::fromLatin1(value);
    entry.name = QString::fromUtf8(name);
    return entry;
}

// Whether a page after `current` exists; an absent number counts as `fallback`.
bool pageHasMore(std::optional<qint64> current, std::optional<qint64> pages, qint64 fallback)
{
    // Page 2 of 5 gives true. With both numbers absent the fallback is compared with itself, which
    // gives false, so paging stops instead of asking forever.
    return current.value_or(fallback) < pages.value_or(fallback);
}

// An exception_ptr cannot be inspected directly, so it is thrown again here to reach its text.
// Anything not derived from std::exception gets the general failure text.
QString thrownText(std::exception_ptr thrown)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return loadFailedText();
}

// An empty keyword leaves `name` unset instead of sending an empty filter. Paging counts from 1.
PopularUserAvatarPageRequest popularRequest(const QString &keyword, int page)
{
    PopularUserAvatarPageRequest request;
    if (!keyword.isEmpty())
        request.name = keyword;
    request.currentPage = page;
    request.pageSize = ExploreCubit::popularPageSize;
    return request;
}

PublicGroupPageRequest groupRequest(int page)
{
    PublicGroupPageRequest request;
    request.pageNo = page;
    request.pageSize = ExploreCubit::groupPageSize;
    return request;
}

// Lets loadInitialData await the favourites the same way when nobody is signed in. It yields a
// success with an empty list, so no request is sent and the followed list ends up empty.
QCoro::Task<Result<QList<UserAvatarFavoriteVO>>> noFavorites()
{
    co_return Success<QList<UserAvatarFavoriteVO>>{{}};
}

}  // namespace

// Builds the next state from a full copy, so fields that are not named keep their present values.
// `c` is taken by value, which lets its lists be moved instead of copied.
ExploreState ExploreState::copyWith(Changes c) const
{
    ExploreState next = *this;
    if (c.categories)
        next.categories = std::move(*c.categories);
    if (c.popularAvatars)
        next.popularAvatars = std::move(*c.popularAvatars);
    if (c.favoriteAvatars)
        next.favoriteAvatars = std::move(*c.favoriteAvatars);
    if (c.publicGroups)
        next.publicGroups = std::move(*c.publicGroups);
    if (c.status)
        next.status = *c.status;
    // Assigned without a check, unlike the other fields: a caller that wants a shown message to
    // stay must pass it in again.
    next.errorMessage = std::move(c.errorMessage);
    if (c.popularCurrentPage)
        next.popularCurrentPage = *c.popularCurrentPage;
    // This asks whether a value was given, not whether it is true, so a given false is applied as
    // well.
    if (c.popularHasMore)
        next.popularHasMore = *c.popularHasMore;
    if (c.isPopularLoadingMore)
        next.isPopularLoadingMore = *c.isPopularLoadingMore;
    if (c.groupCurrentPage)
        next.groupCurrentPage = *c.groupCurrentPage;
    if (c.groupHasMore)
        next.groupHasMore = *c.groupHasMore;
    if (c.isGroupLoadingMore)
        next.isGroupLoadingMore = *c.isGroupLoadingMore;
    return next;
}

// The base is initialised before the members, so it is handed copies of the pointers; moving them
// is possible only afterwards, in the member list.
ExploreCubit::ExploreCubit(std::shared_ptr<CodeTableRepository> codeTables,
                           std::shared_ptr<PersonalityUserAvatarRepository> userAvatars,
                           std::shared_ptr<PlatformAvatarRepository> platformAvatars,
                           std::shared_ptr<PublicGroupRepository> publicGroups, QObject *parent)
    : BaseCubit(withRepositories, {codeTables, userAvatars, platformAvatars, publicGroups}, ExploreState{}, parent),
      m_codeTables(std::move(codeTables)),
      m_userAvatars(std::move(userAvatars)),
      m_platformAvatars(std::move(platformAvatars)),
      m_publicGroups(std::move(publicGroups)),
      m_syncManager(FollowSyncManager::instance())
{
    // The returned registration is kept because leaveSync needs it, together with the key, to
    // unregister.
    m_registration = m_syncManager->registerPage([this](const FollowEvent &event) { handleSyncEvent(event); }, pageKey);
    // A saved edit of an avatar shows on its cards at once.
    EventBus::instance()->follow<AvatarInfoSavedEvent>(this, [this](const AvatarInfoSavedEvent &saved) {
        if (isClosed())
            return;
        // Edited as copies, since the state itself changes only through emit. applyAvatarInfo
        // reports whether it altered the list.
        QList<UserAvatarDetailResponse> popular = state().popularAvatars;
        QList<UserAvatarFavoriteVO> favorites = state().favoriteAvatars;
        const bool popularChanged = applyAvatarInfo(popular, saved);
        const bool favoritesChanged = applyAvatarInfo(favorites, saved);
        // An edit of an avatar that neither list shows emits nothing. The current error message is
        // passed along because an unrelated edit should not clear it.
        if (popularChanged || favoritesChanged)
            emit(state().copyWith({.popularAvatars = std::move(popular), .favoriteAvatars = std::move(favorites),
                                   .errorMessage = state().errorMessage}));
    });
}

ExploreCubit::~ExploreCubit()
{
    scope().end();
    // The callback points at this holder: it must not outlive it.
    leaveSync();
}

// May run twice, from close() and again from the destructor: a registration of 0 means there is
// none, so the second call does nothing. The manager pointer is a QPointer and turns null if the
// manager is destroyed first.
void ExploreCubit::leaveSync()
{
    if (m_syncManager && m_registration)
        m_syncManager->unregisterPage(pageKey, m_registration);
    m_registration = 0;
}

void ExploreCubit::close()
{
    // Makes a second close harmless. Once closed, the loading methods return at their own
    // isClosed() checks.
    if (isClosed())
        return;
    leaveSync();
    BaseCubit::close();
}

// Put in front of the code table's entries by both loadInitialData and loadCache, so the two tabs
// appear whether the rest came from the service or the cache.
QList<CodeTableRespVO> ExploreCubit::fixedCategories()
{
    return {fixedEntry("featured_group", "精选群聊"), fixedEntry("featured", "精选分身")};
}

// Sends the four requests, waits for all of them and then emits the lists in one state. Only the
// category answer decides between success and the cache path; a failed popular or followed request
// adds no message.
QCoro::Task<> ExploreCubit::loadInitialData(bool isLoggedIn)
{
    if (isClosed())
        co_return;
    const AccountGuard account(lifetime());
    // Remembered before the first await, so that retryLoadCategories can repeat the load with the
    // same value.
    m_isLoggedIn = isLoggedIn;
    // The loading status is for an empty screen. A reload with tabs already present keeps showing
    // them.
    if (state().categories.isEmpty())
        emit(state().copyWith({.status = HomeLoadingStatus::loading}));
    // Taking a new number makes popular answers still on their way out of date. The same number is
    // compared after the awaits to see whether something newer has overtaken this load.
    const quint64 popularGeneration = ++m_popularGeneration;
    // The local pointers live in the coroutine frame and keep the repositories alive across the
    // awaits, even if this object goes first.
    const auto codeTables = m_codeTables;
    const auto userAvatars = m_userAvatars;
    const auto platformAvatars = m_platformAvatars;
    const auto publicGroups = m_publicGroups;

    std::optional<QString> thrown;
    std::optional<QList<CodeTableRespVO>> categories;
    std::optional<QString> message;
    QList<UserAvatarDetailResponse> popular;
    QList<UserAvatarFavoriteVO> favorites;
    QList<PublicGroupEntity> groups;
    try {
        // Started together; each is awaited in turn.
        auto codeTask = codeTables->getV2CodeTablesByCode(categoryCode());
        auto popularTask = userAvatars->getPopularUserAvatars(popularRequest(QString(), 1));
        auto favoriteTask = isLoggedIn ? platformAvatars->getFavoriteList() : noFavorites();
        auto groupTask = publicGroups->getHotPublicGroups(groupRequest(1));

        const Result<QList<CodeTableRespVO>> codeResult = co_await std::move(codeTask);
        const Result<IPagePopularUserAvatarResponse> popularResult = co_await std::move(popularTask);
        const Result<QList<UserAvatarFavoriteVO>> favoriteResult = co_await std::move(favoriteTask);
        const Result<PublicGroupPageResponse> groupResult = co_await std::move(groupTask);
        // Must come before any use of members or state(), since the object may have been destroyed
        // during the awaits.
        if (!account.isAlive() || isClosed())
            co_return;

        if (codeResult.isSuccess())
            categories = fixedCategories() + codeResult.data();
        else if (!codeResult.error().message.isEmpty())
            message = codeResult.error().message;

        // A search started meanwhile owns the popular list; after a sign-out or another
        // sign-in neither list of the account that asked is shown.
        const bool popularCurrent = popularGeneration == m_popularGeneration && account.sameAccount();
        if (popularResult.isSuccess() && popularCurrent) {
            const auto &page = popularResult.data();
            popular = page.records.value_or(QList<UserAvatarDetailResponse>{});
            emit(state().copyWith({.popularCurrentPage = 1, .popularHasMore = pageHasMore(page.current, page.pages, 1)}));
        } else if (!popularCurrent) {
            // The final emit writes the popular list in any case, so the newer list is read back
            // here; otherwise an empty one would replace it.
            popular = state().popularAvatars;
        }
        if (!account.sameAccount())
            favorites = state().favoriteAvatars;
        else if (favoriteResult.isSuccess())
            favorites = favoriteResult.data();
        // Groups do not depend on the account, so no account check is made. Their error text is
        // used only if the category request left none.
        if (groupResult.isSuccess()) {
            const auto &page = groupResult.data();
            groups = page.records.value_or(QList<PublicGroupEntity>{});
            emit(state().copyWith({.groupCurrentPage = 1, .groupHasMore = pageHasMore(page.current, page.pages, 1)}));
        } else if (!message && !groupResult.error().message.isEmpty()) {
            message = groupResult.error().message;
        }
    } catch (...) {
        // Only the text is kept here, because co_await is not allowed inside a catch block;
        // loadCache is awaited further down.
        thrown = thrownText(std::current_exception());
    }
    // Repeated because an exception skips the check inside the try block.
    if (!account.isAlive() || isClosed())
        co_return;
    if (thrown) {
        co_await loadCache(*thrown);
        co_return;
    }
    // `categories` is set only by a successful answer, and then holds at least the two fixed tabs.
    // A service answer with no entries therefore still counts as success.
    if (categories && !categories->isEmpty()) {
        emit(state().copyWith({.categories = *categories,
                               .popularAvatars = popular,
                               .favoriteAvatars = favorites,
                               .publicGroups = groups,
                               .status = HomeLoadingStatus::success}));
        co_return;
    }
    // The lists that did load are shown with cached categories too: their paging already
    // counts page 1 as loaded.
    m_loadedLists = LoadedLists{popular, favorites, groups};
    // The message is a fallback: loadCache shows it only if the cache cannot be read either.
    co_await loadCache(message.value_or(loadFailedText()));
}

// Repeats the whole first load, not just the categories. The task is not awaited: a QCoro task
// starts when called and continues after the returned object is dropped.
void ExploreCubit::retryLoadCategories()
{
    loadInitialData(m_isLoggedIn);
}

// The message is taken by value because it is needed after the await, when a caller's string might
// be gone.
QCoro::Task<> ExploreCubit::loadCache(QString errorMessage)
{
    if (isClosed())
        co_return;
    auto alive = lifetime();
    std::optional<QList<CodeTableRespVO>> cached;
    try {
        const Result<QList<CodeTableRespVO>> result = co_await CacheCodeTableRepository::getV2CodeTablesByCode();
        if (result.isSuccess())
            cached = result.data();
    } catch (...) {
        // A cache that throws is treated like one that reports failure. An empty but successful
        // answer is different: it still leads to success with the two fixed tabs.
        cached.reset();
    }
    if (!alive || isClosed())
        co_return;
    // Taken out and cleared in one step, so a later call that brings no lists cannot show these
    // again.
    const std::optional<LoadedLists> lists = std::exchange(m_loadedLists, std::nullopt);
    if (!cached) {
        emit(state().copyWith({.status = HomeLoadingStatus::failure, .errorMessage = errorMessage}));
        co_return;
    }
    // Starts from the state as it is after the await. If the first load threw, there are no
    // handed-over lists and the ones already in the state stay.
    ExploreState next = state().copyWith({.categories = fixedCategories() + *cached, .status = HomeLoadingStatus::success});
    if (lists) {
        next.popularAvatars = lists->popular;
        next.favoriteAvatars = lists->favorites;
        next.publicGroups = lists->groups;
    }
    emit(next);
}

// Loads page 1 for the current keyword and replaces the list. Taking a new generation makes
// earlier loads and page requests out of date.
QCoro::Task<> ExploreCubit::refreshPopularAvatars()
{
    if (isClosed())
        co_return;
    const AccountGuard alive(lifetime());
    const quint64 generation = ++m_popularGeneration;
    const auto repository = m_userAvatars;
    try {
        const Result<IPagePopularUserAvatarResponse> result = co_await repository->getPopularUserAvatars(popularRequest(m_keyword, 1));
        // When two refreshes overlap, say generations 4 and 5, the answer for 4 is dropped even if
        // it arrives last. A failed answer leaves the list and its paging alone.
        if (!alive || isClosed() || generation != m_popularGeneration || result.isFailure())
            co_return;
        const auto &page = result.data();
        emit(state().copyWith({.popularAvatars = page.records.value_or(QList<UserAvatarDetailResponse>{}),
                               .popularCurrentPage = 1,
                               .popularHasMore = pageHasMore(page.current, page.pages, 1)}));
    } catch (...) {
        // The list stays as it was.
    }
}

// Reads the generation without raising it, because a further page belongs to the list already
// shown. With page 1 shown it asks for page 2, and an answer of 2 out of 2 ends the paging.
QCoro::Task<> ExploreCubit::loadMorePopularAvatars()
{
    if (isClosed() || state().isPopularLoadingMore || !state().popularHasMore)
        co_return;
    const AccountGuard alive(lifetime());
    const quint64 generation = m_popularGeneration;
    const int page = state().popularCurrentPage + 1;
    emit(state().copyWith({.isPopularLoadingMore = true}));
    const auto repository = m_userAvatars;
    const std::optional<IPagePopularUserAvatarResponse> answer =
        co_await explore::dataOrNothing(repository->getPopularUserAvatars(popularRequest(m_keyword, page)));
    // Kept apart from the next check: here the object can no longer be used, so not even the
    // loading flag may be reset.
    if (!alive.isAlive() || isClosed())
        co_return;
    // A page of an older list (a search or a sign-out meanwhile) is not appended.
    if (!answer || !alive || generation != m_popularGeneration) {
        // The flag must be lowered on this path too, or the check at the top would refuse every
        // further page. The page number has not moved, so the next call asks for the same page.
        emit(state().copyWith({.isPopularLoadingMore = false}));
        co_return;
    }
    // Appends to the list as it is now, not as it was at the request, so follow flags changed
    // during the wait survive.
    emit(state().copyWith({.popularAvatars = state().popularAvatars + answer->records.value_or(QList<UserAvatarDetailResponse>{}),
                           .popularCurrentPage = page,
                           .popularHasMore = pageHasMore(answer->current, answer->pages, page),
                           .isPopularLoadingMore = false}));
}

QCoro::Task<> ExploreCubit::searchPopularAvatars(QString keyword)
{
    if (isClosed())
        co_return;
    // Stored so that later pages and refreshes use the same keyword. A keyword of blanks only
    // becomes empty and brings back the unfiltered list.
    m_keyword = keyword.trimmed();
    // A page request of the previous keyword may still be running. Lowering its flag lets the new
    // list load further pages, while the old answer fails the generation check.
    emit(state().copyWith({.isPopularLoadingMore = false}));
    co_await refreshPopularAvatars();
}

QCoro::Task<> ExploreCubit::refreshFavorites()
{
    if (isClosed() || !m_isLoggedIn)
        co_return;
    const AccountGuard alive(lifetime());
    const auto repository = m_platformAvatars;
    try {
        const Result<QList<UserAvatarFavoriteVO>> result = co_await repository->getFavoriteList();
        // Signed out meanwhile: the list stays empty.
        if (alive && !isClosed() && m_isLoggedIn && result.isSuccess())
            emit(state().copyWith({.favoriteAvatars = result.data()}));
    } catch (...) {
        // The list stays as it was.
    }
}

// Unlike the popular refresh, a failure here is shown: the list is emptied and the error message
// set.
QCoro::Task<> ExploreCubit::refreshPublicGroups()
{
    if (isClosed())
        co_return;
    auto alive = lifetime();
    const auto repository = m_publicGroups;
    // Optional so that either the try or the catch block can fill it; both outcomes then pass
    // through the same checks below.
    std::optional<Result<PublicGroupPageResponse>> result;
    try {
        result.emplace(co_await repository->getHotPublicGroups(groupRequest(1)));
    } catch (...) {
        result.emplace(repo::handledError(std::current_exception()));
    }
    if (!alive || isClosed())
        co_return;
    if (result->isFailure()) {
        emit(state().copyWith({.publicGroups = QList<PublicGroupEntity>{}, .errorMessage = result->error().message}));
        co_return;
    }
    const auto &page = result->data();
    emit(state().copyWith({.publicGroups = page.records.value_or(QList<PublicGroupEntity>{}),
                           .groupCurrentPage = 1,
                           .groupHasMore = pageHasMore(page.current, page.pages, 1)}));
}

// Follows loadMorePopularAvatars but without the account check, as the groups are not tied to a
// sign-in. On failure the page number stays, so the next call repeats that page.
QCoro::Task<> ExploreCubit::loadMorePublicGroups()
{
    if (isClosed() || state().isGroupLoadingMore || !state().groupHasMore)
        co_return;
    auto alive = lifetime();
    const int page = state().groupCurrentPage + 1;
    emit(state().copyWith({.isGroupLoadingMore = true}));
    const auto repository = m_publicGroups;
    const std::optional<PublicGroupPageResponse> answer = co_await explore::dataOrNothing(repository->getHotPublicGroups(groupRequest(page)));
    if (!alive || isClosed())
        co_return;
    if (!answer) {
        emit(state().copyWith({.isGroupLoadingMore = false}));
        co_return;
    }
    emit(state().copyWith({.publicGroups = state().publicGroups + answer->records.value_or(QList<PublicGroupEntity>{}),
                           .groupCurrentPage = page,
                           .groupHasMore = pageHasMore(answer->current, answer->pages, page),
                           .isGroupLoadingMore = false}));
}

// Shows the new flag at once and sends the change afterwards. `avatar` is a copy from before the
// change, which is what the rollback puts back.
QCoro::Task<> ExploreCubit::toggleFavorite(UserAvatarDetailResponse avatar)
{
    const QString code = avatar.avatarCode.value_or(QString());
    if (isClosed() || code.isEmpty())
        co_return;
    const AccountGuard alive(lifetime());
    // A missing flag counts as not followed, so the first toggle follows.
    const bool target = !avatar.isFavorited.value_or(false);
    emit(state().copyWith({.popularAvatars = explore::withFollowFlag(state().popularAvatars, code, target)}));

    // Copied to a local because the event may have to be published after this object has gone,
    // when m_syncManager cannot be read.
    const QPointer<FollowSyncManager> sync = m_syncManager;
    const Result<void> result = co_await explore::sendFollowChange(m_platformAvatars, code, target);
    if (result.isFailure()) {
        if (alive && !isClosed())
            emit(state().copyWith({.popularAvatars = explore::withEntryReplaced(state().popularAvatars, code, avatar)}));
        co_return;
    }
    if (alive && !isClosed())
        co_await refreshFavorites();
    // The service took the change: the other pages learn of it even if this one has gone,
    // unless its account has gone too.
    if (sync && alive.sameAccount())
        sync->publishEvent(FollowEvent(code, target, pageKey));
}

// The flag can be set directly from the event, but the event carries no entry for the followed
// list, so that list is fetched again. That task runs on by itself.
void ExploreCubit::handleSyncEvent(const FollowEvent &event)
{
    if (isClosed())
        return;
    emit(state().copyWith({.popularAvatars = explore::withFollowFlag(state().popularAvatars, event.avatarCode, event.isFavorited)}));
    if (m_isLoggedIn)
        refreshFavorites();
}

void ExploreCubit::onAuthSessionChanged(bool isLoggedIn)
{
    if (isClosed())
        return;
    m_isLoggedIn = isLoggedIn;
    // Both lists depend on the account: one is its followed avatars, the other carries its follow
    // flags. Categories and groups are left alone.
    if (isLoggedIn) {
        refreshFavorites();
        refreshPopularAvatars();
    } else {
        clearAuthData();
    }
}

void ExploreCubit::clearAuthData()
{
    // Set here as well because this method can be called directly. A refreshFavorites still
    // waiting checks the flag before it emits, so it cannot refill the emptied list.
    m_isLoggedIn = false;
    // A popular page on its way carries the old account's follow flags.
    ++m_popularGeneration;
    QList<UserAvatarDetailResponse> popular = state().popularAvatars;
    for (UserAvatarDetailResponse &a : popular)
        a = a.copyWith(false);
    emit(state().copyWith({.popularAvatars = popular, .favoriteAvatars = QList<UserAvatarFavoriteVO>{}}));
}

}  // namespace app
