/*
 * Declares test classes whose private slots QTest::qExec finds through the meta-object and runs in
 * declaration order. A slot ending in _data fills the table for the slot it is named after, which
 * then runs once per row. In SessionTest, initTestCase runs once before the tests, while init and
 * cleanup surround each run of a test.
 */
#pragma once
// The session area's test classes, run one after another by session_test_main.
#include <QObject>

#include <memory>

class EventBusTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replaysLatestToLateListenerAsynchronously();
    void deliversInOrderAndStopsAfterCancel();
    void typedSubscriptionAndContextLifetime();
    void followSyncSkipsSourceAndSurvivesFailingPage();
};

class RecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readers_data();
    void readers();
    void writers();
};

namespace fakeservice {
class FakeService;
}
class QTemporaryDir;

// Sign-in, token refresh and the account repositories against the fake service.
class SessionTest : public QObject {
    Q_OBJECT
public:
    // Constructor and destructor are defined elsewhere because the unique_ptr members point to
    // types only forward-declared here, and deleting those needs the complete types.
    SessionTest();
    ~SessionTest() override;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void rootViewStartsTheLoginCheck();
    void concurrentRequestsShareOneRefresh();
    void failedRefreshEndsLoginOnce_data();
    void failedRefreshEndsLoginOnce();
    void failedRetryKeepsTheRefreshedLogin();
    void answersThatNeverRefresh();
    void redirectsKeepTheTokenHome();
    void hangingRetryHoldsNoLaterAnswer();
    void signedOutPublic401KeepsState();
    void loginSurvivesRestartAndRefreshesNearExpiry();
    void aKeptRecordShowsOnlyForItsLogin_data();
    void aKeptRecordShowsOnlyForItsLogin();
    void authCubitOperations();
    void accountRepository();
    void cachedAccount();
    void deviceSuggestionAndPayment();
    void holdersDeletedMidRequest();

private:
    std::unique_ptr<fakeservice::FakeService> m_fake;
    std::unique_ptr<QTemporaryDir> m_dir;
};
