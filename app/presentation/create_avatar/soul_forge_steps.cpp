/*
 * Turns streamed events into per-step state, and that state back into the request for a step.
 * applyEvent adds each piece to the step that is current when it arrives and, when step 5 ends,
 * builds the question and answer pairs through presetPairs. The other functions read or reset the
 * same SoulForgeProgress: clearStep empties a step, isAnswered judges it, and chosenText supplies
 * the choice texts for stepRequest.
 */
#include "app/presentation/create_avatar/soul_forge_steps.h"

#include <QSet>

#include <algorithm>

namespace app {

// The first piece of a key fixes its place in keys and later pieces only extend its text: (A, "He
// "), (B, "x"), (A, "runs") leave the keys A, B and the text "He runs" for A.
void OrderedTexts::append(const QString &key, const QString &piece)
{
    auto it = texts.find(key);
    if (it == texts.end()) {
        keys.append(key);
        texts.insert(key, piece);
        return;
    }
    it.value() += piece;
}

bool SoulForgeProgress::isAnswered(int step) const
{
    if (stepChoices.contains(step) || skipped(step))
        return true;
    return !customInputs.value(step).isEmpty();
}

std::optional<QString> SoulForgeProgress::chosenText(int step) const
{
    const auto choice = stepChoices.constFind(step);
    const auto data = stepData.constFind(step);
    // A choice can name an option its step does not hold, as after the options were emptied, and
    // then has no text. Both end checks must come before data is dereferenced.
    if (choice == stepChoices.cend() || data == stepData.cend() || !data->options.contains(*choice))
        return std::nullopt;
    return data->options.value(*choice);
}

namespace soul_forge {

// Step 0 and numbers past 5 change nothing; the error and the loading flag stay as they are.
void clearStep(SoulForgeProgress &progress, int step)
{
    if (step >= 1 && step <= 4) {
        progress.stepChoices.remove(step);
        progress.customInputs.remove(step);
        progress.skipChoices.remove(step);
        progress.stepData.insert(step, SoulForgeStepData{});
    } else if (step == SoulForgeProgress::kLastStep) {
        progress.stepData.insert(step, SoulForgeStepData{});
        progress.presetQuestions.clear();
        progress.userModifiedAnswers.clear();
    }
}

QList<SoulForgePair> presetPairs(const QMap<qint64, QString> &questions, const QMap<qint64, QString> &answers)
{
    QList<qint64> ids = questions.keys();
    for (qint64 id : answers.keys()) {
        if (!questions.contains(id))
            ids.append(id);
    }
    // Ids found only among the answers were put at the end, so questions 1, 3 and answer 2 stand
    // as 1, 3, 2 until sorted.
    std::sort(ids.begin(), ids.end());
    QList<SoulForgePair> pairs;
    for (qint64 id : ids) {
        SoulForgePair pair{questions.value(id), answers.value(id)};
        if (pair.question.isEmpty() && pair.answer.isEmpty())
            continue;
        pairs.append(std::move(pair));
    }
    return pairs;
}

void applyEvent(SoulForgeProgress &progress, const SoulForgeSSEEvent &event)
{
    progress.lastStreamEvent = event;
    const int step = progress.currentStep;
    // A working copy: cases that break reach the insert at the bottom, cases that return drop it
    // and leave the stored step as it was.
    SoulForgeStepData data = progress.dataOf(step);
    const QString content = event.content.value_or(QString());
    switch (event.type) {
    case SoulForgeSSEEventType::start:
        return;
    case SoulForgeSSEEventType::title:
        data.sceneDescription = data.sceneDescription.value_or(QString()) + content;
        break;
    case SoulForgeSSEEventType::option:
        data.options.append(event.option.value_or(QString()), content);
        break;
    case SoulForgeSSEEventType::question:
        data.questions[event.questionId.value_or(0)] += content;
        break;
    case SoulForgeSSEEventType::answer:
        if (content.isEmpty())
            return;
        data.answers[event.questionId.value_or(0)] += content;
        break;
    case SoulForgeSSEEventType::end:
        progress.isStreamLoading = false;
        if (step == SoulForgeProgress::kLastStep) {
            progress.presetQuestions = presetPairs(data.questions, data.answers);
            progress.userModifiedAnswers.clear();
            // Answers are keyed by position in the list, not by question id: ids 4 and 9 become 0
            // and 1, the indexes the answer cards report.
            for (int i = 0; i < progress.presetQuestions.size(); ++i)
                progress.userModifiedAnswers.insert(i, progress.presetQuestions.at(i).answer);
        }
        return;
    case SoulForgeSSEEventType::error:
        progress.isStreamLoading = false;
        progress.error = event.error.value_or(QString());
        return;
    }
    progress.stepData.insert(step, std::move(data));
}

SoulForgeStepRequest stepRequest(const SoulForgeProgress &progress, int step, bool regenerate,
                                 std::optional<QString> userIntent, std::optional<QString> skippedText)
{
    SoulForgeStepRequest request;
    request.currentStep = step;
    if (regenerate)
        request.regenerate = true;
    request.userIntent = std::move(userIntent);
    std::optional<QString> SoulForgeStepRequest::*const choices[] = {
        &SoulForgeStepRequest::step1ChoiceText, &SoulForgeStepRequest::step2ChoiceText,
        &SoulForgeStepRequest::step3ChoiceText, &SoulForgeStepRequest::step4ChoiceText};
    std::optional<QString> SoulForgeStepRequest::*const customs[] = {
        &SoulForgeStepRequest::step1CustomAnswer, &SoulForgeStepRequest::step2CustomAnswer,
        &SoulForgeStepRequest::step3CustomAnswer, &SoulForgeStepRequest::step4CustomAnswer};
    // All four steps are filled in whatever step is asked for. A skip wins over a chosen option,
    // and own words go along in both cases, even as an empty string.
    for (int k = 1; k <= 4; ++k) {
        request.*choices[k - 1] = progress.skipped(k) ? skippedText : progress.chosenText(k);
        const auto own = progress.customInputs.constFind(k);
        if (own != progress.customInputs.cend())
            request.*customs[k - 1] = *own;
    }
    return request;
}

QString streamFailurePrefix(bool regenerate)
{
    return regenerate ? QStringLiteral("重新生成内容失败: ") : QStringLiteral("加载步骤内容失败: ");
}

}  // namespace soul_forge
}  // namespace app
