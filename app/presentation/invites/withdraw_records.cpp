/*
 * Maps withdrawal entities to the records the views use, and formats their fields as text. Records
 * are plain values: a page is converted entity by entity in its order, and a cancellation yields a
 * changed list for the caller to put in place of the old one. The texts are worked out from the
 * status numbers on each call, so they follow a changed status at once.
 */
#include "app/presentation/invites/withdraw_records.h"

#include "app/core/utils/date_time_util.h"
#include "app/data/entity/withdraw_entity.h"

namespace app {

WithdrawRecord WithdrawRecord::fromEntity(const WithdrawRecordEntity &e)
{
    WithdrawRecord r;
    r.id = e.id;
    r.amount = e.withdrawalAmount.value;
    r.bankName = e.bankName;
    r.accountName = e.accountName;
    r.cardNumber = e.bankCardNumber;
    r.bankNumber = e.bankNumber;
    r.isApproved = e.isApproved;
    r.paymentStatus = e.paymentStatus;
    r.remark = e.approvalRemark;
    r.paymentTime = e.paymentTime;
    r.approvalTime = e.approvalTime;
    r.createdAt = e.createdAt;
    r.invoiceUrls = e.invoiceUrls;
    return r;
}

QString WithdrawRecord::statusText() const
{
    switch (isApproved) {
    case 0:
        return QStringLiteral("审核中");
    case 1:
        // Payment shows here only once it is done; paying, unpaid and failed all still read as
        // approved.
        return paymentStatus == 2 ? QStringLiteral("已完成") : QStringLiteral("审批通过");
    case 2:
        return QStringLiteral("已拒绝");
    case 3:
        return QStringLiteral("已撤销");
    default:
        return QStringLiteral("未知");
    }
}

std::optional<QString> WithdrawRecord::paymentText() const
{
    switch (paymentStatus) {
    case 0:
        return QStringLiteral("未打款");
    case 1:
        return QStringLiteral("打款中");
    case 2:
        return QStringLiteral("打款成功");
    case 3:
        return QStringLiteral("打款失败");
    default:
        return std::nullopt;
    }
}

// Spaces are dropped before counting: "1234 5678 9012" gives "**** **** 9012". Four characters or
// fewer are starred completely, since the last four would reveal the whole number.
QString WithdrawRecord::maskedCardNumber() const
{
    QString digits = cardNumber;
    digits.remove(QLatin1Char(' '));
    if (digits.size() <= 4)
        return QString(digits.size(), QLatin1Char('*'));
    return QStringLiteral("**** **** ") + digits.right(4);
}

QList<WithdrawRecord> withdrawRecordsOf(const WithdrawRecordsPageEntity &page)
{
    QList<WithdrawRecord> records;
    records.reserve(page.records.size());
    for (const WithdrawRecordEntity &entity : page.records)
        records.append(WithdrawRecord::fromEntity(entity));
    return records;
}

// Works on its own copy of the list; an id that is not found returns it unchanged.
QList<WithdrawRecord> withCancelled(QList<WithdrawRecord> records, qint64 id)
{
    for (WithdrawRecord &record : records) {
        if (record.id == id)
            record.isApproved = 3;
    }
    return records;
}

// Rethrowing is the way to reach the exception's type. The pointer must not be null, as
// std::rethrow_exception requires.
QString exceptionText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

QString yuanText(double amount)
{
    return QStringLiteral("¥") + QString::number(amount, 'f', 2);
}

QString withdrawTimeText(const QString &stamp)
{
    return DateTimeUtil::formatFullDateTime(DateTimeUtil::timestampToDateTimeWithDefault(stamp));
}

const BankCardErrors &BankCardErrors::empty()
{
    static const BankCardErrors none;
    return none;
}

}  // namespace app
