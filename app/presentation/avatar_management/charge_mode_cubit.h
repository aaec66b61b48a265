#pragma once
// Whether talking to an avatar is free or costs points per question, and how many.
// Failures pass through `error` and back to `initial`, so the same message shows
// again when the user repeats the same entry.
#include "app/core/cubit/state_holder.h"
#include "app/core/lifetime_scope.h"
#include "app/data/entity/platform_avatar_entity.h"

#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class PlatformAvatarRepository;

enum class ChargeModeStatus { initial, loading, submitting, success, error };

struct ChargeModeState {
    ChargeModeStatus status = ChargeModeStatus::initial;
    std::optional<AvatarChargeInfo> chargeInfo{};
    std::optional<QString> errorMessage{};
    qint64 isChargeable = 0;  // 0 free, 1 paid
    std::optional<qint64> pointsPerQuestion{};

    struct Changes {
        std::optional<ChargeModeStatus> status{};
        std::optional<AvatarChargeInfo> chargeInfo{};
        std::optional<QString> errorMessage{};
        std::optional<qint64> isChargeable{};
        std::optional<std::optional<qint64>> pointsPerQuestion{};  // {nullopt} clears it
    };
    ChargeModeState copyWith(Changes changes) const;

    bool operator==(const ChargeModeState &) const = default;
};

class ChargeModeCubit : public Cubit<ChargeModeState> {
    Q_OBJECT
public:
    static constexpr qint64 kMinPoints = 1;
    static constexpr qint64 kMaxPoints = 1000;

    ChargeModeCubit(std::shared_ptr<PlatformAvatarRepository> repository, QString avatarCode, QObject *parent = nullptr);
    ~ChargeModeCubit() override;

    QCoro::Task<> loadChargeInfo();
    void updateChargeMode(qint64 mode);
    void updatePoints(std::optional<qint64> points);
    QCoro::Task<> saveSettings();

    // The points field's text as a number: none when empty or not a decimal integer
    // (too long included).
    static std::optional<qint64> pointsFromText(const QString &text);

private:
    void fail(const QString &message);

    std::shared_ptr<PlatformAvatarRepository> m_repository;
    QString m_avatarCode;
    LifetimeScope m_scope;  // last: ends first
};

}  // namespace app
