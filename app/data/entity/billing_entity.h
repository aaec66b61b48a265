#pragma once
// Paid orders and invoice applications. Amounts are JSON numbers held as reals.
// In the order records a "text form" member reads any JSON value as text; an
// absent one reads as the text "null" unless the field is optional.
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace app {

struct BillingRecordEntity {
    qint64 id = 0;
    qint64 userId = 0;
    QString paymentOrderNo;
    qint64 orderType = 0;
    double amount = 0;
    QString currency;
    QString paymentChannel;
    qint64 paymentStatus = 0;
    QString paymentTime;
    std::optional<QString> payerAccount;
    std::optional<QString> recipientAccount;
    std::optional<QString> chargeId;
    std::optional<QString> subject;
    std::optional<QString> body;
    std::optional<QString> clientIp;
    QString createTime;
    QString updateTime;
    qint64 invoiceStatus = 0;
    QString invoiceStatusDesc;
    std::optional<QString> invoiceDownloadUrl;

    // id, userId, orderType, amount, paymentStatus and invoiceStatus are required.
    static BillingRecordEntity fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const BillingRecordEntity &) const = default;
};

struct BillingPageDataEntity {
    QList<BillingRecordEntity> records;
    qint64 total = 0;
    qint64 size = 0;
    qint64 current = 0;
    qint64 pages = 0;

    static BillingPageDataEntity fromJson(const QJsonObject &json);  // every key required
    QJsonObject toJson() const;
    bool operator==(const BillingPageDataEntity &) const = default;
};

struct InvoiceOrderDetailEntity {
    QString orderNo;  // the paid order's paymentOrderNo
    QJsonObject toJson() const;
};

struct InvoiceParamsEntity {
    QString headerType;  // "PERSONAL" or "CORPORATE"
    QString name;
    std::optional<QString> taxId;
    std::optional<QString> phone;
    std::optional<QString> bankName;
    std::optional<QString> bankAccount;
    std::optional<QString> email;
    QList<InvoiceOrderDetailEntity> invoiceDetails;

    QJsonObject toJson() const;  // empty optional texts are left out
};

struct InvoiceApplyOutcome {
    bool allSuccess = true;
    std::optional<QString> errorMessage;

    // Any object yields an outcome.
    static InvoiceApplyOutcome fromJson(const QJsonObject &json);
    bool operator==(const InvoiceApplyOutcome &) const = default;
};

}  // namespace app
