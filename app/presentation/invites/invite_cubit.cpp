/*
 * Keeps one immutable-style state with two independent groups: the invitation data (summary,
 * codes, commission records) and the paged withdrawal records with their busy flags. The
 * invitation loads run side by side and land together or fail together, while withdrawal pages go
 * through a pager whose tickets decide whether an answer still applies. State is replaced by
 * emitting a modified copy of the current one, so work in one group leaves the other as it was.
 * After a co_await the cubit may be gone or the account changed, so methods check that before they
 * touch state again.
 */
#include "app/presentation/invites/invite_cubit.h"

#include "app/core/auth/account_guard.h"

#include "app/data/repositories/auth_user_repository.h"
#include "app/data/repositories/withdraw_repository.h"

#include <QDateTime>

#include <limits>

namespace app {

namespace {

QString inviteLoadFailedPrefix() { return QStringLiteral("加载数据失败: "); }
QString unknownFailure() { return QStringLiteral("未知错误"); }

// One of the three invitation loads, with when it arrived among them.
template <typename T>
struct InviteLoad {
    // An empty value is what marks failure; the failure text may itself be empty.
    std::optional<T> value;
    QString failure;
    // Counts from 1 in order of completion; 0 means the load has not finished.
    int arrival = 0;
};

// Turns a request into a result that carries its own failure. An error result, a thrown request
// and a throwing `convert` all end as text in `failure`, so the caller can await several loads
// without one exception skipping the rest.
template <typename T, typename Entity, typename Convert>
QCoro::Task<InviteLoad<T>> loadPart(QCoro::Task<Result<Entity>> request, std::shared_ptr<int> arrivals, Convert convert)
{
    InviteLoad<T> out;
    try {
        const Result<Entity> result = co_await std::move(request);
        if (result.isSuccess())
            out.value = convert(result.data());
        else
            out.failure = result.error().message;
    } catch (...) {
        out.failure = exceptionText(std::current_exception());
    }
    // Counted after the await, so it reflects who finished first, not who started first. The
    // shared counter is a plain int, so the loads must resume on the same thread.
    out.arrival = ++*arrivals;
    co_return out;
}

QList<InviteCodeInfo> inviteCodesOf(const AvatarInviteInfoResponse &answer)
{
    // Presence decides, not content: an `avatarInviteList` that is present but empty still wins
    // over a filled `avatarInviteCodes`. With neither present the result is an empty list.
    const std::optional<QList<AvatarInviteDetail>> &list = answer.avatarInviteList ? answer.avatarInviteList : answer.avatarInviteCodes;
    QList<InviteCodeInfo> codes;
    for (const AvatarInviteDetail &detail : list.value_or(QList<AvatarInviteDetail>{}))
        codes.append(InviteCodeInfo::fromEntity(detail));
    return codes;
}

QList<CommissionRecord> commissionRecordsOf(const AvatarInviteInfoResponse &answer)
{
    // The preference is the reverse of inviteCodesOf: here `avatarInviteCodes` comes first.
    const std::optional<QList<AvatarInviteDetail>> &list = answer.avatarInviteCodes ? answer.avatarInviteCodes : answer.avatarInviteList;
    QList<CommissionRecord> records;
    // Taken once, so all records of one answer share the same time; it is the local time of
    // conversion, not the time of the earning.
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    for (const AvatarInviteDetail &detail : list.value_or(QList<AvatarInviteDetail>{})) {
        const double commission = detail.totalEarnings.value_or(0);
        // Absent earnings count as 0, so codes that have earned nothing give no record.
        if (commission > 0)
            records.append({detail.avatarCode, QStringLiteral("邀请奖励"), commission, QStringLiteral("已到账"), now});
    }
    return records;
}

}  // namespace

// An unset field in `c` means "keep". The summary and the withdrawal records can therefore be
// replaced here but not cleared; clearing the summary goes through withdrawalsOf.
InviteState InviteState::copyWith(Changes c) const
{
    InviteState next = *this;
    if (c.cancellingId)
        next.cancellingId = *c.cancellingId;
    if (c.commissionSummary)
        next.commissionSummary = c.commissionSummary;
    if (c.isLoadingMoreWithdraw)
        next.isLoadingMoreWithdraw = *c.isLoadingMoreWithdraw;
    if (c.isSubmitting)
        next.isSubmitting = *c.isSubmitting;
    if (c.withdrawCurrentPage)
        next.withdrawCurrentPage = *c.withdrawCurrentPage;
    if (c.withdrawRecords)
        next.withdrawRecords = c.withdrawRecords;
    if (c.withdrawRecordsLoading)
        next.withdrawRecordsLoading = *c.withdrawRecordsLoading;
    if (c.withdrawTotalPages)
        next.withdrawTotalPages = *c.withdrawTotalPages;
    return next;
}

namespace {

// The invitation group as it starts; the withdrawal group of `from` kept.
InviteState withdrawalsOf(const InviteState &from)
{
    InviteState next = from;
    next.isLoading = false;
    next.isRefreshing = false;
    next.error.reset();
    next.commissionSummary.reset();
    next.inviteCodes.reset();
    next.commissionRecords.reset();
    return next;
}

}  // namespace

// Drops the invitation data already shown, unlike refreshing(), which keeps it on screen.
InviteState InviteState::loading() const
{
    InviteState next = withdrawalsOf(*this);
    next.isLoading = true;
    return next;
}

InviteState InviteState::refreshing() const
{
    InviteState next = *this;
    next.isLoading = false;
    next.isRefreshing = true;
    next.error.reset();
    return next;
}

InviteState InviteState::success(QList<CommissionRecord> records, CommissionSummary summary, QList<InviteCodeInfo> codes) const
{
    InviteState next = withdrawalsOf(*this);
    next.commissionRecords = std::move(records);
    next.commissionSummary = summary;
    next.inviteCodes = std::move(codes);
    return next;
}

// Invitation data from an earlier success is dropped too, so hasData() turns false and the next
// refresh starts from loading().
InviteState InviteState::failed(QString message) const
{
    InviteState next = withdrawalsOf(*this);
    next.error = std::move(message);
    return next;
}

// A summary counts as data whatever its amounts, while a list counts only when it has entries.
bool InviteState::hasData() const
{
    return commissionSummary.has_value() || (inviteCodes && !inviteCodes->isEmpty())
           || (commissionRecords && !commissionRecords->isEmpty());
}

// The base is built before the members, so its list copies both pointers before they are moved
// from.
InviteCubit::InviteCubit(std::shared_ptr<AuthUserRepository> authRepository, std::shared_ptr<WithdrawRepository> withdrawRepository,
                         QObject *parent)
    : BaseCubit(withRepositories, {authRepository, withdrawRepository}, InviteState{}, parent),
      m_auth(std::move(authRepository)),
      m_withdraw(std::move(withdrawRepository))
{
}

// The pager and the state are reset together, so the paging position does not outlive the records
// it belongs to.
void InviteCubit::forgetAccount()
{
    m_withdrawPager.reset();
    emit(InviteState{});
}

// A refresh with nothing to show falls back to the loading state, so `isFirstLoad` matters only
// when data exists.
QCoro::Task<> InviteCubit::loadInviteData(bool isFirstLoad)
{
    const AccountGuard alive(lifetime(), m_dataLoads);
    // The coroutine holds its own reference, so the repository outlives the awaits even if the
    // cubit is destroyed.
    const std::shared_ptr<AuthUserRepository> auth = m_auth;
    emit(!isFirstLoad && state().hasData() ? state().refreshing() : state().loading());

    // All three start before any is awaited.
    auto arrivals = std::make_shared<int>(0);
    // QCoro tasks run at once up to their first suspension, so creating these three already sends
    // the requests. Each task owns a share of `arrivals`.
    QCoro::Task<InviteLoad<CommissionSummary>> summaryLoad =
        loadPart<CommissionSummary>(auth->getCommissionSummary(), arrivals, &CommissionSummary::fromResponse);
    QCoro::Task<InviteLoad<QList<InviteCodeInfo>>> codesLoad =
        loadPart<QList<InviteCodeInfo>>(auth->getInvitesInfo(), arrivals, &inviteCodesOf);
    QCoro::Task<InviteLoad<QList<CommissionRecord>>> recordsLoad =
        loadPart<QList<CommissionRecord>>(auth->getInvitationCode(), arrivals, &commissionRecordsOf);
    // The await order does not affect `arrival`, which each load has set for itself; the wait
    // lasts as long as the slowest load.
    const InviteLoad<CommissionSummary> summary = co_await std::move(summaryLoad);
    const InviteLoad<QList<InviteCodeInfo>> codes = co_await std::move(codesLoad);
    const InviteLoad<QList<CommissionRecord>> records = co_await std::move(recordsLoad);
    if (alive.drops([this] { forgetAccount(); }))
        co_return;

    // All or nothing: two good answers and one failure still end in failed().
    if (summary.value && codes.value && records.value) {
        emit(state().success(*records.value, *summary.value, *codes.value));
        co_return;
    }
    QString firstFailure;
    int firstArrival = std::numeric_limits<int>::max();
    // Keeps the failure that arrived earliest. If the codes succeed at 1, the records fail at 2
    // and the summary fails at 3, the summary's text is taken first and then replaced by the
    // records' text, since 2 < 3.
    auto consider = [&](bool failed, const QString &failure, int arrival) {
        if (failed && arrival < firstArrival) {
            firstArrival = arrival;
            firstFailure = failure;
        }
    };
    consider(!summary.value, summary.failure, summary.arrival);
    consider(!codes.value, codes.failure, codes.arrival);
    consider(!records.value, records.failure, records.arrival);
    emit(state().failed(inviteLoadFailedPrefix() + firstFailure));
}

QCoro::Task<> InviteCubit::refresh() { return loadInviteData(false); }

QCoro::Task<> InviteCubit::refreshWithdrawRecords() { return loadWithdrawPage(PageLoad::refresh); }

QCoro::Task<> InviteCubit::loadMoreWithdrawRecords() { return loadWithdrawPage(PageLoad::more); }

QCoro::Task<> InviteCubit::loadWithdrawPage(PageLoad load)
{
    // Comes before the emit below, which reads its two loading flags from the pager. Without a
    // ticket nothing is requested and the state stays unchanged.
    const std::optional<Pager::Ticket> ticket = m_withdrawPager.begin(load);
    if (!ticket)
        co_return;
    auto alive = lifetime();
    const std::shared_ptr<WithdrawRepository> repository = m_withdraw;
    emit(state().copyWith({.isLoadingMoreWithdraw = m_withdrawPager.isLoadingMore(), .withdrawRecordsLoading = m_withdrawPager.isRefreshing()}));
    std::optional<WithdrawRecordsPageEntity> page;
    try {
        const Result<WithdrawRecordsPageEntity> result = co_await repository->getWithdrawRecords(WithdrawRecordsRequestEntity{ticket->page()});
        if (result.isSuccess())
            page = result.data();
    } catch (...) {
    }
    if (!alive)
        co_return;
    const Pager::Answer answer = m_withdrawPager.accept(*ticket);
    if (answer == Pager::Answer::signedOut)
        emit(InviteState{});
    // A signed-out answer also leaves here, after its blank state was emitted; other answers that
    // do not apply change nothing.
    if (answer != Pager::Answer::apply)
        co_return;
    // Failures are silent: what is shown stays.
    if (!page)
        m_withdrawPager.fail(*ticket);
    // Read after the await, so the page joins the records as they are now. If nothing was ever
    // loaded and this load fails, it stays unset and copyWith keeps the field as it is.
    std::optional<QList<WithdrawRecord>> records = state().withdrawRecords;
    // The last argument tells whether pages remain: true for page 2 of 3, false for page 3 of 3.
    if (page)
        records = m_withdrawPager.land(*ticket, records.value_or(QList<WithdrawRecord>{}), withdrawRecordsOf(*page), ticket->page() < page->pages);
    // The flags and the current page are read again here because fail() or land() has just settled
    // the ticket.
    emit(state().copyWith({.isLoadingMoreWithdraw = m_withdrawPager.isLoadingMore(),
                           .withdrawCurrentPage = m_withdrawPager.currentPage(),
                           .withdrawRecords = std::move(records),
                           .withdrawRecordsLoading = m_withdrawPager.isRefreshing(),
                           .withdrawTotalPages = page ? page->pages : state().withdrawTotalPages}));
}

// Marks `id` as being cancelled for the length of the request. An error, an exception and a
// successful answer carrying false all return false, without a message.
QCoro::Task<bool> InviteCubit::cancelWithdraw(qint64 id)
{
    auto alive = lifetime();
    const std::shared_ptr<WithdrawRepository> repository = m_withdraw;
    // A typed empty optional says "set to no id"; a bare std::nullopt would read as "unchanged" in
    // copyWith and leave the row marked.
    const std::optional<qint64> none;
    emit(state().copyWith({.cancellingId = std::optional<qint64>(id)}));
    bool done = false;
    try {
        const Result<bool> result = co_await repository->cancelWithdraw(id);
        done = result.isSuccess() && result.data();
    } catch (...) {
        done = false;
    }
    // False here only means the cubit is gone; the request itself may have succeeded.
    if (!alive)
        co_return false;
    if (!done) {
        emit(state().copyWith({.cancellingId = none}));
        co_return false;
    }
    // Every loaded page stays: only the cancelled application changes.
    emit(state().copyWith(
        {.cancellingId = none, .withdrawRecords = withCancelled(state().withdrawRecords.value_or(QList<WithdrawRecord>{}), id)}));
    // Not awaited: the task carries on by itself, so the caller gets its answer without waiting
    // for the new summary.
    refreshSummaryQuietly();
    co_return true;
}

// Returns the failure text, or nothing on success. The request is taken by value so that it lives
// in the coroutine across the await.
QCoro::Task<std::optional<QString>> InviteCubit::applyWithdraw(WithdrawApplyRequestEntity request)
{
    auto alive = lifetime();
    const std::shared_ptr<WithdrawRepository> repository = m_withdraw;
    emit(state().copyWith({.isSubmitting = true}));
    std::optional<QString> failure;
    try {
        const Result<QString> result = co_await repository->applyWithdraw(request);
        // An empty message is replaced so that the caller has something to show.
        if (result.isFailure())
            failure = result.error().message.isEmpty() ? unknownFailure() : result.error().message;
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (!alive)
        co_return failure;
    if (failure) {
        emit(state().copyWith({.isSubmitting = false}));
        co_return failure;
    }
    // `isSubmitting` stays true until this reload ends, so the form remains busy while the list
    // catches up.
    co_await refreshWithdrawRecords();
    // The reload was another suspension, so the earlier check no longer holds.
    if (!alive)
        co_return std::nullopt;
    refreshSummaryQuietly();
    emit(state().copyWith({.isSubmitting = false}));
    co_return std::nullopt;
}

// Touches no state and uses no member after the await, so it needs no lifetime check. An error and
// an exception both come back as an empty result.
QCoro::Task<std::optional<VerifyIdCardEntity>> InviteCubit::verifyIdCard(IdCardCheck check)
{
    const std::shared_ptr<WithdrawRepository> repository = m_withdraw;
    try {
        const Result<VerifyIdCardEntity> result = co_await repository->verifyIdCard(check.name, check.idNumber);
        if (result.isSuccess())
            co_return result.data();
    } catch (...) {
    }
    co_return std::nullopt;
}

// Replaces only the summary. On failure the old one stays and no error is shown, as the withdrawal
// action that started this has already succeeded.
QCoro::Task<> InviteCubit::refreshSummaryQuietly()
{
    const AccountGuard alive(lifetime());
    const std::shared_ptr<AuthUserRepository> auth = m_auth;
    try {
        const Result<CommissionSummaryResponse> result = co_await auth->getCommissionSummary();
        if (alive.drops([this] { forgetAccount(); }))
            co_return;
        if (result.isSuccess())
            emit(state().copyWith({.commissionSummary = CommissionSummary::fromResponse(result.data())}));
    } catch (...) {
    }
}

}  // namespace app
