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
