/*
 * Builds the JSON bodies for the soul forge requests. Fixed members are written even when empty,
 * while optional ones go through putSet and add a key only when they hold a value. The step and
 * final requests share one helper for the questionnaire answers.
 */
#include "app/data/entity/soul_forge_entity.h"

#include "app/data/entity/record_json.h"
#include "app/data/entity/record_values.h"

namespace app {

using record::putSet;

namespace {

using record::k;

// A template because the two requests have no common base; R only needs these eight optional
// members. A set but empty answer is still sent as "", so only an unset one drops its key.
template <typename R>
void putSteps(QJsonObject &o, const R &r)
{
    putSet(o, k("step1ChoiceText"), r.step1ChoiceText);
    putSet(o, k("step1CustomAnswer"), r.step1CustomAnswer);
    putSet(o, k("step2ChoiceText"), r.step2ChoiceText);
    putSet(o, k("step2CustomAnswer"), r.step2CustomAnswer);
    putSet(o, k("step3ChoiceText"), r.step3ChoiceText);
    putSet(o, k("step3CustomAnswer"), r.step3CustomAnswer);
    putSet(o, k("step4ChoiceText"), r.step4ChoiceText);
    putSet(o, k("step4CustomAnswer"), r.step4CustomAnswer);
}

}  // namespace

QJsonObject SoulForgeChatRequest::toJson() const
{
    QJsonObject o{{k("avatarCode"), avatarCode}, {k("message"), message}, {k("currentStep"), currentStep}};
    putSet(o, k("userIntent"), userIntent);
    return o;
}

QJsonObject SoulForgeStepRequest::stepBody() const
{
    QJsonObject o{{k("currentStep"), currentStep}};
    putSet(o, k("regenerate"), regenerate);
    putSet(o, k("userIntent"), userIntent);
    putSteps(o, *this);
    return o;
}

QJsonObject SoulForgeStepRequest::toJson() const
{
    // Extends stepBody instead of listing the keys again, so a field added there appears in both
    // forms.
    QJsonObject o = stepBody();
    putSet(o, k("avatarCode"), avatarCode);
    return o;
}

QJsonObject SoulForgeDialogueVO::toJson() const
{
    QJsonObject o{{k("id"), id}};
    putSet(o, k("question"), question);
    putSet(o, k("aiResponse"), aiResponse);
    o.insert(k("userModifiedResponse"), userModifiedResponse);
    return o;
}

QJsonObject SoulForgeFinalRequest::toJson() const
{
    QJsonObject o{{k("avatarName"), avatarName}, {k("userIntent"), userIntent}};
    putSteps(o, *this);
    // jsonOf calls toJson on each entry and keeps the list order. With no entries the key is still
    // written, as [].
    o.insert(k("finalDialogues"), record::jsonOf(finalDialogues));
    o.insert(k("type"), type);
    putSet(o, k("avatarCode"), avatarCode);
    return o;
}

}  // namespace app
