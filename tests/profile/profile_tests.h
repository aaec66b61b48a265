/*
 * Qt Test runs the private slots of these three classes as test cases, in the order they are
 * declared, so moving a line changes the run order. The object passed to QTest::qExec supplies the
 * cases, so each class needs a qExec call of its own.
 */
#pragma once
#include <QObject>

class ProfileHoldersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void detailWithAndWithoutGreeting();
    void failedDetail();
    void followWhileLoadingIsNotSent();
    void refusedFollowRollsBackAndNextApplies();
    void profileSyncInAndOut();
    /* Paired with the next slot by the _data suffix alone: its rows are made first, then the test
       runs once per row, with init before each. Rename both together. */
    void chargeModePointsTable_data();
    void chargeModePointsTable();
    void chargeModeFreeSavesZeroAndLoads();
};

class DecorationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    /* Runs after each case, even one that a failed QVERIFY ended early, so shared state is better
       restored here than in a case's last lines. */
    void cleanup();
    void slotsAndQuestions();
    void saveBody();
    void secondSaveTapIgnored();
    void failedLoadOffersNoSave();
    void busySlotRefusesSecondUpload();
    void videoAddresses();
};

class ProfileScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void profileButtons();
    void headerTextReadsOnEveryBackdrop();
    void signedOutFollowOpensLogin();
    void worldAvatarProfileLoadsOrSaysWhy();
    void managementClosingKeepsProfileSynced();
    void managementEntriesByCreator();
    void managementEntriesOnceTheRecordArrives();
    void newChatFromRoute();
    void newChatFromChat();
    void chargeModeSameEntryTwiceToastsTwice();
    void decorationDetailStopsAt200();
    void decorationMessagesAndSheets();
    void stalledVideoFailsAfterLimit();
};
