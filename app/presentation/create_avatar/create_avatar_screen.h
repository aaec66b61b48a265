#pragma once
// The six-step creation wizard; at the end it checks the invite code, opens the payment
// sheet with the creation request and waits for the created avatar.
#include "app/presentation/create_avatar/create_avatar_cubit.h"
#include "app/presentation/create_avatar/soul_forge_screen.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

namespace app {

class CreateAvatarScreen : public soul_forge::SoulForgeScreen {
    Q_OBJECT
public:
    // `cubit` null: one from the locator. The screen owns and closes it.
    CreateAvatarScreen(std::optional<QString> code, std::optional<QString> redeemCode, CreateAvatarCubit *cubit = nullptr,
                       QWidget *parent = nullptr);
    ~CreateAvatarScreen() override;

    CreateAvatarCubit *cubit() const { return m_cubit; }
    QPlainTextEdit *intentField() const { return m_intent; }
    PillButton *startButton() const { return m_start; }
    QWidget *helpButton() const { return m_help; }
    QLabel *introError() const { return m_introError; }

    // "创建我的分身": the invite check, the payment sheet, then the wait.
    QCoro::Task<> startCreation();
    // The help page's location.
    static QString helpLocation();

private:
    void render();

    QPointer<CreateAvatarCubit> m_cubit;
    QPlainTextEdit *m_intent;
    PillButton *m_start;
    QLabel *m_introError;
    QWidget *m_help;
};

}  // namespace app
