#pragma once
// The withdrawal vocabulary every withdrawal view shares: what can be withdrawn, one
// application with its review and payment texts, and the form records of an
// application.
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace app {

struct WithdrawRecordEntity;
struct WithdrawRecordsPageEntity;

struct WithdrawSummary {
    double availableAmount = 0;  // yuan
    bool operator==(const WithdrawSummary &) const = default;
};

struct WithdrawRecord {
    qint64 id = 0;
    double amount = 0;
    QString bankName;
    QString accountName;
    QString cardNumber;
    QString bankNumber;
    qint64 isApproved = 0;     // 0 under review, 1 approved, 2 refused, 3 cancelled
    qint64 paymentStatus = 0;  // 0 unpaid, 1 paying, 2 paid, 3 failed; read only while approved
    std::optional<QString> remark;
    std::optional<QString> paymentTime;  // epoch milliseconds as text
    std::optional<QString> approvalTime;
    QString createdAt;
    QStringList invoiceUrls;

    static WithdrawRecord fromEntity(const WithdrawRecordEntity &entity);

    QString statusText() const;
    // None for a payment status outside the table.
    std::optional<QString> paymentText() const;
    bool canCancel() const { return isApproved == 0; }
    // The card number with every character but the last four hidden.
    QString maskedCardNumber() const;

    bool operator==(const WithdrawRecord &) const = default;
};

QList<WithdrawRecord> withdrawRecordsOf(const WithdrawRecordsPageEntity &page);
// `records` with application `id` marked cancelled; every other record as it was.
QList<WithdrawRecord> withCancelled(QList<WithdrawRecord> records, qint64 id);

// The text of a caught exception, after the holders' failure prefixes.
QString exceptionText(std::exception_ptr error);

// "¥" and the amount with two decimals.
QString yuanText(double amount);
// A stamp of epoch milliseconds as "yyyy-MM-dd HH:mm:ss" in local time; now when unreadable.
QString withdrawTimeText(const QString &stamp);

struct BankCardInfo {
    QString bankName;
    QString bankNumber;
    QString accountName;
    QString idCardNumber;
    QString accountNumber;

    bool operator==(const BankCardInfo &) const = default;
};

struct BankCardErrors {
    std::optional<QString> bankNameError{};
    std::optional<QString> bankNumberError{};
    std::optional<QString> accountNameError{};
    std::optional<QString> idCardNumberError{};
    std::optional<QString> accountNumberError{};

    static const BankCardErrors &empty();
    bool operator==(const BankCardErrors &) const = default;
};

// Whose identity is checked: the holder's name and ID-card number, named so that
// they cannot change places on the way.
struct IdCardCheck {
    QString name;
    QString idNumber;
};

struct InvoiceFileInfo {
    QString path;
    QString name;
    qint64 size = 0;
    bool operator==(const InvoiceFileInfo &) const = default;
};

}  // namespace app
