#pragma once
// The reward popup's state: shown or not, the chosen amount.
#include "app/core/cubit/state_holder.h"

#include <QString>

#include <memory>

namespace app {

class PointRepository;

struct RewardState {
    bool showReward = false;
    bool operator==(const RewardState &) const = default;
};

class RewardCubit : public Cubit<RewardState> {
public:
    RewardCubit(QString avatarCode, std::shared_ptr<PointRepository> points, QObject *parent = nullptr);
    void setReward(bool show);
};

}  // namespace app
