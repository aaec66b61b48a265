/*
 * Declares the four classes of invitation tests, whose private slots Qt Test finds through the
 * meta-object and runs in the order of declaration. A slot ending in _data is no test itself: it
 * fills the rows for the slot named before the suffix, which then runs once per row.
 * initTestCase() runs once per class, init() and cleanup() around each test and each of its rows.
 */
#pragma once
#include <QObject>

class WithdrawCubitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    /* Qt Test pairs the two slots by name alone, so renaming one without the other leaves the test
       without its rows. */
    void bankCard_data();
    void bankCard();
    void amount_data();
    void amount();
    void amountInCents_data();
    void amountInCents();
    void recordsPaging();
    void lateFurtherPagesAreDropped();
    void cancelKeepsLoadedRecords();
    void refusedCancelKeepsRecord();
    void applyBody();
    void refusedApplication();
    void invoiceUpload();
    void verifyWithoutMessage();
};

class InviteCubitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void loadsTheThreeTogether();
    void listPrecedence_data();
    void listPrecedence();
    void oneFailureFailsAll();
    void refreshKeepsDataShown();
    void answersAfterSignOutLeaveNothing();
    void pagingGuards();
    void pageWithoutPagesStops();
    void lateFurtherPagesAreDropped();
    void cancelAfterTwoPagesKeepsBoth();
    void refusedCancelKeepsRecords();
    void applyWithdraw();
    void verifyIdCard();
};

/* Has no initTestCase(), init() or cleanup(), so its tests cannot count on a started service or a
   window. */
class WithdrawTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statusAndPayment_data();
    void statusAndPayment();
    void remarkLines_data();
    void remarkLines();
    void banner_data();
    void banner();
    void cardMask_data();
    void cardMask();
    void detailRows();
    void inviteRecords();
    void applyForm_data();
    void applyForm();
    void amountFilter_data();
    void amountFilter();
};

class InvitesPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void detailTabCardsAndCopy();
    void detailTabErrorAndRetry();
    void earningsTabPagesAndFoot();
    void cancelFromCard();
    void clickOnACutOffCard();
    void refusedCancelShowsToast();
    void applyDialogChecks();
    void applyDialogIdentityRefused();
    void applyDialogRefusedApplication();
    void applyDialogConfirmation();
    void detailDialogMasksCard();
    void dialogsOpenFromTheTab();
    void settingsEntryShowsThePage();
};
