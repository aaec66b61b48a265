#pragma once
// The sign-in area's test classes, run one after another by main.cpp.
#include <QObject>

#include <memory>

class CountdownTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ticksFollowTheClock();
    void tickMayRestartCancelOrDelete();
    void systemClockReachesZero();
};

namespace fakeservice {
class FakeService;
}
namespace logintest {
class Environment;
}
class QTemporaryDir;
class QWidget;
namespace app {
class ToastOverlayHost;
}

// ChangePhoneCubit against the fake service, on a manual clock.
class ChangePhoneTest : public QObject {
    Q_OBJECT
public:
    ChangePhoneTest();
    ~ChangePhoneTest() override;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void codesAndTwoCountdowns();
    void refusedCodeRequestAllowsRetry();
    void validations_data();
    void validations();
    void confirmChange();
    void closeStopsEverything();

private:
    QStringList toasts() const;

    std::unique_ptr<fakeservice::FakeService> m_fake;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_window;
    app::ToastOverlayHost *m_host = nullptr;
};

// LoginCubit against the fake service, on a manual clock, with a scripted
// WeChat handler and a fake native side for Huawei.
class LoginCubitTest : public QObject {
    Q_OBJECT
public:
    LoginCubitTest();
    ~LoginCubitTest() override;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void smsCodeCountdownAndResend();
    void refusedPhoneAndEmptyInputs();
    void phoneLogin();
    void storedSession_data();
    void storedSession();
    void agreementGate();
    void wechatResults();
    void wechatBindFlow();
    void huaweiWithoutNativeSide();
    void huaweiAnswers_data();
    void huaweiAnswers();
    void huaweiAutoLogin();
    void closedWhileWaiting();

private:
    std::unique_ptr<logintest::Environment> m_env;
};

// The sign-in and phone-change screens, offscreen.
class LoginScreenTest : public QObject {
    Q_OBJECT
public:
    LoginScreenTest();
    ~LoginScreenTest() override;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void phoneStepValidation();
    void codeBoxesAndClosing();
    void bindingVariantAndIcons();
    void changePhoneClosesWithNewNumber();
    void signInThroughTheAppRoutes();
    void dialogFromTheKeyboard();
    void outlinedButtonShowsTheKitRing();
    void agreementLinksOpenTheDesktopPage_data();
    void agreementLinksOpenTheDesktopPage();
    void waysBackTakeOneLayerEach_data();
    void waysBackTakeOneLayerEach();

private:
    std::unique_ptr<logintest::Environment> m_env;
};
