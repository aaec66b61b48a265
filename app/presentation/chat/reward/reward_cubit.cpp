#include "app/presentation/chat/reward/reward_cubit.h"

namespace app {

RewardCubit::RewardCubit(QString, std::shared_ptr<PointRepository>, QObject *parent) : Cubit(RewardState{}, parent) {}

void RewardCubit::setReward(bool show) { emit(RewardState{.showReward = show}); }

}  // namespace app
