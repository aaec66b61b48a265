/*
 * Declares three QtTest classes for the explore pages; their slots are defined in other sources.
 * Qt Test finds the private slots through the meta-object and runs them in the order declared
 * here, with init() and cleanup() around each test and initTestCase() once before the first. A
 * slot ending in _data fills the table for the slot it is named after, which then runs once per
 * row, so the two names must change together.
 */
#pragma once
#include <QObject>

class ExploreHoldersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void loadOutcomes_data();
    void loadOutcomes();
    void popularPaging();
    void refusedFollowRollsBack();
    void followFromAnotherPage();
    void signOutClearsWithoutRequest();
    void categoryRequests();
    void categoryLoadMoreGuard();
    void replayedAuthEvent();
    void staleAnswersDropped();
    void signOutDropsPagesOnTheirWay();
    void searchRequests();
    void followSyncAcrossPages();
    void olderPageClosingKeepsNewer();
};

class WorldPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void gridLayout_data();
    void gridLayout();
    void narrowPaneScrollsSideways();
    void tabsAndSearchDispatch();
    void chatButtonEvent();
    void signedOutSidebarAndLogin();
    void searchScreenSubmitBeforeTimer();
    void cardVariants();
    void scrollStepPaintsOnlyWhatComesIntoView();
    void cardFaceLandsOnlyOnItsCard();
    void pageClosedWithFacesInFlight();
    void everyStopHasAName();
    void phoneCategoryView();
    void mainWindowShowsWorld();
};

class ExploreTabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void searchStatuses();
    void searchDropsOlderQuery();
    void searchScreenTyping();
    void groupCards();
    void screenTabs();
    void swipingMovesTabs();
    void followRow();
    void failedCategories();
};
