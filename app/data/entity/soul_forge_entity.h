#pragma once
// The client's side of the soul forge: one message of the completion dialogue, the
// request for one streamed questionnaire step, and the final submission with the
// questionnaire's dialogue entries. These bodies leave out most unset fields.
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace app {

struct SoulForgeChatRequest {
    QString avatarCode{};  // empty when there is no avatar yet
    QString message{};
    qint64 currentStep = 0;
    std::optional<QString> userIntent{};

    QJsonObject toJson() const;  // userIntent only when set
};

struct SoulForgeStepRequest {
    qint64 currentStep = 1;
    std::optional<bool> regenerate{};
    std::optional<QString> userIntent{};
    std::optional<QString> avatarCode{};  // never part of the step's body
    std::optional<QString> step1ChoiceText{}, step1CustomAnswer{};
    std::optional<QString> step2ChoiceText{}, step2CustomAnswer{};
    std::optional<QString> step3ChoiceText{}, step3CustomAnswer{};
    std::optional<QString> step4ChoiceText{}, step4CustomAnswer{};

    // What generateSoulForgeStepStream sends: currentStep, then the set fields but the avatar code.
    QJsonObject stepBody() const;
    // currentStep, then every set field, the avatar code included.
    QJsonObject toJson() const;
};

struct SoulForgeDialogueVO {
    QString id{};  // "dialogue_" followed by the entry's position from 1
    std::optional<QString> question{};
    std::optional<QString> aiResponse{};
    QString userModifiedResponse{};

    QJsonObject toJson() const;
};

struct SoulForgeFinalRequest {
    QString avatarName{};
    QString userIntent{};
    std::optional<QString> step1ChoiceText{}, step1CustomAnswer{};
    std::optional<QString> step2ChoiceText{}, step2CustomAnswer{};
    std::optional<QString> step3ChoiceText{}, step3CustomAnswer{};
    std::optional<QString> step4ChoiceText{}, step4CustomAnswer{};
    QList<SoulForgeDialogueVO> finalDialogues{};
    QString type{};
    std::optional<QString> avatarCode{};

    QJsonObject toJson() const;
};

}  // namespace app
