#pragma once
// One paid order as the order lists and the invoice application see it, with the
// rules that turn its codes into the texts of an order card.
#include <QDateTime>
#include <QList>
#include <QRgb>
#include <QString>

#include <optional>

namespace app {

struct BillingRecordEntity;
struct BillingPageDataEntity;

// An ISO-8601 date-time (extended or basic form, "T" or a blank, seconds and fractions
// optional, a date alone at midnight); local time without a zone, else the zone as
// written. None when the text is not one.
std::optional<QDateTime> parseIsoDateTime(const QString &text);

struct BillingRecord {
    enum class Action { none, applyInvoice, issuing, viewInvoice };

    qint64 id = 0;
    QString paymentOrderNo;
    qint64 orderType = 0;
    double amount = 0;  // fen
    QString paymentChannel;
    qint64 paymentStatus = 0;
    QString paymentTime;
    std::optional<QString> subject;
    std::optional<QString> body;
    qint64 invoiceStatus = 0;
    QString invoiceStatusDesc;
    std::optional<QString> invoiceDownloadUrl;

    static BillingRecord fromEntity(const BillingRecordEntity &entity);

    QString displayTitle() const;
    QString formattedChannel() const;
    QString formattedTime() const;
    QString paymentStatusText() const;
    QString invoiceStatusText() const;
    QRgb invoiceStatusColour() const;
    QString amountText() const;
    bool canApplyInvoice() const;
    Action action() const;

    bool operator==(const BillingRecord &) const = default;
};

struct BillingPageData {
    QList<BillingRecord> records;
    qint64 total = 0;
    qint64 current = 0;

    static BillingPageData fromEntity(const BillingPageDataEntity &entity);
    bool operator==(const BillingPageData &) const = default;
};

// "¥" and fen / 100 with two decimals.
QString fenText(double fen);

}  // namespace app
