/*
 * Loads and saves one avatar's charge settings through the repository and holds the edits made in
 * between. Every change goes out as a copy of the current state, so listeners see loading or
 * submitting before the answer arrives. Mode and points are edited in the state alone; saving
 * checks them there and sends them together. Both coroutines take a guard before they wait and
 * test it afterwards, because the holder may be closed or gone by then.
 */
#include "app/presentation/avatar_management/charge_mode_cubit.h"

#include "app/data/repositories/platform_avatar_repository.h"

#include <exception>
#include <utility>

namespace app {

namespace {

QString noPointsText() { return QStringLiteral("请输入积分数量"); }
QString pointsRangeText() { return QStringLiteral("积分范围必须在 1-1000 之间"); }

}  // namespace

ChargeModeState ChargeModeState::copyWith(Changes changes) const
{
    ChargeModeState next = *this;
    if (changes.status)
        next.status = *changes.status;
    if (changes.chargeInfo)
        next.chargeInfo = std::move(changes.chargeInfo);
    // A message can be replaced but not cleared here, so it stays through later states; readers
    // must look at the status too.
    if (changes.errorMessage)
        next.errorMessage = std::move(changes.errorMessage);
    if (changes.isChargeable)
        next.isChargeable = *changes.isChargeable;
    // The outer optional says whether to change, the inner one is the new value:
    // updatePoints(std::nullopt) arrives as a set outer with an empty inner and clears the points.
    if (changes.pointsPerQuestion)
        next.pointsPerQuestion = *changes.pointsPerQuestion;
    return next;
}

ChargeModeCubit::ChargeModeCubit(std::shared_ptr<PlatformAvatarRepository> repository, QString avatarCode, QObject *parent)
    : Cubit(ChargeModeState{}, parent), m_repository(std::move(repository)), m_avatarCode(std::move(avatarCode))
{
}

ChargeModeCubit::~ChargeModeCubit() { m_scope.end(); }

std::optional<qint64> ChargeModeCubit::pointsFromText(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // The range is not looked at here: "5000" comes back as 5000 and is refused only by
    // saveSettings().
    if (!ok || text.isEmpty())
        return std::nullopt;
    return value;
}

void ChargeModeCubit::fail(const QString &message)
{
    emit(state().copyWith({.status = ChargeModeStatus::error, .errorMessage = message}));
    emit(state().copyWith({.status = ChargeModeStatus::initial}));
}

QCoro::Task<> ChargeModeCubit::loadChargeInfo()
{
    if (isClosed())
        co_return;
    auto alive = m_scope.guard();
    emit(state().copyWith({.status = ChargeModeStatus::loading}));
    // A share of its own keeps the repository alive through the wait, even if this holder is
    // destroyed.
    const std::shared_ptr<PlatformAvatarRepository> repository = m_repository;
    std::optional<Result<AvatarChargeInfo>> result;
    QString thrown;
    try {
        result.emplace(co_await repository->getAvatarChargeInfo(m_avatarCode));
    } catch (...) {
        // A throw leaves `result` empty, and this text then takes the place of the repository's
        // error.
        thrown = ErrorHandler::handle(std::current_exception()).message();
    }
    // `alive` has to be tested first, since isClosed() may not be called on a destroyed holder.
    if (!alive || isClosed())
        co_return;
    if (result && result->isSuccess()) {
        const AvatarChargeInfo &info = result->data();
        emit(state().copyWith({.status = ChargeModeStatus::success,
                               .chargeInfo = info,
                               .isChargeable = info.isChargeable.value_or(0),
                               .pointsPerQuestion = info.pointsPerQuestion}));
    } else {
        emit(state().copyWith({.status = ChargeModeStatus::error, .errorMessage = result ? result->error().message : thrown}));
    }
}

void ChargeModeCubit::updateChargeMode(qint64 mode)
{
    if (!isClosed())
        emit(state().copyWith({.isChargeable = mode}));
}

void ChargeModeCubit::updatePoints(std::optional<qint64> points)
{
    if (!isClosed())
        emit(state().copyWith({.pointsPerQuestion = points}));
}

QCoro::Task<> ChargeModeCubit::saveSettings()
{
    if (isClosed() || state().status == ChargeModeStatus::submitting)
        co_return;
    const bool paid = state().isChargeable == 1;
    if (paid && !state().pointsPerQuestion) {
        fail(noPointsText());
        co_return;
    }
    // Both ends are allowed: 1 and 1000 pass, 0 and 1001 do not.
    if (paid && (*state().pointsPerQuestion < kMinPoints || *state().pointsPerQuestion > kMaxPoints)) {
        fail(pointsRangeText());
        co_return;
    }
    auto alive = m_scope.guard();
    emit(state().copyWith({.status = ChargeModeStatus::submitting}));
    // Free mode sends 0 points whatever was typed, while the state keeps the entry.
    const UpdateChargeParams params{.avatarCode = m_avatarCode,
                                    .isChargeable = state().isChargeable,
                                    .pointsPerQuestion = paid ? *state().pointsPerQuestion : 0};
    const std::shared_ptr<PlatformAvatarRepository> repository = m_repository;
    std::optional<Result<void>> result;
    QString thrown;
    try {
        result.emplace(co_await repository->setAvatarCharge(params));
    } catch (...) {
        thrown = ErrorHandler::handle(std::current_exception()).message();
    }
    if (!alive || isClosed())
        co_return;
    if (result && result->isSuccess())
        emit(state().copyWith({.status = ChargeModeStatus::success}));
    else
        fail(result ? result->error().message : thrown);
}

}  // namespace app
