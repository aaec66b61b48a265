#pragma once
// The withdrawal holder of the phone's money pages: the summary, the paged list of
// applications, cancelling one, the identity check, the invoice upload, the
// application, and the form's rules with their messages. Every failure ends as a
// message in `error`; nothing throws to the caller.
#include "app/core/auth/account_guard.h"
#include "app/core/cubit/base_cubit.h"
#include "app/core/cubit/pager.h"
#include "app/data/entity/withdraw_entity.h"
#include "app/presentation/invites/withdraw_records.h"

#include <QList>

#include <memory>

#include <qcoro/qcorotask.h>

namespace app {

class WithdrawRepository;

struct WithdrawState {
    bool isLoading = false;
    bool isRefreshing = false;
    std::optional<QString> error;
    std::optional<WithdrawSummary> summary;
    std::optional<QList<WithdrawRecord>> records;
    std::optional<qint64> totalRecords;
    std::optional<qint64> currentPage;
    std::optional<qint64> totalPages;
    bool isRecordsLoading = false;
    bool isLoadingMore = false;
    bool isSubmitting = false;
    bool isCancelling = false;
    std::optional<qint64> cancellingId;

    // `error` and `cancellingId` take what is given, so leaving them out clears them.
    struct Changes {
        std::optional<std::optional<QList<WithdrawRecord>>> records{};
        std::optional<std::optional<qint64>> totalRecords{};
        std::optional<std::optional<qint64>> currentPage{};
        std::optional<std::optional<qint64>> totalPages{};
        std::optional<bool> isRecordsLoading{};
        std::optional<bool> isLoadingMore{};
        std::optional<bool> isSubmitting{};
        std::optional<bool> isCancelling{};
        std::optional<QString> error{};
        std::optional<qint64> cancellingId{};
    };
    WithdrawState copyWith(Changes changes) const;

    // The records list and its paging stay in every form.
    WithdrawState loading() const;
    WithdrawState success(WithdrawSummary summary) const;
    WithdrawState failed(QString message) const;
    WithdrawState refreshing() const;

    bool operator==(const WithdrawState &) const = default;
};

class WithdrawCubit : public BaseCubit<WithdrawState> {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    explicit WithdrawCubit(std::shared_ptr<WithdrawRepository> repository, QObject *parent = nullptr);

    QCoro::Task<> loadSummary();
    // Page 1 with `refresh`; else the next page, only with known paging and no further
    // page on its way.
    QCoro::Task<> loadAllRecords(bool refresh);
    QCoro::Task<> refreshRecords();
    QCoro::Task<> loadMoreRecords();
    QCoro::Task<> refresh();
    void clearError();

    // The cancelled record is turned into "已撤销" in place; every loaded record stays.
    QCoro::Task<bool> cancelWithdraw(qint64 id);
    QCoro::Task<bool> verifyIdCard(IdCardCheck check);
    // The first uploaded file's address; none (with a message) when nothing came back.
    QCoro::Task<std::optional<QString>> uploadInvoiceFile(QString filePath);
    // Texts go as typed; the amount as the number given.
    QCoro::Task<bool> applyWithdraw(JsonNumber amount, BankCardInfo info, QString invoiceUrl);

    static std::optional<BankCardErrors> validateBankCardInfo(const BankCardInfo &info);
    static std::optional<QString> validateAmount(const QString &text, double available);

    // The largest amount taken, in cents: every cent of it is exact in a JSON number.
    static constexpr qint64 kMaxAmountCents = 999'999'999'999'999;
    // A typed amount in cents, read once for checking and sending; none unless it is a
    // decimal number of whole cents from 0 to kMaxAmountCents.
    static std::optional<qint64> amountInCents(const QString &text);
    static QString amountTooLargeText();

private:
    std::shared_ptr<WithdrawRepository> m_repository;
    Pager m_pager;
    LatestLoad m_summaryLoads;
};

}  // namespace app
