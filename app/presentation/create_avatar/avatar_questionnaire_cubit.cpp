/*
 * Gathers a description and the answers of four steps in the state and sends them as one update of
 * an existing avatar. initialize() has to come before submission, because the request takes the
 * avatar's code and name from the state. submitDescription() stores the text and then enters step
 * 1; submitQuestionnaire() later turns the state into a request and publishes the busy flag and
 * the outcome around the call.
 */
#include "app/presentation/create_avatar/avatar_questionnaire_cubit.h"

#include "app/core/services/toast/toast_util.h"

namespace app {

namespace {

QString submitFailedText(const char *what) { return QStringLiteral("提交失败: ") + QString::fromUtf8(what); }
QString questionnaireUpdateType() { return QStringLiteral("update"); }
// The index counts from 0 but the id from 1: index 0 gives "dialogue_1".
QString dialogueId(int index) { return QStringLiteral("dialogue_") + QString::number(index + 1); }

}  // namespace

AvatarQuestionnaireCubit::AvatarQuestionnaireCubit(std::shared_ptr<PersonalityUserAvatarRepository> userAvatars, QObject *parent)
    : SoulForgeCubit(Repositories{userAvatars}, userAvatars, parent)
{
}

void AvatarQuestionnaireCubit::initialize(const QString &avatarCode, const std::optional<QString> &nickname)
{
    AvatarQuestionnaireState s = next();
    s.avatarCode = avatarCode;
    s.nickname = nickname;
    emit(std::move(s));
}

void AvatarQuestionnaireCubit::setDescription(const QString &text)
{
    AvatarQuestionnaireState s = next();
    s.initialDescription = text;
    // The text is stored as typed, but blanks alone do not count: "  " is kept with hasDescription
    // false.
    s.hasDescription = !text.trimmed().isEmpty();
    emit(std::move(s));
}

QCoro::Task<> AvatarQuestionnaireCubit::submitDescription(QString text)
{
    setDescription(text);
    co_await startQuestionnaire();
}

QCoro::Task<> AvatarQuestionnaireCubit::startQuestionnaire() { co_await enterStep(1); }

SoulForgeFinalRequest AvatarQuestionnaireCubit::buildFinalRequest() const
{
    const AvatarQuestionnaireState &s = state();
    SoulForgeFinalRequest request;
    request.avatarName = s.nickname.value_or(QString());
    request.userIntent = s.initialDescription.value_or(QString());
    // Tables of member pointers let one loop fill the numbered fields. Their order is the step
    // order, with step k at index k - 1.
    std::optional<QString> SoulForgeFinalRequest::*const choices[] = {
        &SoulForgeFinalRequest::step1ChoiceText, &SoulForgeFinalRequest::step2ChoiceText,
        &SoulForgeFinalRequest::step3ChoiceText, &SoulForgeFinalRequest::step4ChoiceText};
    std::optional<QString> SoulForgeFinalRequest::*const customs[] = {
        &SoulForgeFinalRequest::step1CustomAnswer, &SoulForgeFinalRequest::step2CustomAnswer,
        &SoulForgeFinalRequest::step3CustomAnswer, &SoulForgeFinalRequest::step4CustomAnswer};
    for (int k = 1; k <= 4; ++k) {
        // A skipped step sends a text that is present but empty, which differs from an unset
        // field. The custom answer is looked up separately and stays unset when the step has none.
        request.*choices[k - 1] = s.skipped(k) ? std::optional<QString>(QString()) : s.chosenText(k);
        const auto own = s.customInputs.constFind(k);
        if (own != s.customInputs.cend())
            request.*customs[k - 1] = *own;
    }
    // Questions and modified answers are joined by index; value() yields a default where the user
    // changed nothing.
    for (int i = 0; i < s.presetQuestions.size(); ++i) {
        const SoulForgePair &pair = s.presetQuestions.at(i);
        request.finalDialogues.append(SoulForgeDialogueVO{.id = dialogueId(i),
                                                          .question = pair.question,
                                                          .aiResponse = pair.answer,
                                                          .userModifiedResponse = s.userModifiedAnswers.value(i)});
    }
    request.type = questionnaireUpdateType();
    request.avatarCode = s.avatarCode;
    return request;
}

// Ends the busy state in either case. A failure does not touch isSuccess, so an earlier success
// would remain.
void AvatarQuestionnaireCubit::finishSubmit(bool success)
{
    AvatarQuestionnaireState s = next();
    s.isSubmitting = false;
    if (success)
        s.isSuccess = true;
    emit(std::move(s));
}

// A refusal by the service and a thrown exception end alike: the busy flag is cleared first, then
// a toast gives the reason. If this object is gone by then, neither happens.
QCoro::Task<> AvatarQuestionnaireCubit::submitQuestionnaire()
{
    const auto alive = lifetime();
    AvatarQuestionnaireState busy = next();
    busy.isSubmitting = true;
    emit(std::move(busy));
    try {
        SoulForgeFinalRequest request = buildFinalRequest();
        const Result<UserAvatarResponse> answer = co_await m_userAvatars->createSoulForgeAvatar(std::move(request));
        if (!alive)
            co_return;
        finishSubmit(answer.isSuccess());
        if (answer.isFailure())
            ToastUtil::showError(answer.error().message);
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        finishSubmit(false);
        ToastUtil::showError(submitFailedText(e.what()));
    }
}

}  // namespace app
