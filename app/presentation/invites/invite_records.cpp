#include "app/presentation/invites/invite_records.h"

#include "app/data/entity/auth_user_entity.h"

#include <QDateTime>

#include <cmath>

namespace app {

CommissionSummary CommissionSummary::fromResponse(const CommissionSummaryResponse &r)
{
    return {r.totalCommission, r.availableAmount, r.pendingAmount, r.withdrawnAmount};
}

InviteDetail InviteDetail::fromEntity(const AvatarInviteUserDetail &e)
{
    return {e.userId, e.userName, e.userPhone, e.createdAvatarCode, e.createdAvatarName, e.createdTime, e.isPaid};
}

QString InviteDetail::formattedTime() const
{
    // Beyond about 8.6e15 ms a date leaves the calendar's range.
    constexpr double kLimit = 8.64e15;
    if (!createdTime || !std::isfinite(*createdTime) || std::fabs(*createdTime) > kLimit)
        return {};
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(*createdTime)));
    if (!time.isValid())
        return {};
    return time.toString(QStringLiteral("yyyy年MM月dd日 HH:mm:ss"));
}

InviteCodeInfo InviteCodeInfo::fromEntity(const AvatarInviteDetail &e)
{
    InviteCodeInfo info;
    info.avatarCode = e.avatarCode;
    info.avatarName = e.avatarName;
    info.avatarUrl = e.avatarUrl;
    info.inviteCode = e.inviteCode;
    info.commission = e.totalEarnings;
    info.invitedUserCount = e.totalInvitedUsers;
    info.paidAvatarCount = e.totalCreatedAvatars;
    info.firstLevelCommission = e.firstLevelEarnings;
    info.secondLevelCommission = e.secondLevelEarnings;
    if (e.inviteDetails) {
        QList<InviteDetail> details;
        details.reserve(e.inviteDetails->size());
        for (const AvatarInviteUserDetail &user : *e.inviteDetails)
            details.append(InviteDetail::fromEntity(user));
        info.inviteDetails = details;
    }
    return info;
}

}  // namespace app
