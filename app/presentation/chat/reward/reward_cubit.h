#pragma once
// Tipping an avatar with points: whether the popup is shown, the chosen preset or the
// typed amount, and the tip itself. A tip in flight blocks further confirms, so a
// double click spends the points once.
#include "app/core/cubit/base_cubit.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class PointRepository;

struct RewardState {
    bool showReward = false;
    std::optional<int> selectedRewardAmount = 50;  // 0 or none: no preset chosen
    int customRewardAmount = 0;                    // 0: nothing typed
    bool isConfirming = false;                     // a tip is on its way

    struct Changes {
        std::optional<bool> showReward{};
        std::optional<std::optional<int>> selectedRewardAmount{};
        std::optional<int> customRewardAmount{};
        std::optional<bool> isConfirming{};
    };
    RewardState copyWith(Changes changes) const;

    // After a close or a tip: nothing preselected.
    static RewardState closed(bool isConfirming = false);

    bool operator==(const RewardState &) const = default;
};

class RewardCubit : public BaseCubit<RewardState> {
    Q_OBJECT
public:
    static constexpr std::array<int, 4> presetAmounts{5, 10, 20, 50};

    RewardCubit(QString avatarCode, std::shared_ptr<PointRepository> pointRepository, QObject *parent = nullptr);

    // True opens the popup keeping the amounts; false closes it.
    void setReward(bool show);
    // Only a preset amount is taken.
    void selectRewardAmount(int amount);
    // None counts as 0; either way the preset choice is cleared.
    void setCustomRewardAmount(std::optional<int> amount);
    // What a confirm would send: the preset, else the typed amount; none when neither is set.
    std::optional<int> rewardAmount() const;
    // Sends the tip, shows the outcome and closes the popup. Without an amount, or
    // while a tip is on its way, it does nothing.
    QCoro::Task<> confirmReward();

private:
    QString m_avatarCode;
    std::shared_ptr<PointRepository> m_pointRepository;
};

}  // namespace app
