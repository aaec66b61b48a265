/*
 * Declares the three Qt Test classes that the test program runs. Qt Test calls the private slots
 * of a class in the order they are declared; a slot ending in _data fills the table for the slot
 * of the same name and is not run as a test itself. initTestCase runs once, init before each test
 * and cleanup after it, also when the test failed.
 */
#pragma once
#include "fakeservice/fake_service.h"

#include <QObject>

#include <memory>

class ConversationCubitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void ordering_data();
    void ordering();
    void paging();
    void latePagesAreDropped();
    void failedLoadKeepsRows();
    void signOutDropsTheLatePage();
    void filter();
    void pinMatchesByCodeOrGroupId();
    void pinFailureKeepsList();
    void deleteKeepsSelection();
    void chatClosed_data();
    void chatClosed();
    void deletedEventRefreshes();
    void switchSelectsOrKeepsTemporary();
    void replayedSwitchReachesNewHolder();
    void closeEndsSubscription();

private:
    std::unique_ptr<fakeservice::FakeService> m_fake;
};

class MainPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void startsLoadingAndSwitchesContent();
    void chatKeyChangeRebuildsPane();
    void historyHitOpensItsSession();
    void chatKeys_data();
    void chatKeys();
    void hoverShowsRowActions();
    void hoverStripFitsItsRow();
    void everyStopHasAName();
    void signedOutOpensLoginDialog();
    void signInAndOutReloadAndClear();
    void signOutClosesChatsOpenedFromElsewhere();
    void groupCreationSelectsNewGroup();
    void newerVersionOpensDialog();
    void settingsSidebarByLoginState();

private:
    /* Made once in initTestCase and shared by the tests of the class; init clears its routes and
       log. */
    std::unique_ptr<fakeservice::FakeService> m_fake;
};

class VersionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void versionRule_data();
    void versionRule();
    void releaseNotes_data();
    void releaseNotes();
    void updateButton_data();
    void updateButton();
    void forcedDialogStays();
};
