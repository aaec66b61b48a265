#include "app/presentation/chat/reward/reward_popup.h"

#include "app/presentation/chat/reward/reward_cubit.h"

namespace app {

RewardPopup::RewardPopup(RewardCubit *cubit, QWidget *parent) : QWidget(parent)
{
    setVisible(cubit->state().showReward);
    connect(cubit, &StateHolder::changed, this, [this, cubit] { setVisible(cubit->state().showReward); });
}

}  // namespace app
