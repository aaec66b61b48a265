#pragma once
// The invitation holder of the invites page: the commission summary, the invite codes
// and the client-made commission records, loaded together; and on the desktop the
// user's withdrawals (paged records, cancellation, identity check, application).
// The two field groups are written apart: an invitation load carries the withdrawal
// fields over unchanged.
#include "app/core/auth/account_guard.h"
#include "app/core/cubit/base_cubit.h"
#include "app/core/cubit/pager.h"
#include "app/data/entity/withdraw_entity.h"
#include "app/presentation/invites/invite_records.h"
#include "app/presentation/invites/withdraw_records.h"

#include <memory>

#include <qcoro/qcorotask.h>

namespace app {

class AuthUserRepository;
class WithdrawRepository;

struct InviteState {
    bool isLoading = false;
    bool isRefreshing = false;
    std::optional<QString> error;
    std::optional<CommissionSummary> commissionSummary;
    std::optional<QList<InviteCodeInfo>> inviteCodes;
    std::optional<QList<CommissionRecord>> commissionRecords;
    std::optional<QList<WithdrawRecord>> withdrawRecords;
    qint64 withdrawCurrentPage = 1;
    qint64 withdrawTotalPages = 1;
    bool withdrawRecordsLoading = false;
    bool isLoadingMoreWithdraw = false;
    bool isSubmitting = false;
    std::optional<qint64> cancellingId;

    struct Changes {
        std::optional<std::optional<qint64>> cancellingId{};
        std::optional<CommissionSummary> commissionSummary{};
        std::optional<bool> isLoadingMoreWithdraw{};
        std::optional<bool> isSubmitting{};
        std::optional<qint64> withdrawCurrentPage{};
        std::optional<QList<WithdrawRecord>> withdrawRecords{};
        std::optional<bool> withdrawRecordsLoading{};
        std::optional<qint64> withdrawTotalPages{};
    };
    InviteState copyWith(Changes changes) const;

    // The invitation forms; each keeps this state's withdrawal fields.
    InviteState loading() const;
    InviteState refreshing() const;
    InviteState success(QList<CommissionRecord> records, CommissionSummary summary, QList<InviteCodeInfo> codes) const;
    InviteState failed(QString message) const;

    bool hasData() const;
    bool operator==(const InviteState &) const = default;
};

class InviteCubit : public BaseCubit<InviteState> {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    InviteCubit(std::shared_ptr<AuthUserRepository> authRepository, std::shared_ptr<WithdrawRepository> withdrawRepository,
                QObject *parent = nullptr);

    // Summary, invite codes and commission records together; one failure fails all.
    QCoro::Task<> loadInviteData(bool isFirstLoad);
    QCoro::Task<> refresh();

    // Page 1 in place of the records; failures are silent.
    QCoro::Task<> refreshWithdrawRecords();
    // The next page, when there is one and none is on its way.
    QCoro::Task<> loadMoreWithdrawRecords();
    // True when the service took it; the record then reads "已撤销" in place, every
    // loaded record kept, and the summary is refreshed quietly.
    QCoro::Task<bool> cancelWithdraw(qint64 id);
    // None on success, else the text to show.
    QCoro::Task<std::optional<QString>> applyWithdraw(WithdrawApplyRequestEntity request);
    // The service's answer, verified or not; none when the check could not be made.
    QCoro::Task<std::optional<VerifyIdCardEntity>> verifyIdCard(IdCardCheck check);

private:
    // An answer that lands after its account has gone leaves nothing of that account.
    void forgetAccount();
    QCoro::Task<> refreshSummaryQuietly();
    QCoro::Task<> loadWithdrawPage(PageLoad load);

    std::shared_ptr<AuthUserRepository> m_auth;
    std::shared_ptr<WithdrawRepository> m_withdraw;
    Pager m_withdrawPager;
    LatestLoad m_dataLoads;
};

}  // namespace app
