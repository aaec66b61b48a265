/*
 * Holds the form's text and codes as one immutable-style state and turns a submit into one of
 * three outcomes. Setters copy the state, change one part and emit it. submit() validates, raises
 * isSubmitting, then awaits either the redemption call or the invite check. Once an order exists,
 * avatarCodeForOrder() looks up the avatar it produced. After every await the cubit checks that it
 * still exists and is open before it touches its members.
 */
#include "app/presentation/paying/create_empty_avatar_cubit.h"

#include "app/core/services/toast/toast_util.h"
#include "app/data/repositories/payment_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/routes/route_args.h"

#include <QRegularExpression>

namespace app {

namespace {

// An absent value and an empty string count the same, so callers may dereference once this holds.
bool hasText(const std::optional<QString> &value) { return value && !value->isEmpty(); }

QString nicknameRuleText() { return QStringLiteral("分身名称不符合格式要求，应只能包含汉字、字母和数字，最多20个字符"); }
QString invalidInviteText() { return QStringLiteral("邀请码无效"); }

}  // namespace

bool CreateEmptyAvatarState::isValidNickname() const
{
    // Built once and kept, since validity is asked for repeatedly. Anchors at both ends make one
    // foreign character fail the whole name: "小橘1" passes, "小 橘" fails on its inner space.
    static const QRegularExpression allowed(QStringLiteral("^[\\x{4e00}-\\x{9fa5}a-zA-Z0-9]+$"));
    const QString name = nickname.trimmed();
    return !name.isEmpty() && name.size() <= kMaxNicknameLength && allowed.match(name).hasMatch();
}

// The braces copy the pointers for the base, which is initialised before the members, so the later
// moves leave nothing empty that is still needed.
CreateEmptyAvatarCubit::CreateEmptyAvatarCubit(std::shared_ptr<PlatformAvatarRepository> avatars,
                                               std::shared_ptr<PaymentRepository> payments,
                                               std::shared_ptr<PersonalityUserAvatarRepository> userAvatars, QObject *parent)
    : BaseCubit(withRepositories, {avatars, payments, userAvatars}, CreateEmptyAvatarState{}, parent),
      m_avatars(std::move(avatars)),
      m_payments(std::move(payments)),
      m_userAvatars(std::move(userAvatars))
{
}

void CreateEmptyAvatarCubit::setCodes(std::optional<QString> code, std::optional<QString> redeemCode)
{
    CreateEmptyAvatarState s = state();
    s.code = std::move(code);
    s.redeemCode = std::move(redeemCode);
    emit(std::move(s));
}

void CreateEmptyAvatarCubit::setNickname(const QString &nickname)
{
    CreateEmptyAvatarState s = state();
    s.nickname = nickname;
    emit(std::move(s));
}

void CreateEmptyAvatarCubit::setDescription(const QString &description)
{
    CreateEmptyAvatarState s = state();
    s.description = description;
    emit(std::move(s));
}

void CreateEmptyAvatarCubit::setSubmitting(bool submitting)
{
    CreateEmptyAvatarState s = state();
    s.isSubmitting = submitting;
    emit(std::move(s));
}

// Reads the state at the time of the call. The redemption body uses it before the await, and the
// screen calls it again for the payment page.
QJsonObject CreateEmptyAvatarCubit::soulForgeRequest() const
{
    return {{QStringLiteral("avatarName"), state().nickname.trimmed()},
            {QStringLiteral("userIntent"), state().description.trimmed()}};
}

// Checks run from cheapest to dearest and stop at the first failure, so one submit shows at most
// one toast.
QCoro::Task<CreateEmptyAvatarOutcome> CreateEmptyAvatarCubit::submit()
{
    // A second press while a request is waiting ends here, which keeps one form from redeeming
    // twice at once.
    if (isClosed() || state().isSubmitting)
        co_return CreateEmptyAvatarOutcome{};
    if (!state().isValidNickname()) {
        ToastUtil::showError(nicknameRuleText());
        co_return CreateEmptyAvatarOutcome{};
    }
    if (!state().isValidDescription()) {
        ToastUtil::showError(QStringLiteral("请输入分身描述"));
        co_return CreateEmptyAvatarOutcome{};
    }
    // A copy, because the state can be replaced by edits during the await.
    const CreateEmptyAvatarState form = state();
    if (!hasText(form.redeemCode) && !hasText(form.code)) {
        ToastUtil::showError(invalidInviteText());
        co_return CreateEmptyAvatarOutcome{};
    }
    // Must be taken before the first suspension; afterwards it tells whether `this` may still be
    // used.
    auto alive = lifetime();
    setSubmitting(true);
    // With both codes present the redemption code decides, and the invite code merely travels
    // along.
    if (hasText(form.redeemCode)) {
        // The local pointer keeps the repository alive through the await even if the cubit is
        // destroyed.
        const std::shared_ptr<PaymentRepository> payments = m_payments;
        RedemptionCodeUseDTO body{.code = *form.redeemCode,
                                  .inviteCode = hasText(form.code) ? form.code : std::nullopt,
                                  .soulForgeFinalRequest = soulForgeRequest()};
        const Result<RedemptionOrderRespDTO> answer = co_await payments->useRedeemCode(body);
        // The lifetime test comes first, since isClosed() itself reads the object.
        if (!alive || isClosed())
            co_return CreateEmptyAvatarOutcome{};
        // Lowered before the answer is judged, so failures too leave the form ready for another
        // try.
        setSubmitting(false);
        if (!answer.isSuccess()) {
            ToastUtil::showError(answer.error().message);
            co_return CreateEmptyAvatarOutcome{};
        }
        // Without an order number the avatar could not be looked up later, so `created` is not
        // reported.
        if (!hasText(answer.data().orderNo)) {
            ToastUtil::showError(QStringLiteral("兑换成功但未返回订单号"));
            co_return CreateEmptyAvatarOutcome{};
        }
        co_return CreateEmptyAvatarOutcome{CreateEmptyAvatarOutcome::created, *answer.data().orderNo};
    }
    const std::shared_ptr<PlatformAvatarRepository> avatars = m_avatars;
    // Certain to hold text: the earlier check passed and the redemption branch did not apply.
    const QString code = *form.code;
    const Result<bool> valid = co_await avatars->validateInviteCode(code);
    if (!alive || isClosed())
        co_return CreateEmptyAvatarOutcome{};
    setSubmitting(false);
    if (!valid.isSuccess()) {
        const QString message = valid.error().message;
        ToastUtil::showError(message.isEmpty() ? QStringLiteral("校验邀请码失败") : message);
        co_return CreateEmptyAvatarOutcome{};
    }
    // The request succeeded but the service said no, which is a different case from a failed call.
    if (!valid.data()) {
        ToastUtil::showError(invalidInviteText());
        co_return CreateEmptyAvatarOutcome{};
    }
    co_return CreateEmptyAvatarOutcome{CreateEmptyAvatarOutcome::openPay, {}};
}

// The order number is taken by value because the coroutine outlives the caller's argument.
QCoro::Task<std::optional<QString>> CreateEmptyAvatarCubit::avatarCodeForOrder(QString orderNo)
{
    if (isClosed())
        co_return std::nullopt;
    auto alive = lifetime();
    const std::shared_ptr<PersonalityUserAvatarRepository> userAvatars = m_userAvatars;
    const Result<UserAvatarResponse> answer = co_await userAvatars->queryByOrderNo(orderNo);
    if (!alive || isClosed())
        co_return std::nullopt;
    if (!answer.isSuccess()) {
        ToastUtil::showError(QStringLiteral("获取分身信息失败"));
        co_return std::nullopt;
    }
    if (!hasText(answer.data().avatarCode)) {
        ToastUtil::showError(QStringLiteral("分身信息异常"));
        co_return std::nullopt;
    }
    co_return *answer.data().avatarCode;
}

QString CreateEmptyAvatarCubit::completionLocation(const QString &avatarCode)
{
    return routeLocation(QStringLiteral("/avatar_completion"), {{QStringLiteral("avatarCode"), avatarCode}});
}

}  // namespace app
