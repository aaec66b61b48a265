/*
 * Holds the input of a phone number change and runs its requests: a code to the old or the new
 * number, then the change itself. The setters copy field text into the state, and the requests
 * read their input from there. Both code requests share one coroutine, where Line picks the
 * number, the flags and the countdown, so each number waits on its own. Input is checked before a
 * request goes out, and a result that arrives after closing is dropped.
 */
#include "app/presentation/login/change_phone_cubit.h"

#include "app/core/services/toast/toast_util.h"

namespace app {

namespace {

// False (with the toast) when a code may not be requested for this number.
bool checkPhoneForCode(bool old, const QString &phone)
{
    if (phone.isEmpty()) {
        ToastUtil::showError(old ? QStringLiteral("请输入原手机号") : QStringLiteral("请输入新手机号"));
        return false;
    }
    // The old number only has to be present; the length rule applies to the new one.
    if (!old && phone.size() != 11) {
        ToastUtil::showError(QStringLiteral("请输入正确的手机号"));
        return false;
    }
    return true;
}

// Stops at the first field that fails, in the order of the form, so one confirmation shows at most
// one of these toasts.
bool checkChange(const ChangePhoneState &s)
{
    if (s.oldSmsCode.isEmpty()) {
        ToastUtil::showError(QStringLiteral("请输入原手机验证码"));
        return false;
    }
    if (s.newPhone.isEmpty()) {
        ToastUtil::showError(QStringLiteral("请输入新手机号"));
        return false;
    }
    if (s.newPhone.size() != 11) {
        ToastUtil::showError(QStringLiteral("请输入正确的新手机号"));
        return false;
    }
    if (s.newSmsCode.isEmpty()) {
        ToastUtil::showError(QStringLiteral("请输入新手机验证码"));
        return false;
    }
    return true;
}

void toastChanged()
{
    ToastUtil::showSuccess(QStringLiteral("手机号更换成功"));
}

}  // namespace

// The base class is initialised before the members, so it receives the repository before
// m_repository moves the pointer away.
ChangePhoneCubit::ChangePhoneCubit(std::shared_ptr<AuthUserRepository> repository,
                                   std::shared_ptr<MonotonicClock> clock, QObject *parent)
    : BaseCubit(withRepositories, {repository}, ChangePhoneState{}, parent),
      m_repository(std::move(repository)),
      m_oldCountdownSubscription(clock),
      m_newCountdownSubscription(clock)
{
}

void ChangePhoneCubit::setOldPhone(const QString &phone)
{
    emit(state().copyWith({.oldPhone = phone}));
}

void ChangePhoneCubit::updateOldSmsCode(const QString &code)
{
    emit(state().copyWith({.oldSmsCode = code}));
}

void ChangePhoneCubit::updateNewPhone(const QString &phone)
{
    emit(state().copyWith({.newPhone = phone}));
}

void ChangePhoneCubit::updateNewSmsCode(const QString &code)
{
    emit(state().copyWith({.newSmsCode = code}));
}

QCoro::Task<> ChangePhoneCubit::sendOldSmsCode()
{
    return sendSmsCode(Line::old);
}

QCoro::Task<> ChangePhoneCubit::sendNewSmsCode()
{
    return sendSmsCode(Line::fresh);
}

void ChangePhoneCubit::publishSending(Line line, bool sending)
{
    emit(line == Line::old ? state().copyWith({.isOldSmsSending = sending})
                           : state().copyWith({.isNewSmsSending = sending}));
}

QCoro::Task<> ChangePhoneCubit::sendSmsCode(Line line)
{
    auto alive = lifetime();
    const bool old = line == Line::old;
    const ChangePhoneState &s = state();
    if (isClosed() || (old ? s.isOldSmsSending || s.isOldCountdownActive : s.isNewSmsSending || s.isNewCountdownActive))
        co_return;
    // Copied before the first emit, so the request uses the number that was checked even if the
    // field changes later.
    const QString phone = old ? s.oldPhone : s.newPhone;
    if (!checkPhoneForCode(old, phone))
        co_return;
    // Raised before the await, so a second call for this line returns at the guard above while the
    // request is out.
    publishSending(line, true);
    const Result<bool> result = co_await m_repository->sendSmsCode(phone, 1);
    // Closed means the screen went away: its cancelled request tells nobody.
    if (!alive || isClosed())
        co_return;
    // A failed request starts no countdown, so the user can ask again at once.
    if (result.isSuccess())
        startCountdown(line);
    else
        ToastUtil::showError(result.error().message);
    // Lowered after success and failure alike; left up, it would block this line for good.
    publishSending(line, false);
}

void ChangePhoneCubit::startCountdown(Line line)
{
    const bool old = line == Line::old;
    Countdown &countdown = old ? m_oldCountdownSubscription : m_newCountdownSubscription;
    // Each report stores the seconds left and derives the flag from them: 1 left is still active,
    // 0 is not, which lets sendSmsCode() pass its guard again.
    countdown.start(kResendSeconds, [this, old](int left) {
        const bool active = left > 0;
        emit(old ? state().copyWith({.oldCountdown = left, .isOldCountdownActive = active})
                 : state().copyWith({.newCountdown = left, .isNewCountdownActive = active}));
    });
}

// An empty result covers a closed or busy cubit, a failed check and a refused request alike, so
// the caller cannot tell them apart. For the last two a toast gives the reason.
QCoro::Task<std::optional<QString>> ChangePhoneCubit::confirmChange()
{
    auto alive = lifetime();
    if (isClosed() || state().isLoading || !checkChange(state()))
        co_return std::nullopt;
    // The request and the returned number both come from this snapshot, so typing during the
    // request cannot change which number is reported. The later emits start from the live state()
    // instead, which keeps that typing.
    const ChangePhoneState s = state();
    emit(s.copyWith({.isLoading = true}));
    // Named: g++ 12 destroys a braced temporary inside co_await twice.
    const UpdatePhoneRequest request{.oldSmsCode = s.oldSmsCode, .newPhone = s.newPhone, .newSmsCode = s.newSmsCode};
    const Result<bool> result = co_await m_repository->updatePhone(request);
    if (!alive || isClosed())
        co_return std::nullopt;
    if (!result.isSuccess()) {
        const QString message = result.error().message;
        emit(state().copyWith({.isLoading = false, .errorMessage = message}));
        ToastUtil::showError(message);
        co_return std::nullopt;
    }
    emit(state().copyWith({.isLoading = false}));
    toastChanged();
    co_return s.newPhone;
}

void ChangePhoneCubit::close()
{
    // Cancelled before the base class closes, so that no countdown report emits into a closed
    // cubit.
    m_oldCountdownSubscription.cancel();
    m_newCountdownSubscription.cancel();
    BaseCubit::close();
}

}  // namespace app
