#pragma once
// Points: the balance, the transactions page and tips paid to an avatar. Balance
// and transaction records share seven leading members (PointsAuditFields).
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace app {

struct PointsAuditFields {
    std::optional<QString> createTime;  // any JSON value, as text
    std::optional<QString> updateTime;  // any JSON value, as text
    std::optional<QString> creator;
    std::optional<QString> updater;
    std::optional<bool> deleted;
    std::optional<qint64> id;
    std::optional<qint64> userId;

    void read(const QJsonObject &json);
    void write(QJsonObject &json) const;  // nulls included
    bool operator==(const PointsAuditFields &) const = default;
};

struct UserPointsBalanceResponse : PointsAuditFields {
    std::optional<qint64> usedPoints;
    std::optional<qint64> remainingPoints;
    std::optional<qint64> frozenPoints;

    static UserPointsBalanceResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;  // nulls included; the cache keeps exactly this
    bool operator==(const UserPointsBalanceResponse &) const = default;
};

struct UserPointsTransactionResponse : PointsAuditFields {
    std::optional<qint64> pointsType;  // 2: points spent
    std::optional<QString> avatarCode;
    std::optional<QString> avatarName;
    std::optional<QString> orderNo;
    std::optional<qint64> pointsAmount;
    std::optional<qint64> pointsStatus;
    std::optional<qint64> summaryStatus;
    std::optional<QString> remark;
    std::optional<qint64> usedType;

    static UserPointsTransactionResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const UserPointsTransactionResponse &) const = default;
};

struct PointsTransactionsPageResponse {
    std::optional<QList<UserPointsTransactionResponse>> records;  // null stays null
    std::optional<qint64> total;
    std::optional<qint64> size;
    std::optional<qint64> current;
    std::optional<qint64> pages;

    static PointsTransactionsPageResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const PointsTransactionsPageResponse &) const = default;
};

struct PointsTransactionsRequest {
    std::optional<qint64> pointsType;  // null: every type
    qint64 pageNo = 1;
    qint64 pageSize = 20;

    // "pointsType&pageNo=1&pageSize=20": a null type goes out as the bare key.
    QString toQuery() const;
};

struct RewardAvatarRequest {
    QString avatarCode;
    qint64 pointsAmount = 0;
    QJsonObject toJson() const;
};

}  // namespace app
