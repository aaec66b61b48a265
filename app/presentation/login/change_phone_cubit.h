#pragma once
// The phone change: a code to the current number, a code to the new one (each
// with its own 60 s resend wait), then the change itself. Every refusal reaches
// the user as a toast.
#include "app/core/cubit/base_cubit.h"
#include "app/core/utils/countdown.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/presentation/login/change_phone_state.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace app {

class ChangePhoneCubit : public BaseCubit<ChangePhoneState> {
public:
    static constexpr int kResendSeconds = 60;

    explicit ChangePhoneCubit(std::shared_ptr<AuthUserRepository> repository,
                              std::shared_ptr<MonotonicClock> clock = MonotonicClock::system(),
                              QObject *parent = nullptr);

    void setOldPhone(const QString &phone);
    void updateOldSmsCode(const QString &code);
    void updateNewPhone(const QString &phone);
    void updateNewSmsCode(const QString &code);

    // A call while that number's request or wait runs does nothing, so a
    // double click never sends two codes.
    QCoro::Task<> sendOldSmsCode();
    QCoro::Task<> sendNewSmsCode();
    // The new phone number once the service accepted the change.
    QCoro::Task<std::optional<QString>> confirmChange();

    void close() override;

private:
    enum class Line { old, fresh };
    QCoro::Task<> sendSmsCode(Line line);
    void publishSending(Line line, bool sending);
    void startCountdown(Line line);

    std::shared_ptr<AuthUserRepository> m_repository;
    Countdown m_oldCountdownSubscription;
    Countdown m_newCountdownSubscription;
};

}  // namespace app
