/*
 * Runs the matchmaking flow as coroutines that read and publish one shared DatingMatchState.
 * loadData stores the avatar and starts the plaza list and the quick match side by side; a
 * successful match with a partner code leads on to the partner's profile and tags. Confirming
 * creates the group chat from the current match, then polls for its session. Every coroutine takes
 * a lifetime() guard before suspending and tests it before touching members again, and each result
 * is merged into a freshly read state so that concurrent updates are kept.
 */
#include "app/presentation/dating/dating_match_cubit.h"

#include "app/core/services/toast/toast_util.h"

#include <QRandomGenerator>

namespace app {

QString datingGroupName(const QString &ownName, const QString &partnerName)
{
    return ownName + QStringLiteral("和") + partnerName + QStringLiteral("的相亲群");
}

namespace {
// A bound of 0 or less yields 0 without asking the generator, whose range would be empty.
int systemRandomBelow(int bound) { return bound > 0 ? int(QRandomGenerator::global()->bounded(bound)) : 0; }
}  // namespace

DatingMatchCubit::DatingMatchCubit(std::shared_ptr<DatingRepository> dating, std::shared_ptr<GroupChatRepository> groups,
                                   std::shared_ptr<MonotonicClock> clock, RandomBelow random, QObject *parent)
    : BaseCubit(DatingMatchState{}, parent), m_dating(std::move(dating)), m_groups(std::move(groups)),
      m_clock(clock ? std::move(clock) : MonotonicClock::system()),
      m_random(random ? std::move(random) : RandomBelow(systemRandomBelow))
{
}

// Missing lists are skipped and duplicates are kept, so a tag that is both a hobby and a lifestyle
// entry appears twice.
QStringList DatingMatchCubit::tagsOf(const DatingProfileVO &profile)
{
    QStringList tags = profile.hobbies.value_or(QStringList());
    if (profile.dialogueExtract) {
        const DialogueExtract &e = *profile.dialogueExtract;
        for (const std::optional<QStringList> *list : {&e.lifestyle, &e.valueTags, &e.personalityTraits}) {
            if (*list)
                tags += **list;
        }
    }
    return tags;
}

// `random(i + 1)` may return i itself, so a tag can stay in place. Five tags split 3 and 2; a
// single tag goes to the first half and leaves the second empty.
std::pair<QStringList, QStringList> DatingMatchCubit::splitTags(QStringList tags, const RandomBelow &random)
{
    // Fisher-Yates over the whole list.
    for (qsizetype i = tags.size() - 1; i > 0; --i)
        tags.swapItemsAt(i, random(int(i + 1)));
    const qsizetype first = (tags.size() + 1) / 2;
    return {tags.mid(0, first), tags.mid(first)};
}

void DatingMatchCubit::loadData(const QString &avatarCode, const QString &name, const QString &avatarUrl)
{
    m_avatarCode = avatarCode;
    m_name = name;
    m_avatarUrl = avatarUrl;
    // Neither task is awaited: QCoro tasks start at once and run on after the returned Task is
    // dropped.
    fetchPlazaList();
    fetchMatch();
}

QCoro::Task<> DatingMatchCubit::fetchPlazaList()
{
    auto alive = lifetime();
    // The local copy keeps the repository alive while the request is suspended, even if the cubit
    // is destroyed meanwhile.
    const std::shared_ptr<DatingRepository> repo = m_dating;
    const Result<PlazaListResp> result = co_await repo->getPlazaList();
    if (!alive || result.isFailure())
        co_return;
    DatingMatchState s = state();
    s.plazaList = result.data().content;
    emit(std::move(s));
}

QCoro::Task<> DatingMatchCubit::fetchMatch()
{
    if (!m_avatarCode)
        co_return;
    auto alive = lifetime();
    DatingMatchState loading = state();
    loading.isLoading = true;
    emit(std::move(loading));
    QuickForwardMatchReq request;
    request.avatarCode = m_avatarCode;
    const std::shared_ptr<DatingRepository> repo = m_dating;
    const Result<PlazaQuickMatchDetail> result = co_await repo->quickForwardMatch(request);
    if (!alive)
        co_return;
    // The state is read again rather than reusing the one from before the request, because the
    // plaza list may have arrived in between.
    DatingMatchState s = state();
    s.isLoading = false;
    if (result.isFailure()) {
        if (!isClosed())
            ToastUtil::showError(result.error().message);
        s.status = DatingMatchStatus::failure;
        emit(std::move(s));
        co_return;
    }
    s.matchDetail = result.data();
    s.status = DatingMatchStatus::success;
    emit(std::move(s));
    // The match is already published with isLoading false, so it can be shown before the profile
    // and tags arrive.
    if (result.data().avatarCode)
        co_await fetchMatchProfile(*result.data().avatarCode);
}

// `partnerCode` is taken by value because it is compared again after the suspension.
QCoro::Task<> DatingMatchCubit::fetchMatchProfile(QString partnerCode)
{
    auto alive = lifetime();
    const std::shared_ptr<DatingRepository> repo = m_dating;
    const Result<ProfilePreferenceMergedVO> result = co_await repo->getProfileAndPreference(partnerCode);
    if (!alive || result.isFailure())
        co_return;
    // Another match has come since: its partner's tags are the ones to show.
    if (!state().matchDetail || state().matchDetail->avatarCode != partnerCode)
        co_return;
    DatingMatchState s = state();
    s.matchProfile = result.data();
    if (result.data().profile) {
        const QStringList tags = tagsOf(*result.data().profile);
        // With no tags both halves keep their previous value, which after refreshMatch is unset
        // rather than an empty list.
        if (!tags.isEmpty()) {
            auto [first, second] = splitTags(tags, m_random);
            s.matchTags1 = first;
            s.matchTags2 = second;
        }
    }
    emit(std::move(s));
}

void DatingMatchCubit::refreshMatch()
{
    if (!m_avatarCode)
        return;
    // The old match is cleared before the new request, so a profile reply still under way for it
    // finds no matchDetail and is dropped.
    DatingMatchState s = state();
    s.matchDetail.reset();
    s.matchProfile.reset();
    s.matchTags1.reset();
    s.matchTags2.reset();
    emit(std::move(s));
    fetchMatch();
}

QCoro::Task<std::optional<PlazaCreateGroupResp>> DatingMatchCubit::confirmChat()
{
    if (!m_avatarCode || !state().matchDetail)
        co_return std::nullopt;
    auto alive = lifetime();
    // Everything needed from `match` is copied into the request before the co_await, as the state
    // may be replaced during it.
    const PlazaQuickMatchDetail &match = *state().matchDetail;
    ConfirmGroupChatReq request;
    request.sourceAvatarCode = *m_avatarCode;
    request.targetUserId = match.userId;
    request.targetAvatarCode = match.avatarCode;
    request.groupName = datingGroupName(m_name, match.displayName.value_or(QString()));
    request.matchmakerAvatarUrl = m_avatarUrl;
    const std::shared_ptr<DatingRepository> repo = m_dating;
    const Result<PlazaCreateGroupResp> result = co_await repo->confirmDatingGroupChat(request);
    if (result.isFailure()) {
        // The screen may have gone; the service's word still reaches the user.
        ToastUtil::showError(result.error().message);
        co_return std::nullopt;
    }
    if (!alive)
        co_return std::nullopt;
    co_return result.data();
}

// Looks up the group's session after each wait. From retryCount 0 that is up to three lookups
// after 100, 500 and 1000 ms; from 2 it is one lookup after 1000 ms, and from 3 none. The limit of
// 3 must match the length of kSessionWaitsMs, which `attempt` indexes.
QCoro::Task<std::optional<QString>> DatingMatchCubit::getSessionIdWithRetry(QString groupId, int retryCount)
{
    auto alive = lifetime();
    const std::shared_ptr<GroupChatRepository> groups = m_groups;
    const std::shared_ptr<MonotonicClock> clock = m_clock;
    const QString path = QString(QLatin1Char('1'));
    for (int attempt = retryCount; attempt < 3; ++attempt) {
        ClockWait wait(clock, kSessionWaitsMs[attempt]);
        co_await wait;
        if (!alive)
            co_return std::nullopt;
        GroupSessionCreateQuery query;
        query.groupId = groupId;
        query.type = 1;
        const Result<QList<AiChatSession>> result = co_await groups->listGroupSessionHistory(path, query);
        if (!alive)
            co_return std::nullopt;
        // A failed request, an empty list and a missing or empty id all count as "not there yet"
        // and lead to the next attempt.
        if (result.isSuccess() && !result.data().isEmpty()) {
            const std::optional<QString> id = result.data().first().id;
            if (id && !id->isEmpty())
                co_return *id;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ChatSessionResult>> DatingMatchCubit::confirmChatAndGetSession()
{
    auto alive = lifetime();
    DatingMatchState busy = state();
    busy.isChatting = true;
    emit(std::move(busy));
    const std::optional<PlazaCreateGroupResp> created = co_await confirmChat();
    std::optional<ChatSessionResult> outcome;
    if (alive && created && created->groupId) {
        const QString groupId = *created->groupId;
        const std::optional<QString> sessionId = co_await getSessionIdWithRetry(groupId);
        // A session that was not found still gives a result with the group id and an empty
        // sessionId; only a missing group leaves `outcome` unset.
        outcome = ChatSessionResult{groupId, sessionId,
                                    created->conversationId ? std::optional<QString>(QString::number(*created->conversationId))
                                                            : std::nullopt};
    }
    if (!alive)
        co_return std::nullopt;
    // Reached after success and failure alike, so isChatting is cleared whenever the cubit is
    // still alive.
    DatingMatchState done = state();
    done.isChatting = false;
    emit(std::move(done));
    co_return outcome;
}

}  // namespace app
