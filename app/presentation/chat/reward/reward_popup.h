#pragma once
// The reward popup, laid over the whole chat page.
#include <QWidget>

namespace app {

class RewardCubit;

class RewardPopup : public QWidget {
public:
    explicit RewardPopup(RewardCubit *cubit, QWidget *parent = nullptr);
};

}  // namespace app
