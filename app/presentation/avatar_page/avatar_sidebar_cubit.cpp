/*
 * Holds the side bar's state and fills it from the repositories and local storage. Loading the
 * avatars picks one of them, then loads that avatar's member detail, memory count and search
 * history. A change copies the current state, edits the copy and emits it; after a co_await the
 * state is read afresh, so loads running side by side do not undo each other's fields. Coroutines
 * check a guard or lifetime after waiting, because the cubit may be closed or the account changed
 * by then.
 */
#include "app/presentation/avatar_page/avatar_sidebar_cubit.h"

#include "app/core/auth/account_guard.h"
#include "app/core/network/app_exception.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_keys.h"
#include "app/data/repositories/memory_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <exception>

namespace app {

namespace {

QString memberLabelText() { return QStringLiteral("尊贵的年会员"); }
QStringList placeholderSearchHistory() { return {QStringLiteral("搜索历史1"), QStringLiteral("搜索历史2")}; }

}  // namespace

// Gives the text for the trace log. The shapeAvatar text is also the fallback after the switch.
QString sidebarMenuItemText(SidebarMenuItem item)
{
    switch (item) {
    case SidebarMenuItem::resourceConfig:
        return QStringLiteral("SidebarMenuItem.resourceConfig");
    case SidebarMenuItem::history:
        return QStringLiteral("SidebarMenuItem.history");
    case SidebarMenuItem::keyMemory:
        return QStringLiteral("SidebarMenuItem.keyMemory");
    case SidebarMenuItem::shapeAvatar:
        break;
    }
    return QStringLiteral("SidebarMenuItem.shapeAvatar");
}

// Prefers the avatar with the given code and otherwise takes the first. For a list A, B, C,
// preferring B gives B, while preferring D or nothing gives A; an empty list gives no avatar.
std::optional<UserAvatarBriefResponse> chooseAvatar(const QList<UserAvatarBriefResponse> &list,
                                                    const std::optional<QString> &preferred)
{
    if (preferred) {
        for (const UserAvatarBriefResponse &avatar : list) {
            if (avatar.avatarCode == preferred)
                return avatar;
        }
    }
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}

AvatarSidebarCubit::AvatarSidebarCubit(std::shared_ptr<PlatformAvatarRepository> platform,
                                       std::shared_ptr<PersonalityUserAvatarRepository> avatars,
                                       std::shared_ptr<MemoryRepository> memories)
    : BaseCubit(AvatarSidebarState{}), m_platform(std::move(platform)), m_avatars(std::move(avatars)),
      m_memories(std::move(memories))
{
}

QCoro::Task<std::optional<QString>> AvatarSidebarCubit::savedAvatarId() const
{
    // A selection already in the state wins over the stored one, so reloading the list keeps the
    // avatar in view. Storage is asked when nothing has been selected yet.
    if (state().selectedAvatarCode)
        co_return state().selectedAvatarCode;
    const QString key = StorageKeys::selectedAvatarId;
    std::shared_ptr<KVStorage> storage = co_await StorageFactory::create();
    if (!storage)
        co_return std::nullopt;
    co_return storage->getString(key);
}

// Resets the state to its defaults except for the menu entry, so another account sees none of the
// earlier data while the user stays on the same page.
void AvatarSidebarCubit::forgetAccount()
{
    AvatarSidebarState blank;
    blank.selectedMenuItem = state().selectedMenuItem;
    emit(std::move(blank));
}

QCoro::Task<> AvatarSidebarCubit::loadUserAvatars()
{
    const AccountGuard alive(lifetime(), m_avatarLoads);
    AvatarSidebarState loading = state();
    loading.isLoading = true;
    loading.errorMessage.reset();
    emit(std::move(loading));
    // A local copy keeps the repository alive during the request, even if the cubit is destroyed
    // meanwhile. The other loaders that call a repository do the same.
    const std::shared_ptr<PersonalityUserAvatarRepository> avatars = m_avatars;
    // Stays empty when the request throws. The failure branch below uses that to choose between
    // the message in the answer and the text of the exception.
    std::optional<Result<QList<UserAvatarBriefResponse>>> answer;
    QString thrown;
    try {
        answer.emplace(co_await avatars->listUserAvatars());
    } catch (...) {
        thrown = errorText(std::current_exception());
    }
    if (alive.drops([this] { forgetAccount(); }))
        co_return;
    if (!answer || !answer->isSuccess()) {
        AvatarSidebarState failed = state();
        failed.isLoading = false;
        failed.errorMessage = answer ? answer->error().message : thrown;
        emit(std::move(failed));
        co_return;
    }
    const QList<UserAvatarBriefResponse> list = answer->data();
    const std::optional<QString> preferred = co_await savedAvatarId();
    // Reading the stored code suspends as well, so the check made after the request has to be
    // repeated before the state is touched.
    if (alive.drops([this] { forgetAccount(); }))
        co_return;
    const std::optional<UserAvatarBriefResponse> selected = chooseAvatar(list, preferred);
    AvatarSidebarState next = state();
    next.userAvatars = list;
    if (selected) {
        next.selectedAvatarCode = selected->avatarCode;
        next.selectedAvatar = selected;
    }
    next.isLoading = false;
    emit(std::move(next));
    // Runs after the selection has been emitted, because the loaders discard an answer whose code
    // is neither selectedAvatarCode nor avatarCode in the state.
    if (selected && selected->avatarCode)
        co_await loadSidebarData(*selected->avatarCode);
}

// The avatar is taken by value because the coroutine outlives the call that started it. The choice
// is written to storage first, with isSwitchingAvatar set, and becomes the selection afterwards,
// even if the write throws.
QCoro::Task<> AvatarSidebarCubit::selectAvatar(UserAvatarBriefResponse avatar)
{
    if (avatar.avatarCode == state().selectedAvatarCode)
        co_return;
    const auto alive = lifetime();
    AvatarSidebarState switching = state();
    switching.isSwitchingAvatar = true;
    emit(std::move(switching));
    const QString key = StorageKeys::selectedAvatarId;
    const QString code = avatar.avatarCode.value_or(QString());
    try {
        std::shared_ptr<KVStorage> storage = co_await StorageFactory::create();
        if (storage && alive)
            co_await storage->setString(key, code);
    } catch (...) {
        // Remembering the choice is a convenience; the selection itself goes on.
    }
    if (!alive)
        co_return;
    AvatarSidebarState next = state();
    next.selectedAvatarCode = avatar.avatarCode;
    next.selectedAvatar = avatar;
    next.isSwitchingAvatar = false;
    emit(std::move(next));
    if (avatar.avatarCode)
        co_await loadSidebarData(*avatar.avatarCode);
}

void AvatarSidebarCubit::selectMenuItem(SidebarMenuItem item)
{
    // Choosing the current entry emits nothing, so a view that changed its own look on the click
    // has to restore it itself.
    if (item == state().selectedMenuItem)
        return;
    AvatarSidebarState next = state();
    next.selectedMenuItem = item;
    emit(std::move(next));
}

// Follows avatarCode, which is separate from the selection made in the side bar. The new code is
// emitted before loading starts, so that the answers for it are accepted. An empty or unchanged
// code is ignored.
void AvatarSidebarCubit::onAvatarChanged(std::optional<QString> code)
{
    if (!code || code == state().avatarCode)
        return;
    AvatarSidebarState next = state();
    next.avatarCode = code;
    emit(std::move(next));
    loadSidebarData(*code);
}

QCoro::Task<> AvatarSidebarCubit::loadSidebarData(QString code)
{
    const AccountGuard alive(lifetime(), m_sidebarLoads);
    AvatarSidebarState loading = state();
    loading.isLoading = true;
    loading.errorMessage.reset();
    emit(std::move(loading));
    QString thrown;
    bool failed = false;
    try {
        // The three tasks start when they are called and are awaited afterwards, so they overlap:
        // with answers after 300 and 500 ms and the history after 200 ms, the wait is about 500 ms
        // rather than 1000.
        auto member = loadMemberInfo(code);
        auto summary = loadSummaryStats(code);
        auto history = loadSearchHistory();
        co_await std::move(member);
        co_await std::move(summary);
        co_await std::move(history);
    } catch (...) {
        failed = true;
        thrown = errorText(std::current_exception());
    }
    if (alive.drops([this] { forgetAccount(); }))
        co_return;
    AvatarSidebarState next = state();
    next.isLoading = false;
    if (failed)
        next.errorMessage = thrown;
    emit(std::move(next));
}

// Failures stay silent here: an exception or an unsuccessful answer leaves the earlier card. If
// the user moves from A to B while A's detail is on its way, A's code matches neither code in the
// state and the answer is dropped.
QCoro::Task<> AvatarSidebarCubit::loadMemberInfo(QString code)
{
    const AccountGuard alive(lifetime());
    const std::shared_ptr<PlatformAvatarRepository> platform = m_platform;
    std::optional<Result<AvatarDO>> answer;
    try {
        answer.emplace(co_await platform->getAvatarDetail(code));
    } catch (...) {
        co_return;  // the previous detail stays in view
    }
    if (!alive || !answer->isSuccess())
        co_return;
    // An answer for an avatar no longer in view would show the wrong card.
    if (code != state().selectedAvatarCode && code != state().avatarCode)
        co_return;
    AvatarSidebarState next = state();
    next.avatarDetail = answer->data();
    next.memberInfo = MemberInfo{memberLabelText()};
    emit(std::move(next));
}

// The counter is the number of key memories the memory page lists for the avatar; a
// failed count leaves the one shown before.
QCoro::Task<> AvatarSidebarCubit::loadSummaryStats(QString code)
{
    const AccountGuard alive(lifetime());
    // Stays 0 when there is no memory repository, and that 0 is emitted too. A successful answer
    // without a list also counts as 0, whereas a failed one returns before anything is emitted.
    qint64 count = 0;
    if (const std::shared_ptr<MemoryRepository> memories = m_memories) {
        MemoryProductGetAllRequest request;
        request.userId = code;  // the service keys memories by the avatar
        const Result<MemoryProductGetAllResponse> answer = co_await memories->getAllMemories(request);
        // An answer for an avatar no longer in view would count another's memories.
        if (!alive || answer.isFailure() || (code != state().selectedAvatarCode && code != state().avatarCode))
            co_return;
        count = answer.data().memories.value_or(QList<MemoryItem>()).size();
    }
    AvatarSidebarState next = state();
    next.summaryStats = SummaryStats{count};
    emit(std::move(next));
}

// Waits 200 ms and then publishes two fixed entries. The state is copied after the wait, so
// results that the parallel loaders emitted in the meantime are kept.
QCoro::Task<> AvatarSidebarCubit::loadSearchHistory()
{
    const auto alive = lifetime();
    co_await QCoro::sleepFor(std::chrono::milliseconds(200));
    if (!alive)
        co_return;
    AvatarSidebarState next = state();
    next.searchHistory = placeholderSearchHistory();
    emit(std::move(next));
}

}  // namespace app
