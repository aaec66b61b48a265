/*
 * Declares two QtTest classes whose private slots run as tests. A slot ending in _data fills the
 * table for the slot of the same name, which then runs once per row, and init and cleanup run
 * around each test.
 */
#pragma once
// Records and repositories of dating, public groups, inspiration tools, the daily
// poem, billing, points and withdrawals.
#include <QObject>
#include <QTemporaryDir>

#include <memory>

namespace fakeservice {
class FakeService;
}

class AreaRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void datingFormRecords();
    void lenientReaders_data();
    void lenientReaders();
    void writers();
};

class AreaRepositoriesTest : public QObject {
    Q_OBJECT
public:
    AreaRepositoriesTest();
    // Must be defined where FakeService is complete, because unique_ptr needs the full type to
    // delete it.
    ~AreaRepositoriesTest() override;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void requestsOnTheWire_data();
    void requestsOnTheWire();
    void handledAnswers();
    void billing_data();
    void billing();
    void invoiceBroadcastFollowsTheResult();
    void pointsAndTheirCache();
    void withdrawals_data();
    void withdrawals();
    void invoiceUpload();
    void samplesServeEveryOperation();

private:
    std::unique_ptr<fakeservice::FakeService> m_fake;
    std::unique_ptr<QTemporaryDir> m_dir;
};
