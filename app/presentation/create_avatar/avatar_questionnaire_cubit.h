#pragma once
// The questionnaire reshapes an existing avatar with the wizard's steps and sends the
// answers as one update; no invite code, payment or polling.
#include "app/presentation/create_avatar/soul_forge_cubit.h"

namespace app {

struct AvatarQuestionnaireState : SoulForgeProgress {
    std::optional<QString> avatarCode{};
    std::optional<QString> nickname{};
    std::optional<QString> initialDescription{};
    bool hasDescription = false;
    bool isSubmitting = false;
    bool isSuccess = false;

    bool operator==(const AvatarQuestionnaireState &) const = default;
};

class AvatarQuestionnaireCubit : public SoulForgeCubit<AvatarQuestionnaireState> {
    Q_OBJECT
public:
    explicit AvatarQuestionnaireCubit(std::shared_ptr<PersonalityUserAvatarRepository> userAvatars, QObject *parent = nullptr);

    void initialize(const QString &avatarCode, const std::optional<QString> &nickname);
    void setDescription(const QString &text);
    QCoro::Task<> submitDescription(QString text);
    QCoro::Task<> startQuestionnaire();
    QCoro::Task<> submitQuestionnaire();
    // What submitQuestionnaire sends.
    SoulForgeFinalRequest buildFinalRequest() const;

protected:
    std::optional<QString> stepIntent() const override { return state().initialDescription; }
    std::optional<QString> skippedChoiceText() const override { return QString(); }
    std::optional<QString> requestAvatarCode() const override { return state().avatarCode; }

private:
    void finishSubmit(bool success);
};

}  // namespace app
