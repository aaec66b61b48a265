/*
 * Reads an avatar's detail and turns its expiry into the membership state that listeners show.
 * loadMemberData publishes a loading state, awaits the repository, then publishes either an error
 * or the values from calculateMemberStatus. The object may be gone or closed after the wait, so
 * that is checked before a member is touched again.
 */
#include "app/presentation/paying/member_cubit.h"

#include "app/core/utils/membership_expiry.h"
#include "app/data/repositories/platform_avatar_repository.h"

#include <exception>

namespace app {

MemberCubit::MemberCubit(std::shared_ptr<PlatformAvatarRepository> repository, std::function<QDateTime()> now,
                         QObject *parent)
    : Cubit(MemberState{}, parent), m_repository(std::move(repository)), m_now(std::move(now))
{
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTime(); };
}

MemberCubit::~MemberCubit() = default;

void MemberCubit::publish(MemberState state)
{
    if (!isClosed())
        emit(std::move(state));
}

MemberStatus MemberCubit::calculateMemberStatus(const AvatarDO &avatar) const
{
    // One reading of the clock: an expiry that stands for "now" is not already past.
    const QDateTime now = m_now();
    MemberStatus status;
    status.expiryDate = membershipExpiry(avatar.expiryTime, avatar.createTime, now);
    // Strictly earlier, so an expiry equal to now still counts as active.
    status.isExpired = status.expiryDate < now;
    status.memberLevel = status.isExpired ? QStringLiteral("普通会员") : QStringLiteral("尊贵的年会员");
    return status;
}

QCoro::Task<> MemberCubit::loadMemberData(QString avatarCode)
{
    auto alive = m_lifetime.guard();
    MemberState loading = state();
    loading.isLoading = true;
    publish(std::move(loading));
    // The local copy keeps the repository alive if the cubit is destroyed during the wait.
    const std::shared_ptr<PlatformAvatarRepository> repository = m_repository;
    std::optional<Result<AvatarDO>> answer;
    QString thrown;
    try {
        answer.emplace(co_await repository->getAvatarDetail(avatarCode));
    } catch (const std::exception &e) {
        thrown = QString::fromUtf8(e.what());
    }
    if (!alive || isClosed())
        co_return;
    // Start from the current state, which may have changed during the wait. When a reload fails,
    // hasDetail and the earlier status stay, so isFailed() remains false.
    MemberState next = state();
    next.isLoading = false;
    if (!answer) {
        next.error = thrown;
    } else if (!answer->isSuccess()) {
        next.error = answer->error().toString();
    } else {
        const MemberStatus status = calculateMemberStatus(answer->data());
        next.isExpired = status.isExpired;
        next.expiryDate = status.expiryDate;
        next.memberLevel = status.memberLevel;
        next.hasDetail = true;
    }
    publish(std::move(next));
}

}  // namespace app
