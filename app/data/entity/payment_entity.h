/*
 * Declares the value types that carry payment data between callers and JSON. Requests have only
 * toJson, since they're sent and not read back; replies have a static fromJson and a
 * member-by-member equality. An optional member marks a key that may be absent or null, and a
 * plain member marks one that is required or has a default.
 */
#pragma once
// Records of the payment area: prepay orders, charges, creation status and
// redemption codes. Amounts travel as JSON numbers.
#include <QJsonObject>
#include <QString>

#include <optional>

namespace app {

// Renews an existing avatar, so its code is the one thing the caller gives.
struct DesktopPrepayRenewalRequest {
    QString avatarCode;
    QJsonObject toJson() const;  // orderType 2
};

// Orders a new avatar, so there is no avatar code yet; the description of the avatar travels in
// soulForgeRequest instead.
struct DesktopPrepayCreateAvatarRequest {
    std::optional<QString> inviteCode;
    QJsonObject soulForgeRequest;  // passed through as the caller built it
    QJsonObject toJson() const;    // orderType 1; inviteCode written also when null
};

struct RedemptionCodeQueryDTO {
    // Counting starts at page 1, so a default-built query asks for the first page.
    int pageNum = 1;
    QJsonObject toJson() const;  // pageSize 20
};

// The two optionals behave differently when unset. With code "C1" and neither set, the body has no
// inviteCode key but does have "soulForgeFinalRequest": null.
struct RedemptionCodeUseDTO {
    QString code;
    std::optional<QString> inviteCode;               // left out when null
    std::optional<QJsonObject> soulForgeFinalRequest;  // written also when null
    QJsonObject toJson() const;
};

// The zeros are only starting values that keep a default-built record well defined; fromJson
// overwrites all four members.
struct DesktopPrepayResponseVO {
    QString orderNo;
    qint64 orderType = 0;
    qint64 amount = 0;
    qint64 createTime = 0;

    static DesktopPrepayResponseVO fromJson(const QJsonObject &json);  // all four required
    bool operator==(const DesktopPrepayResponseVO &) const = default;
};

// avatarCode and status can be unset independently of isCreated, so check them even when isCreated
// is true.
struct CreationStatusResponseVO {
    std::optional<QString> avatarCode;
    bool isCreated = false;
    std::optional<qint64> status;

    static CreationStatusResponseVO fromJson(const QJsonObject &json);
    bool operator==(const CreationStatusResponseVO &) const = default;
};

// Equality treats unset and zero as different: a charge with amount 0 doesn't equal one without an
// amount. The same holds for a false flag against a missing one.
struct Charge {
    std::optional<QString> id;
    std::optional<QString> object;
    std::optional<qint64> created;
    std::optional<bool> livemode;
    std::optional<bool> paid;
    std::optional<bool> refunded;
    std::optional<bool> reversed;
    std::optional<QString> app;
    std::optional<QString> channel;
    std::optional<QString> orderNo;
    std::optional<QString> clientIp;
    // Held as a whole number, unlike the double amounts of the redemption records, so convert with
    // care when comparing the two.
    std::optional<qint64> amount;
    std::optional<qint64> amountSettle;
    std::optional<QString> currency;
    std::optional<QString> subject;
    std::optional<QString> body;
    std::optional<qint64> timePaid;
    std::optional<qint64> timeExpire;
    std::optional<qint64> timeSettle;
    std::optional<QString> transactionNo;
    std::optional<QJsonObject> refunds;
    std::optional<qint64> amountRefunded;
    std::optional<QString> failureCode;
    std::optional<QString> failureMsg;
    std::optional<QJsonObject> metadata;
    std::optional<QJsonObject> credential;
    std::optional<QJsonObject> extra;
    std::optional<QString> description;
    std::optional<QJsonObject> lastResponse;

    static Charge fromJson(const QJsonObject &json);
    bool operator==(const Charge &) const = default;
};

// createdAt and expiryTime are kept as text and not parsed, so comparing them as strings gives
// time order only if their format sorts that way.
struct UserAvailableRedemptionCodeRespDTO {
    std::optional<qint64> id;
    std::optional<QString> code;
    std::optional<qint64> type;
    std::optional<QString> createType;
    std::optional<QString> createdAt;
    std::optional<qint64> status;
    std::optional<QString> statusText;
    std::optional<QString> expiryTime;
    std::optional<QString> avatarInviteCode;

    static UserAvailableRedemptionCodeRespDTO fromJson(const QJsonObject &json);
    bool operator==(const UserAvailableRedemptionCodeRespDTO &) const = default;
};

// This record and UserAvailableRedemptionCodeRespDTO overlap in id, code, type, status and
// createdAt, but they are separate types with separate readers, so a change to a shared key has to
// be made in both.
struct RedemptionCodeRespDTO {
    std::optional<qint64> id;
    std::optional<QString> code;
    std::optional<qint64> type;
    std::optional<qint64> giftToUserId;
    // The defaulted equality compares this double exactly, with no tolerance.
    std::optional<double> amount;
    std::optional<qint64> status;
    std::optional<QString> remark;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static RedemptionCodeRespDTO fromJson(const QJsonObject &json);
    bool operator==(const RedemptionCodeRespDTO &) const = default;
};

// Both the code's id and its text are held, each read from its own key, so one can be set without
// the other. The same goes for orderType and orderStatus and their text forms.
struct RedemptionOrderRespDTO {
    std::optional<qint64> id;
    std::optional<QString> orderNo;
    std::optional<qint64> redemptionCodeId;
    std::optional<QString> redemptionCode;
    std::optional<qint64> avatarId;
    std::optional<qint64> orderType;
    std::optional<QString> orderTypeText;
    std::optional<double> originalAmount;
    std::optional<double> deductionAmount;
    std::optional<double> finalAmount;
    std::optional<qint64> orderStatus;
    std::optional<QString> orderStatusText;
    std::optional<QString> paymentTime;
    std::optional<QString> remark;
    std::optional<QString> createdAt;

    static RedemptionOrderRespDTO fromJson(const QJsonObject &json);
    bool operator==(const RedemptionOrderRespDTO &) const = default;
};

}  // namespace app
