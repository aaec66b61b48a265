#pragma once
// The sign-in screen: the phone step or the code step of its LoginCubit, the
// other logins, the agreement tick and dialog. It closes once a login is stored.
#include "app/presentation/login/login_cubit.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace app {

class CodeInputField;
class LoginCubit;
class PictureView;
class PillButton;
class TextLink;

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 480;

    // With the holder the service locator makes.
    explicit LoginScreen(QWidget *parent = nullptr);
    // Takes `cubit` over.
    explicit LoginScreen(LoginCubit *cubit, QWidget *parent = nullptr);
    ~LoginScreen() override;

    LoginCubit *cubit() const { return m_cubit; }

    // The two agreements' addresses on the service.
    static QString userAgreementUrl();
    static QString privacyPolicyUrl();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void render(const LoginState &state);
    void onMainButton();
    void openAgreement(const QString &url, const QString &title);
    QWidget *buildAgreementDialog();

    QPointer<LoginCubit> m_cubit;
    bool m_closing = false;
    std::optional<LoginStep> m_shownStep;

    QWidget *m_phoneStep = nullptr;
    QLabel *m_bindHeading = nullptr;
    QLineEdit *m_phoneController = nullptr;
    QWidget *m_codeStep = nullptr;
    QLabel *m_bindCodeHeading = nullptr;
    CodeInputField *m_codeField = nullptr;
    TextLink *m_resendLink = nullptr;
    PillButton *m_mainButton = nullptr;
    PictureView *m_huaweiIcon = nullptr;
    PictureView *m_wechatIcon = nullptr;
    PictureView *m_tick = nullptr;
    QWidget *m_agreementDialog = nullptr;
};

}  // namespace app
