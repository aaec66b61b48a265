/*
 * Holds the state of a tip and sends it. The preset and the typed amount exclude each other:
 * choosing one sets the other to 0, so `rewardAmount` meets at most one positive value.
 * `confirmReward` fixes that amount before it suspends and ends, on success or failure, in the
 * closed state with nothing chosen.
 */
#include "app/presentation/chat/reward/reward_cubit.h"

#include "app/core/services/toast/toast_util.h"
#include "app/data/repositories/point_repository.h"

#include <algorithm>
#include <utility>

namespace app {

namespace {

QString rewardThanksText() { return QStringLiteral("打赏成功！感谢您的支持"); }

}  // namespace

RewardState RewardState::copyWith(Changes changes) const
{
    RewardState next = *this;
    if (changes.showReward)
        next.showReward = *changes.showReward;
    // The outer optional tells whether to touch the field, the inner one is the new value, so a
    // change to "none" differs from no change.
    if (changes.selectedRewardAmount)
        next.selectedRewardAmount = *changes.selectedRewardAmount;
    if (changes.customRewardAmount)
        next.customRewardAmount = *changes.customRewardAmount;
    if (changes.isConfirming)
        next.isConfirming = *changes.isConfirming;
    return next;
}

RewardState RewardState::closed(bool isConfirming)
{
    return RewardState{.showReward = false, .selectedRewardAmount = std::nullopt, .customRewardAmount = 0,
                       .isConfirming = isConfirming};
}

RewardCubit::RewardCubit(QString avatarCode, std::shared_ptr<PointRepository> pointRepository, QObject *parent)
    : BaseCubit(withRepositories, {pointRepository}, RewardState{}, parent),
      m_avatarCode(std::move(avatarCode)),
      m_pointRepository(std::move(pointRepository))
{
}

void RewardCubit::setReward(bool show)
{
    // Closing drops the amounts but keeps `isConfirming`: a popup closed and reopened during a tip
    // still refuses a second confirm.
    if (show)
        emit(state().copyWith({.showReward = true}));
    else
        emit(RewardState::closed(state().isConfirming));
}

void RewardCubit::selectRewardAmount(int amount)
{
    if (std::find(presetAmounts.begin(), presetAmounts.end(), amount) == presetAmounts.end())
        return;
    emit(state().copyWith({.selectedRewardAmount = std::optional<int>(amount), .customRewardAmount = 0}));
}

void RewardCubit::setCustomRewardAmount(std::optional<int> amount)
{
    emit(state().copyWith({.selectedRewardAmount = std::optional<int>(0), .customRewardAmount = amount.value_or(0)}));
}

std::optional<int> RewardCubit::rewardAmount() const
{
    // With preset 20 chosen and then 300 typed, the preset is 0 here and 300 is returned.
    if (state().selectedRewardAmount.value_or(0) >= 1)
        return state().selectedRewardAmount;
    if (state().customRewardAmount >= 1)
        return state().customRewardAmount;
    return std::nullopt;
}

QCoro::Task<> RewardCubit::confirmReward()
{
    const std::optional<int> amount = rewardAmount();
    if (!amount || state().isConfirming || isClosed())
        co_return;
    auto alive = lifetime();
    emit(state().copyWith({.isConfirming = true}));
    // Held by the coroutine itself, so the repository outlives the wait even if the cubit does
    // not.
    const std::shared_ptr<PointRepository> repository = m_pointRepository;
    const RewardAvatarRequest request{.avatarCode = m_avatarCode, .pointsAmount = *amount};
    const Result<QString> result = co_await repository->rewardAvatar(request);
    // `alive` is tested first because `isClosed()` reads the cubit, which may be gone after the
    // wait.
    if (!alive || isClosed())
        co_return;
    if (result.isSuccess())
        ToastUtil::showSuccess(rewardThanksText());
    else
        ToastUtil::showError(result.error().message);
    emit(RewardState::closed());
}

}  // namespace app
