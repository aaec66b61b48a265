#pragma once
// The web views' test classes, run one after another by main.cpp.
#include <QObject>

#include <memory>

namespace fakeservice {
class FakeService;
}

// The seam with a fake controller: the views' load cycle, page messages, the route.
class WebViewSeamTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void desktopViewFollowsTheLoadCycle();
    void failedEngineKeepsWaiting();
    void pageMessagesOnlyFromTheWebHost_data();
    void pageMessagesOnlyFromTheWebHost();
    void desktopPageHeader();
    void customWebViewRoute();
    void engineStaysUnloadedWithoutAWebPage();
};

// First-run consent with a storage in memory and the exit hook caught.
class PrivacyPolicyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void agreedBeforeShowsNothing();
    void tickGatesAgreementAndAgreeingStoresIt();
    void agreementLinksKeepTheTick();
    void refusingEndsTheProgramWithZero();
    void oneDialogAtATimeAnsweredFromTheKeyboard();
    void agreementLinksOpenFromTheKeyboard();
};

// The QR-connect address, the callback, and whole sign-ins against the fake service.
class WechatLoginTest : public QObject {
    Q_OBJECT
public:
    WechatLoginTest();
    ~WechatLoginTest() override;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void authUrlCarriesSevenOrderedPairs();
    void noApplicationIdFails();
    void callbackParsing_data();
    void callbackParsing();
    void signIn_data();
    void signIn();

private:
    std::unique_ptr<fakeservice::FakeService> m_fake;
};
