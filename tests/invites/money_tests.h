/*
 * Declares three Qt Test classes for the money and invite pages. Qt Test finds the private slots
 * through Q_OBJECT and runs them in the order declared here. A slot ending in _data is not a test:
 * it fills a table, and the slot of the same name runs once per row.
 */
#pragma once
#include <QObject>

class MoneyTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filters_data();
    void filters();
    void cardBanners_data();
    void cardBanners();
    void sheetBanners_data();
    void sheetBanners();
    void invoiceLabels();
    void sheetRows();
    void pointsTexts_data();
    void pointsTexts();
    void pointsTimes();
    void pointsState();
};

class WithdrawScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    /* Qt Test calls initTestCase and cleanupTestCase once around the whole class, but init and
       cleanup around each test and each data row. */
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void amountField();
    void invoiceSizeBoundary();
    void invalidIdStopsBeforeCheck();
    void notVerifiedKeepsForm();
    void successClearsForm();
    void amountsAtTheEdges_data();
    void amountsAtTheEdges();
    void unexplainedStopsAreSaid_data();
    void unexplainedStopsAreSaid();
    void refusedApplicationKeepsForm();
    void lookupFallbacks();
    void recordsTabCancelAndDetail();
    void swipingSwitchesTabs();
    void downloads();
    void failedSummary();
    void keyboard();
};

class PointsAndInviteTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void pointsPagingGuards();
    void pointsSignedOutAsksNothing();
    void pointsScreenRows();
    void pointsPullDownKeepsBalance();
    void pointsLateFurtherPagesAreDropped();
    void inviteMissingTexts();
    void inviteFailedFirstLoad();
    void routesBuildScreens();
};
