#pragma once
// The questionnaire: the wizard's steps for an existing avatar, submitted as one update.
#include "app/presentation/create_avatar/avatar_questionnaire_cubit.h"
#include "app/presentation/create_avatar/soul_forge_screen.h"

#include <QPointer>

#include <chrono>

namespace app {

class AvatarQuestionnaireView : public soul_forge::SoulForgeScreen {
    Q_OBJECT
public:
    static constexpr int kMaxDescriptionLength = 500;

    // `cubit` null: one from the locator. The view owns and closes it.
    AvatarQuestionnaireView(QString avatarCode, std::optional<QString> nickname, AvatarQuestionnaireCubit *cubit = nullptr,
                            QWidget *parent = nullptr);
    ~AvatarQuestionnaireView() override;

    AvatarQuestionnaireCubit *cubit() const { return m_cubit; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    PillButton *nextButton() const { return m_next; }
    // How long the success shows before the view closes.
    void setCloseDelay(std::chrono::milliseconds delay) { m_closeDelay = delay; }

private:
    void render();

    QPointer<AvatarQuestionnaireCubit> m_cubit;
    QPlainTextEdit *m_description;
    PillButton *m_next;
    QLabel *m_introError;
    bool m_succeeded = false;
    std::chrono::milliseconds m_closeDelay{800};
};

}  // namespace app
