/*
 * Adds to the shared step machine what creating a new avatar needs: the codes and the description,
 * the JSON body of the order, and the wait for the result. The setters start from `next()`, so
 * each change also clears the last error. `startSoulForgeProcess` moves from the description into
 * step 1, and the inherited moves take over from there. `buildSoulForgeFinalRequest` only reads
 * the state, so it belongs after the last step; `startPollingCreationStatus` comes last, with the
 * number of the order.
 */
#include "app/presentation/create_avatar/create_avatar_cubit.h"

#include "app/core/services/toast/toast_util.h"
#include "app/data/repositories/payment_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"

#include <QJsonArray>

#include <qcoro/qcorotimer.h>

namespace app {

namespace {

QString noIntentText() { return QStringLiteral("请先输入您的分身描述"); }
QString orderMissingText() { return QStringLiteral("订单不存在"); }
QString creationFailedText() { return QStringLiteral("创建失败"); }

// A missing value becomes JSON null, so its key stays in the body; an empty string stays an empty
// string.
QJsonValue textOrNull(const std::optional<QString> &text) { return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null); }

}  // namespace

// The base is initialized first and gets copies of the pointers; only afterwards are `avatars` and
// `payments` moved into the members.
CreateAvatarCubit::CreateAvatarCubit(std::shared_ptr<PlatformAvatarRepository> avatars,
                                     std::shared_ptr<PersonalityUserAvatarRepository> userAvatars,
                                     std::shared_ptr<PaymentRepository> payments, QObject *parent)
    : SoulForgeCubit(Repositories{avatars, userAvatars, payments}, userAvatars, parent), m_avatars(std::move(avatars)),
      m_payments(std::move(payments))
{
}

void CreateAvatarCubit::setInviteCode(const std::optional<QString> &code)
{
    // A null or empty code changes nothing: an earlier code and its `isValid` stay, so this setter
    // cannot clear them.
    if (!code || code->isEmpty())
        return;
    CreateAvatarState s = next();
    s.inviteCode = *code;
    s.isValid = code->size() >= 6;
    emit(std::move(s));
}

void CreateAvatarCubit::setRedeemCode(const std::optional<QString> &code)
{
    if (!code || code->isEmpty())
        return;
    CreateAvatarState s = next();
    s.redeemCode = *code;
    emit(std::move(s));
}

void CreateAvatarCubit::setUserIntent(const QString &text)
{
    CreateAvatarState s = next();
    s.userIntent = text;
    emit(std::move(s));
}

void CreateAvatarCubit::setIsSubmitting(bool submitting)
{
    CreateAvatarState s = next();
    s.isSubmitting = submitting;
    emit(std::move(s));
}

void CreateAvatarCubit::setCreating(bool creating)
{
    CreateAvatarState s = next();
    s.isCreating = creating;
    emit(std::move(s));
}

QCoro::Task<> CreateAvatarCubit::startSoulForgeProcess()
{
    // Clearing the text field stores an empty string rather than no value, so both cases are
    // treated as no description.
    if (state().userIntent.value_or(QString()).isEmpty()) {
        CreateAvatarState s = next();
        s.error = noIntentText();
        emit(std::move(s));
        co_return;
    }
    co_await enterStep(1);
}

QJsonObject CreateAvatarCubit::buildSoulForgeFinalRequest() const
{
    const CreateAvatarState &s = state();
    QJsonArray dialogues;
    for (int i = 0; i < s.presetQuestions.size(); ++i) {
        const SoulForgePair &pair = s.presetQuestions.at(i);
        // `value(i)` gives a null string when the user never edited pair i.
        const QString mine = s.userModifiedAnswers.value(i);
        // Only a real difference is sent. With the answer "好", an edit to "好呀" sends "好呀", while
        // editing it back to "好" sends an empty string, just like an untouched pair.
        dialogues.append(QJsonObject{{QStringLiteral("sceneLabel"), pair.question},
                                     {QStringLiteral("aiResponse"), pair.answer},
                                     {QStringLiteral("userModifiedResponse"), mine == pair.answer ? QString() : mine}});
    }
    QJsonObject request{{QStringLiteral("inviteCode"), textOrNull(s.inviteCode)},
                        {QStringLiteral("avatarName"), textOrNull(s.nickname)},
                        {QStringLiteral("userIntent"), textOrNull(s.userIntent)},
                        {QStringLiteral("finalDialogues"), dialogues}};
    // Steps 1 to 4 are sent as choice texts; the pairs of step 5 are already in `finalDialogues`.
    for (int k = 1; k <= 4; ++k) {
        std::optional<QString> choice;
        // `selectSkip` keeps text typed for the step, so that text still counts: step 2 skipped
        // with "温柔" typed sends "温柔" as `step2ChoiceText`. Skipped with nothing typed, it sends
        // null.
        if (s.skipped(k)) {
            const auto own = s.customInputs.constFind(k);
            if (own != s.customInputs.cend())
                choice = *own;
        } else {
            choice = s.chosenText(k);
        }
        request.insert(QStringLiteral("step%1ChoiceText").arg(k), textOrNull(choice));
    }
    return request;
}

QCoro::Task<Result<bool>> CreateAvatarCubit::validateInviteCode(QString code)
{
    co_return co_await m_avatars->validateInviteCode(std::move(code));
}

QCoro::Task<bool> CreateAvatarCubit::startPollingCreationStatus(QString orderNo)
{
    // The holder may be destroyed during either wait below, so this token is checked after each
    // one before a member is used.
    const auto alive = lifetime();
    setCreating(true);
    // Each round waits first and asks afterwards. With the default interval, 19 rounds take at
    // least 190 seconds, plus the time of the requests.
    for (int attempt = 0; attempt < kPollingAttempts; ++attempt) {
        co_await QCoro::sleepFor(m_pollingInterval);
        if (!alive)
            co_return false;
        const Result<CreationStatusResponseVO> answer = co_await m_payments->getCreationStatus(orderNo);
        if (!alive)
            co_return false;
        // A failed query uses up its attempt but does not end the wait, so a short network problem
        // is survived.
        if (answer.isFailure())
            continue;
        if (answer.data().isCreated) {
            setCreating(false);
            co_return true;
        }
        // A missing status counts as 0, which keeps the polling going.
        const qint64 status = answer.data().status.value_or(0);
        // These two values end the wait early, each with its own message.
        if (status == -1 || status == 3) {
            ToastUtil::showError(status == -1 ? orderMissingText() : creationFailedText());
            break;
        }
    }
    // Reached after a final status and after the last attempt alike, so `isCreating` does not stay
    // set.
    setCreating(false);
    co_return false;
}

}  // namespace app
