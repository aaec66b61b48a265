/*
 * Declares the two Qt Test classes of the dating tests. Qt Test runs their private slots in the
 * order declared, with init before and cleanup after each one, so tests may not rely on what an
 * earlier one left on screen. main runs DatingViewsTest before DatingHoldersTest.
 */
#pragma once
#include <QObject>

#include <memory>

namespace datingtest {
class Fixture;
}

class DatingHoldersTest : public QObject {
    Q_OBJECT
public:
    DatingHoldersTest();
    ~DatingHoldersTest() override;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    /* Runs first and makes the rows; formatNumber is then called once for each row. */
    void formatNumber_data();
    void formatNumber();
    void completionRule();
    void loadsAndSelectsAvatars();
    void lateStatusForAnotherAvatar();
    void signOutDropsLateAnswers();
    void failuresPublishLittle();
    void formStartsUnchangedAndTracksEdits();
    void formRequiredMarks();
    void formSavesWholeRequest();
    void formInertWithoutLoad();
    void requestEquality();
    void ageWheels_data();
    void ageWheels();
    void birthdayText();
    void sessionFoundOnSecondLook();
    void noSessionAfterThreeLooks();
    void refusedConfirmation();
    void matchTagsAndRefresh();
    void failedMatchToasts();
    void tagSplit();

private:
    datingtest::Fixture *m_fixture;
};

class DatingViewsTest : public QObject {
    Q_OBJECT
public:
    DatingViewsTest();
    ~DatingViewsTest() override;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void universePositions();
    void universeSizesColoursIds();
    void universeLabels();
    void depthSortIsStrict();
    void universeHoverDragTap();
    void universeEmpty();
    void radarValues();
    void datingScreenLayouts();
    void datingScreenSignOut();
    void formSaveControlAndPickers();
    void matchScreenStates();
    void matchOpensGroupChatAgainstSamples();

private:
    /* Not owned: the constructor takes the shared fixture's address, and init and cleanup open and
       close it around each test. A forward declaration is enough for a pointer. */
    datingtest::Fixture *m_fixture;
};
