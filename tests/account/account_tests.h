/*
 * Declares QtTest classes whose private slots are the tests. QtTest calls initTestCase() once per
 * class, and init() and cleanup() around each test function and each of its data rows. A slot
 * ending in _data fills the table for the slot of the same name without that ending, so the two
 * have to be renamed together. Each class owns its own Environment, so service and login state are
 * not shared between classes.
 */
#pragma once
// The account area's test classes, run one after another by main.cpp.
#include <QObject>

#include <memory>

namespace accounttest {
// A forward declaration is enough for the unique_ptr members as long as constructors and
// destructors are defined where Environment is complete.
class Environment;
}

// The holders against the fake service: the settings list, sign-out and cancellation,
// profile editing and the feedback form.
class AccountCubitTest : public QObject {
    Q_OBJECT
public:
    AccountCubitTest();
    ~AccountCubitTest() override;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void settingEntries_data();
    void settingEntries();
    void logoutWaitsOnTheClock();
    void cancellation_data();
    void cancellation();
    void cancellationOutlivesItsScreen();
    void phoneTexts();
    void profileRequestKeys_data();
    void profileRequestKeys();
    void profileFailures();
    void droppedAnswersLowerFlags();
    void lateAnswerLeavesTheNextAccountsLoad();
    void textCuts_data();
    void textCuts();
    void feedbackValidation_data();
    void feedbackValidation();
    void feedbackUploads();
    void feedbackSubmission();

private:
    std::unique_ptr<accounttest::Environment> m_env;
};

// The screens and pages offscreen, through their widgets.
class AccountPagesTest : public QObject {
    Q_OBJECT
public:
    AccountPagesTest();
    ~AccountPagesTest() override;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void settingScreen();
    void accountScreensCancelAndClose();
    void accountSettingPhoneChange();
    void accountPage();
    void profileViewsSaveIntoLogin();
    void nicknamePasteKeepsWholeCharacters();
    void limitedFieldsKeepWhatTheyHeld_data();
    void limitedFieldsKeepWhatTheyHeld();
    void limitedFieldUndoesACutPaste();
    void feedbackForm();
    void termsPage();
    void settingsDialogPages();
    void keptLoginShowsItsOwnAccount();
    void secondNumberShowsItsOwnAccount();

private:
    std::unique_ptr<accounttest::Environment> m_env;
};

// The Mine tab: its one holder and the screen.
class MineTest : public QObject {
    Q_OBJECT
public:
    MineTest();
    ~MineTest() override;

private Q_SLOTS:
    // A failed check in here makes QtTest skip the tests of the class, so none of them runs
    // without a started service.
    void initTestCase();
    void init();
    void cleanup();

    void phases_data();
    void phases();
    void merge_data();
    void merge();
    void signOutDuringTheServiceReads();
    void accountChangeBeforeTheTabIsShown();
    void cacheOfAnotherLoginIsNotShown_data();
    void cacheOfAnotherLoginIsNotShown();
    void signOutThenInAgain();
    void header_data();
    void header();
    void entries_data();
    void entries();
    void screenByStatus();

private:
    // Made once in the constructor; init() resets it before a test and cleanup() finishes it
    // afterwards.
    std::unique_ptr<accounttest::Environment> m_env;
};
