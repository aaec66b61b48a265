#pragma once
// The creation wizard's holder: the six soul-forge steps, the creation request that the
// payment sheet sends, the invite code check and the wait for the created avatar.
#include "app/presentation/create_avatar/soul_forge_cubit.h"

#include <QJsonObject>

#include <chrono>

namespace app {

class PaymentRepository;
class PlatformAvatarRepository;

struct CreateAvatarState : SoulForgeProgress {
    std::optional<QString> inviteCode{};
    std::optional<QString> redeemCode{};
    bool isValid = false;       // at least 6 characters; the service decides
    bool isSubmitting = false;  // the invite code is being checked
    std::optional<QString> userIntent{};
    std::optional<QString> nickname{};
    bool isCreating = false;

    bool operator==(const CreateAvatarState &) const = default;
};

class CreateAvatarCubit : public SoulForgeCubit<CreateAvatarState> {
    Q_OBJECT
public:
    static constexpr int kPollingAttempts = 19;

    CreateAvatarCubit(std::shared_ptr<PlatformAvatarRepository> avatars,
                      std::shared_ptr<PersonalityUserAvatarRepository> userAvatars,
                      std::shared_ptr<PaymentRepository> payments, QObject *parent = nullptr);

    void setInviteCode(const std::optional<QString> &code);
    void setRedeemCode(const std::optional<QString> &code);
    void setUserIntent(const QString &text);
    void setIsSubmitting(bool submitting);

    QCoro::Task<> startSoulForgeProcess();
    // The body of the creation order.
    QJsonObject buildSoulForgeFinalRequest() const;
    QCoro::Task<Result<bool>> validateInviteCode(QString code);
    // True once the service reports the avatar created; at most 19 queries, one per interval.
    QCoro::Task<bool> startPollingCreationStatus(QString orderNo);
    void setPollingInterval(std::chrono::milliseconds interval) { m_pollingInterval = interval; }

protected:
    std::optional<QString> stepIntent() const override { return state().userIntent; }
    std::optional<QString> skippedChoiceText() const override { return std::nullopt; }
    void clearLastStepExtras(CreateAvatarState &s) override { s.nickname.reset(); }

private:
    void setCreating(bool creating);

    std::shared_ptr<PlatformAvatarRepository> m_avatars;
    std::shared_ptr<PaymentRepository> m_payments;
    std::chrono::milliseconds m_pollingInterval{10000};
};

}  // namespace app
