/*
 * Holds the state behind choosing members: it searches avatars page by page or filters a group's
 * loaded members, tracks the selection, and then creates a group, adds members or removes them.
 * init() sets the mode, which decides between remote search and local filtering. Changes go
 * through publish(), which builds a new state with copyWith(). Requests are coroutines that keep
 * their repository in a local pointer and, after waiting, check that the cubit is still alive
 * before touching it. The selection is separate from the visible rows, so it outlasts a new
 * search.
 */
#include "app/presentation/group/select_member_cubit.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/services/toast/toast_util.h"
#include "app/presentation/group/group_setting_cubit.h"

#include <exception>

namespace app {

namespace {

QString orEmpty(const std::optional<QString> &value) { return value.value_or(QString()); }

// The text of what a request threw.
QString thrownText(const std::exception_ptr &error)
{
    try {
        // Rethrowing is the way to get at the type behind the pointer, which must not be null.
        // AppException comes first so that its message() is used; anything that is not a standard
        // exception yields an empty text.
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QString();
}

QString searchFailedText() { return QStringLiteral("搜索失败，请稍后重试"); }
QString membersFailedText() { return QStringLiteral("加载成员失败"); }
QString noGroupText() { return QStringLiteral("群组ID无效"); }

bool hasGroup(const std::optional<QString> &groupId) { return groupId && !groupId->isEmpty(); }

}  // namespace

// The avatar code becomes the id, so it is what the selection, the filter against
// existingMemberIds and the invitations work with. Missing fields turn into empty strings.
MemberItem MemberItem::fromAvatar(const AvatarDO &avatar)
{
    return {orEmpty(avatar.avatarCode), orEmpty(avatar.name), orEmpty(avatar.avatarUrl), orEmpty(avatar.briefIntroduction), {}};
}

// Members carry no introduction here, so filterLocally() can match them by name only.
MemberItem MemberItem::fromMember(const GroupMemberResp &member)
{
    return {orEmpty(member.userId), orEmpty(member.name), orEmpty(member.picture), QString(), {}};
}

// An unset field in the changes means "leave as it is", with error as the exception. Callers
// therefore name just the fields they mean to alter.
SelectMemberState SelectMemberState::copyWith(Changes c) const
{
    SelectMemberState s = *this;
    if (c.allMembers)
        s.allMembers = *c.allMembers;
    if (c.originalMembers)
        s.originalMembers = *c.originalMembers;
    if (c.selectedMemberIds)
        s.selectedMemberIds = *c.selectedMemberIds;
    if (c.selectedMembersDetail)
        s.selectedMembersDetail = *c.selectedMembersDetail;
    if (c.searchKeyword)
        s.searchKeyword = *c.searchKeyword;
    if (c.currentPage)
        s.currentPage = *c.currentPage;
    if (c.totalPages)
        s.totalPages = *c.totalPages;
    if (c.hasMore)
        s.hasMore = *c.hasMore;
    if (c.loadingStatus)
        s.loadingStatus = *c.loadingStatus;
    // Copied even when unset, so a publish that doesn't pass an error clears the old one. Code
    // that must keep it has to hand it over again, as loadDomainList() does.
    s.error = c.error;
    if (c.mode)
        s.mode = *c.mode;
    // An unset id means no change, so a group id once set can be replaced this way but not
    // removed.
    if (c.groupId)
        s.groupId = c.groupId;
    if (c.existingMemberIds)
        s.existingMemberIds = *c.existingMemberIds;
    if (c.isCreatingGroup)
        s.isCreatingGroup = *c.isCreatingGroup;
    if (c.createdGroupId)
        s.createdGroupId = c.createdGroupId;
    if (c.selectedDomain)
        s.selectedDomain = c.selectedDomain;
    // An unset domain already means "no change", so going back to no domain needs its own flag. It
    // is applied last and wins if both are given.
    if (c.clearSelectedDomain)
        s.selectedDomain.reset();
    if (c.domainList)
        s.domainList = *c.domainList;
    return s;
}

// Up to three names are joined, but the number counts everyone: A, B, C and D give "A、B、C 等4人",
// and A alone gives "A 等1人".
QString generatedGroupName(const QList<MemberItem> &chosen)
{
    if (chosen.isEmpty())
        return QStringLiteral("群聊");
    QStringList names;
    for (qsizetype i = 0; i < chosen.size() && i < 3; ++i)
        names.append(chosen[i].name);
    return names.join(QStringLiteral("、")) + QStringLiteral(" 等") + QString::number(chosen.size()) + QStringLiteral("人");
}

SelectMemberCubit::SelectMemberCubit(std::shared_ptr<PlatformAvatarRepository> avatars,
                                     std::shared_ptr<GroupChatRepository> groups,
                                     std::shared_ptr<CodeTableRepository> codeTables, std::shared_ptr<AuthCubit> auth,
                                     QObject *parent)
    : Cubit({}, parent), m_avatars(std::move(avatars)), m_groups(std::move(groups)), m_codeTables(std::move(codeTables)),
      m_auth(std::move(auth))
{
}

SelectMemberCubit::~SelectMemberCubit() = default;

void SelectMemberCubit::publish(SelectMemberState::Changes changes)
{
    // A closed cubit drops the change. emit() replaces the state, so values needed after a publish
    // are better copied out beforehand than held by reference.
    if (!isClosed())
        emit(state().copyWith(std::move(changes)));
}

void SelectMemberCubit::init(SelectMemberMode mode, std::optional<QString> groupId, QStringList existingMemberIds)
{
    // Mode and group are published before any loading starts, since search() and searchAvatars()
    // read them from the state.
    SelectMemberState::Changes c{.mode = mode, .existingMemberIds = existingMemberIds};
    c.groupId = groupId;
    publish(std::move(c));
    loadDomainList();
    // Removal without a group id also ends up in search(), which then filters an empty member list
    // and makes no request.
    if (mode == SelectMemberMode::removeMember && groupId)
        loadExistingMembers(*groupId);
    else
        search(QString());
}

QCoro::Task<> SelectMemberCubit::loadDomainList()
{
    // The guard tells, after a co_await, whether this object still exists. The local pointer below
    // keeps the repository alive for the whole request even if the cubit goes.
    auto alive = m_lifetime.guard();
    const std::shared_ptr<CodeTableRepository> tables = m_codeTables;
    try {
        const Result<QList<CodeTableRespVO>> result = co_await tables->getV2CodeTablesByCode(QStringLiteral("fs_type"));
        if (alive && result.isSuccess())
            publish({.error = state().error, .domainList = result.data()});  // keeps a search's error
    } catch (...) {
        // Without domains the filter stays hidden; searching works as before.
    }
}

void SelectMemberCubit::search(const QString &keyword)
{
    // The keyword goes into the state first because both paths below read it from there.
    publish({.searchKeyword = keyword});
    if (state().mode == SelectMemberMode::removeMember)
        filterLocally();
    else
        searchAvatars(true);
}

void SelectMemberCubit::filterLocally()
{
    // Matching ignores case and surrounding spaces. It starts from originalMembers, not from the
    // visible rows, so shortening the keyword brings members back.
    const QString keyword = state().searchKeyword.trimmed().toLower();
    QList<MemberItem> rows;
    if (keyword.isEmpty()) {
        rows = state().originalMembers;
    } else {
        for (const MemberItem &m : state().originalMembers) {
            if (m.name.toLower().contains(keyword) || m.introduction.toLower().contains(keyword))
                rows.append(m);
        }
    }
    // No match still counts as success, with an empty list; the selection is left alone.
    publish({.allMembers = rows, .loadingStatus = SelectMemberLoadingStatus::success});
}

QCoro::Task<> SelectMemberCubit::searchAvatars(bool refresh)
{
    auto alive = m_lifetime.guard();
    const QString keyword = state().searchKeyword.trimmed();
    // currentPage moves only with a successful answer, so after a page fails to load, the next
    // attempt asks for that same page.
    const int page = refresh ? 1 : state().currentPage + 1;
    // A refresh takes a new number, while loading more carries the current one. If page 2 is
    // requested under number 3 and the user then types, the refresh makes it 4, and the late page
    // 2 is dropped instead of being added to the new results.
    const quint64 serial = refresh ? ++m_searchSerial : m_searchSerial;
    publish({.loadingStatus = refresh ? SelectMemberLoadingStatus::loading : SelectMemberLoadingStatus::loadingMore});
    const std::shared_ptr<PlatformAvatarRepository> avatars = m_avatars;
    const std::optional<QString> domain = state().selectedDomain;
    // The exception is only stored here and handled further down, so that nothing touches the
    // object before the check that it is alive and that the search is still current.
    std::exception_ptr thrown;
    std::optional<Result<IPage<AvatarDO>>> answer;
    try {
        answer.emplace(co_await avatars->findPageByParam(page, keyword, domain));
    } catch (...) {
        thrown = std::current_exception();
    }
    // A newer search has started since: its answer is the one the field asks for.
    if (!alive || isClosed() || serial != m_searchSerial)
        co_return;
    if (thrown) {
        publish({.loadingStatus = SelectMemberLoadingStatus::failure, .error = searchFailedText()});
        co_return;
    }
    if (!answer->isSuccess()) {
        publish({.loadingStatus = SelectMemberLoadingStatus::failure, .error = answer->error().message});
        co_return;
    }
    const IPage<AvatarDO> &p = answer->data();
    // A refresh starts from nothing; a further page is added after the rows shown now.
    QList<MemberItem> rows = refresh ? QList<MemberItem>() : state().allMembers;
    // People already in the group are left out only when adding. A page can thus add fewer rows
    // than it has records, or none.
    const bool dropExisting = state().mode == SelectMemberMode::addMember;
    for (const AvatarDO &avatar : p.records.value_or(QList<AvatarDO>())) {
        MemberItem item = MemberItem::fromAvatar(avatar);
        if (dropExisting && state().existingMemberIds.contains(item.id))
            continue;
        rows.append(std::move(item));
    }
    // The page number in the answer wins over the requested one. Without a page total, pages is 0
    // and hasMore becomes false, so paging stops; page 2 of 3 leaves it true.
    const int current = p.current ? int(*p.current) : page;
    const int pages = int(p.pages.value_or(0));
    // Must be read before rows is moved into the changes below. It covers the whole list, not just
    // the newest page.
    const bool empty = rows.isEmpty();
    publish({.allMembers = std::move(rows),
             .currentPage = current,
             .totalPages = pages,
             .hasMore = current < pages,
             .loadingStatus = empty ? SelectMemberLoadingStatus::empty : SelectMemberLoadingStatus::success});
}

QCoro::Task<> SelectMemberCubit::loadMore()
{
    const SelectMemberState &s = state();
    // Callers may ask as often as they like, for example on each scroll: while a search runs,
    // after the last page or in removal mode they get a task that is already finished.
    if (s.loadingStatus == SelectMemberLoadingStatus::loading || s.loadingStatus == SelectMemberLoadingStatus::loadingMore ||
        !s.hasMore || s.mode == SelectMemberMode::removeMember)
        return []() -> QCoro::Task<> { co_return; }();
    return searchAvatars(false);
}

QCoro::Task<> SelectMemberCubit::refreshSearch()
{
    if (state().mode != SelectMemberMode::removeMember)
        return searchAvatars(true);
    if (state().groupId)
        return loadExistingMembers(*state().groupId);
    return []() -> QCoro::Task<> { co_return; }();
}

void SelectMemberCubit::selectDomain(std::optional<QString> value)
{
    SelectMemberState::Changes c;
    // A missing value must raise the clear flag, because copyWith() would take an unset domain as
    // "unchanged" and keep the old filter.
    if (value)
        c.selectedDomain = value;
    else
        c.clearSelectedDomain = true;
    publish(std::move(c));
    searchAvatars(true);
}

// The ids and the details are changed and published together so they stay in step: removeMembers()
// works from the ids, createGroup() and addMembers() from the details. Choosing the same id a
// second time takes it out.
void SelectMemberCubit::toggleMember(const MemberItem &item)
{
    QStringList ids = state().selectedMemberIds;
    QList<MemberItem> detail = state().selectedMembersDetail;
    if (ids.contains(item.id)) {
        ids.removeOne(item.id);
        detail.removeIf([&item](const MemberItem &m) { return m.id == item.id; });
    } else {
        ids.append(item.id);
        detail.append(item);
    }
    publish({.selectedMemberIds = ids, .selectedMembersDetail = detail});
}

// The id is taken by value because it comes from the state, which the first publish below
// replaces, and it has to last through the wait.
QCoro::Task<> SelectMemberCubit::loadExistingMembers(QString groupId)
{
    auto alive = m_lifetime.guard();
    publish({.loadingStatus = SelectMemberLoadingStatus::loading});
    const std::shared_ptr<GroupChatRepository> groups = m_groups;
    std::optional<Result<GroupDetailResp>> answer;
    bool threw = false;
    try {
        answer.emplace(co_await groups->getGroupDetail(groupId));
    } catch (...) {
        threw = true;
    }
    if (!alive || isClosed())
        co_return;
    if (threw) {
        publish({.loadingStatus = SelectMemberLoadingStatus::failure, .error = membersFailedText()});
        co_return;
    }
    if (!answer->isSuccess()) {
        publish({.loadingStatus = SelectMemberLoadingStatus::failure, .error = answer->error().message});
        co_return;
    }
    // The conditional yields a copy here, and binding it to a const reference keeps that copy
    // alive to the end of the function. Without an auth cubit it is simply empty.
    const std::optional<UserInfo> &user = m_auth ? m_auth->state().userInfo : std::optional<UserInfo>();
    const QString me = user && user->userId ? *user->userId : QString();
    QList<MemberItem> rows;
    QStringList ids;
    for (const GroupMemberResp &m : answer->data().members.value_or(QList<GroupMemberResp>())) {
        // Only members whose active equals true become rows, and the current user is left out so
        // as not to be offered for removal. With no known user, me is empty, which leaves out
        // members without an id as well.
        if (m.active != true || orEmpty(m.userId) == me)
            continue;
        rows.append(MemberItem::fromMember(m));
        ids.append(rows.last().id);
    }
    // Both lists start out equal; filterLocally() later narrows allMembers and falls back on
    // originalMembers.
    publish({.allMembers = rows,
             .originalMembers = rows,
             .hasMore = false,
             .loadingStatus = SelectMemberLoadingStatus::success,
             .existingMemberIds = ids});
}

// Returns true only once the group exists, with its id already in the state by then. Failures end
// up in the state's error, unlike in addMembers() and removeMembers(), which show a toast.
QCoro::Task<bool> SelectMemberCubit::createGroup(AuthCubit *auth, QString name)
{
    if (state().selectedMembersDetail.isEmpty())
        co_return false;
    auto alive = m_lifetime.guard();
    publish({.isCreatingGroup = true});
    // Copied before the request, so auth is not used after the wait and need not outlive it.
    const std::optional<UserInfo> user = auth ? auth->state().userInfo : std::nullopt;
    CreateAiGroupReq req;
    req.creatorId = user ? orEmpty(user->userId) : QString();
    // The nickname is preferred, then the username, then an empty name.
    req.creatorName = user ? user->nickname.value_or(user->username.value_or(QString())) : QString();
    if (user && user->avatar)
        req.creatorAvatar = user->avatar;
    req.groupName = name;
    for (const MemberItem &m : state().selectedMembersDetail)
        req.aiAgents.append({.avatarCode = m.id, .avatarName = m.name, .avatarUrl = m.avatarUrl});
    const std::shared_ptr<GroupChatRepository> groups = m_groups;
    std::optional<Result<CreateGroupResp>> answer;
    std::exception_ptr thrown;
    try {
        answer.emplace(co_await groups->createAiGroup(std::move(req)));
    } catch (...) {
        thrown = std::current_exception();
    }
    if (!alive || isClosed())
        co_return false;
    if (thrown) {
        publish({.error = QStringLiteral("创建群组失败: ") + thrownText(thrown), .isCreatingGroup = false});
        co_return false;
    }
    if (!answer->isSuccess()) {
        publish({.error = answer->error().message, .isCreatingGroup = false});
        co_return false;
    }
    publish({.isCreatingGroup = false, .createdGroupId = answer->data().groupId});
    co_return true;
}

QCoro::Task<bool> SelectMemberCubit::addMembers()
{
    if (state().selectedMembersDetail.isEmpty())
        co_return false;
    if (!hasGroup(state().groupId)) {
        ToastUtil::showError(noGroupText());
        co_return false;
    }
    auto alive = m_lifetime.guard();
    publish({.isCreatingGroup = true});
    // The choice and the group id are copied before the first wait, so ticking members meanwhile
    // doesn't alter the request.
    const QList<MemberItem> chosen = state().selectedMembersDetail;
    const QString groupId = *state().groupId;
    std::exception_ptr thrown;
    std::optional<Result<QString>> answer;
    try {
        const QString operatorId = co_await storedUserId();
        // Checked between the two waits because m_groups is read next, which needs the cubit to
        // exist.
        if (!alive)
            co_return false;
        InviteUsersReq req{.operatorId = operatorId, .groupId = groupId, .members = {}};
        for (const MemberItem &m : chosen)
            req.members.append({.userId = m.id, .nickName = m.name, .avatarUrl = m.avatarUrl});
        const std::shared_ptr<GroupChatRepository> groups = m_groups;
        answer.emplace(co_await groups->inviteUsers(std::move(req)));
    } catch (...) {
        thrown = std::current_exception();
    }
    if (!alive || isClosed())
        co_return false;
    // The busy flag goes down before the outcome is looked at, so failure and success both end the
    // busy state.
    publish({.isCreatingGroup = false});
    if (thrown) {
        ToastUtil::showError(QStringLiteral("添加成员失败: ") + thrownText(thrown));
        co_return false;
    }
    if (!answer->isSuccess()) {
        ToastUtil::showError(answer->error().message);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> SelectMemberCubit::removeMembers()
{
    if (state().selectedMemberIds.isEmpty())
        co_return false;
    if (!hasGroup(state().groupId)) {
        ToastUtil::showError(noGroupText());
        co_return false;
    }
    auto alive = m_lifetime.guard();
    publish({.isCreatingGroup = true});
    const QStringList ids = state().selectedMemberIds;
    const QString groupId = *state().groupId;
    const std::shared_ptr<GroupChatRepository> groups = m_groups;
    std::optional<QString> failure;
    try {
        // Ids go out one request at a time and the first failure ends the loop, without undoing
        // what came before. If B fails among A, B and C, A has been removed, C was not asked for,
        // and the result is false.
        for (const QString &id : ids) {
            RemoveAvatarReq req{.groupId = groupId, .avatarId = id};
            const Result<QString> answer = co_await groups->removeAvatar(std::move(req));
            // If the cubit goes away between two requests, the remaining ids are not sent.
            if (!alive)
                co_return false;
            if (!answer.isSuccess()) {
                failure = answer.error().message;
                break;
            }
        }
    } catch (...) {
        failure = QStringLiteral("移除成员失败: ") + thrownText(std::current_exception());
    }
    if (!alive || isClosed())
        co_return false;
    // Rows and selection are left as they are, also after success; true merely tells the caller
    // that every chosen id was accepted.
    publish({.isCreatingGroup = false});
    if (failure) {
        ToastUtil::showError(*failure);
        co_return false;
    }
    co_return true;
}

}  // namespace app
