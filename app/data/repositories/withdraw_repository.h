#pragma once
// Commission withdrawals: summary, applications page, identity check, invoice upload,
// application and cancellation. Every operation is "unchecked": no cancel token
// (requests of a closed holder still complete), errors through ErrorHandler (HTTP
// status, else 500).
//
// applyWithdraw and cancelWithdraw move money, so they succeed only on the envelope
// code 0; any other code fails with that code and the service's message. The other
// operations do not read the code.
#include "app/data/entity/withdraw_entity.h"
#include "app/data/repositories/base_repository.h"

#include <QList>

namespace app {

class WithdrawRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    virtual QCoro::Task<Result<CommissionSummaryEntity>> getCommissionSummary() = 0;
    virtual QCoro::Task<Result<WithdrawRecordsPageEntity>> getWithdrawRecords(WithdrawRecordsRequestEntity request) = 0;
    virtual QCoro::Task<Result<VerifyIdCardEntity>> verifyIdCard(QString realName, QString idCardNumber) = 0;
    // The file goes up as the form part "file" under its own file name.
    virtual QCoro::Task<Result<QList<UploadInvoiceFileEntity>>> uploadInvoiceFile(QString filePath) = 0;
    // The service's text, or "提交成功" when it sent none.
    virtual QCoro::Task<Result<QString>> applyWithdraw(WithdrawApplyRequestEntity request) = 0;
    virtual QCoro::Task<Result<bool>> cancelWithdraw(qint64 id) = 0;
};

class WithdrawRepositoryImpl : public WithdrawRepository {
public:
    using WithdrawRepository::WithdrawRepository;

    QCoro::Task<Result<CommissionSummaryEntity>> getCommissionSummary() override;
    QCoro::Task<Result<WithdrawRecordsPageEntity>> getWithdrawRecords(WithdrawRecordsRequestEntity request) override;
    QCoro::Task<Result<VerifyIdCardEntity>> verifyIdCard(QString realName, QString idCardNumber) override;
    QCoro::Task<Result<QList<UploadInvoiceFileEntity>>> uploadInvoiceFile(QString filePath) override;
    QCoro::Task<Result<QString>> applyWithdraw(WithdrawApplyRequestEntity request) override;
    QCoro::Task<Result<bool>> cancelWithdraw(qint64 id) override;
};

}  // namespace app
