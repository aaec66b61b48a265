#pragma once
// Commission withdrawals: the summary, the applications page, the identity check,
// invoice uploads and the application itself. Readers fill defaults for absent
// members and still refuse a member of another kind, also where nothing shows it.
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace app {

// A money amount as the service sent it: a whole number stays whole.
struct JsonNumber {
    double value = 0;
    bool integer = true;

    static JsonNumber whole(qint64 v) { return {double(v), true}; }
    static JsonNumber real(double v) { return {v, false}; }
    static JsonNumber read(const QJsonValue &json);  // throws unless a number
    QJsonValue toJson() const;
    bool operator==(const JsonNumber &) const = default;
};

struct WithdrawRecordsRequestEntity {
    qint64 pageNum = 1;
    QJsonObject toJson() const;  // pageSize is always 10
};

struct WithdrawApplyRequestEntity {
    QString accountName;
    QString bankName;
    QString bankCardNumber;
    QStringList invoiceUrls;  // empty when no invoice is attached
    JsonNumber withdrawalAmount;
    QString idCardNumber;
    QString bankNumber;  // the branch's 12-digit interbank number

    QJsonObject toJson() const;
};

struct InvoiceDetailEntity {
    QString invoiceCode;
    QString invoiceNumber;
    JsonNumber invoiceAmount;
    JsonNumber taxExcludedAmount;
    JsonNumber taxAmount;
    QString invoiceType;
    QString invoiceDate;
    QString buyerName;
    QString buyerTaxNumber;
    QString sellerName;
    QString sellerTaxNumber;
    bool verifyPassed = false;
    QString verifyMessage;
    QString invoiceUrl;

    static InvoiceDetailEntity fromJson(const QJsonObject &json);
    bool operator==(const InvoiceDetailEntity &) const = default;
};

struct WithdrawRecordEntity {
    qint64 id = 0;
    qint64 userId = 0;
    QString userMobile;
    QString accountName;
    QString bankName;
    QString bankCardNumber;
    QStringList invoiceUrls;
    JsonNumber withdrawalAmount;
    qint64 invoiceVerifyStatus = 0;
    QString invoiceVerifyStatusName;
    std::optional<QString> invoiceVerifyTime;
    std::optional<JsonNumber> invoiceTotalAmount;
    std::optional<QList<InvoiceDetailEntity>> invoiceDetails;
    std::optional<QString> invoiceVerifyDetail;
    std::optional<QString> aiPreCheckTime;
    std::optional<QString> aiPreCheckResult;
    qint64 isApproved = 0;
    QString isApprovedName;
    qint64 paymentStatus = 0;
    QString paymentStatusName;
    std::optional<QString> remark;
    std::optional<QString> approvalRemark;
    std::optional<QString> approvalTime;
    std::optional<QString> paymentTime;
    QString createdAt;
    std::optional<QString> updatedAt;
    QString bankNumber;

    static WithdrawRecordEntity fromJson(const QJsonObject &json);
    bool operator==(const WithdrawRecordEntity &) const = default;
};

struct WithdrawRecordsPageEntity {
    QList<WithdrawRecordEntity> records;
    qint64 total = 0;
    qint64 size = 0;
    qint64 current = 1;
    qint64 pages = 0;

    static WithdrawRecordsPageEntity fromJson(const QJsonObject &json);
    bool operator==(const WithdrawRecordsPageEntity &) const = default;
};

struct VerifyIdCardEntity {
    bool success = false;
    bool verified = false;  // the check passed
    QString message;        // shown when it did not
    QString maskedIdCardNumber;
    QString gender;
    QString birthDate;
    qint64 age = 0;
    QString province;
    QString city;

    static VerifyIdCardEntity fromJson(const QJsonObject &json);
    bool operator==(const VerifyIdCardEntity &) const = default;
};

struct UploadInvoiceFileEntity {
    QString cosUrl;  // goes into invoiceUrls
    QString fileName;
    QString fileType;
    qint64 fileSize = 0;

    static UploadInvoiceFileEntity fromJson(const QJsonObject &json);
    bool operator==(const UploadInvoiceFileEntity &) const = default;
};

struct CommissionSummaryEntity {
    qint64 userId = 0;
    JsonNumber totalCommission;
    JsonNumber withdrawnAmount;
    JsonNumber availableAmount;
    JsonNumber pendingAmount;
    JsonNumber unsettledCommission;

    static CommissionSummaryEntity fromJson(const QJsonObject &json);
    bool operator==(const CommissionSummaryEntity &) const = default;
};

}  // namespace app
