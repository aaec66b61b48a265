#pragma once
// The invitation views' records: the commission summary, one invite code per avatar
// with its invited users, and the commission entries the client makes itself.
#include <QList>
#include <QString>

#include <optional>

namespace app {

struct AvatarInviteDetail;
struct AvatarInviteUserDetail;
struct CommissionSummaryResponse;

struct CommissionSummary {
    std::optional<double> totalCommission;
    std::optional<double> availableCommission;
    std::optional<double> frozenCommission;
    std::optional<double> withdrawnCommission;

    static CommissionSummary fromResponse(const CommissionSummaryResponse &response);
    bool operator==(const CommissionSummary &) const = default;
};

struct InviteDetail {
    std::optional<qint64> userId;
    std::optional<QString> userName;
    std::optional<QString> userPhone;
    std::optional<QString> createdAvatarCode;
    std::optional<QString> createdAvatarName;
    std::optional<double> createdTime;  // epoch milliseconds
    std::optional<bool> isPaid;

    static InviteDetail fromEntity(const AvatarInviteUserDetail &entity);
    // "yyyy年MM月dd日 HH:mm:ss" in local time; empty without a usable time.
    QString formattedTime() const;
    bool operator==(const InviteDetail &) const = default;
};

struct InviteCodeInfo {
    std::optional<QString> avatarCode;
    std::optional<QString> avatarName;
    std::optional<QString> avatarUrl;
    std::optional<QString> inviteCode;
    std::optional<double> commission;
    std::optional<qint64> invitedUserCount;
    std::optional<qint64> paidAvatarCount;
    std::optional<double> firstLevelCommission;
    std::optional<double> secondLevelCommission;
    std::optional<QList<InviteDetail>> inviteDetails;

    // The service's alternative keys are already folded in by the entity's reader.
    static InviteCodeInfo fromEntity(const AvatarInviteDetail &entity);
    bool operator==(const InviteCodeInfo &) const = default;
};

struct CommissionRecord {
    std::optional<QString> id;
    QString type;
    double amount = 0;
    QString status;
    QString createTime;  // ISO 8601, local, no zone

    bool operator==(const CommissionRecord &) const = default;
};

}  // namespace app
