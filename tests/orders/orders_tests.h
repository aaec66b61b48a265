/*
 * Declares the Qt Test classes for billing records, order management, the orders page, coupons and
 * the PDF preview. Qt Test finds the private slots by itself: initTestCase runs once, init and
 * cleanup run around each test, and a slot ending in _data fills the rows for the test of the same
 * name. Renaming one of such a pair therefore cuts the test off from its rows.
 */
#pragma once
#include <QObject>

/* Has no setup or cleanup slots, unlike the classes below, so its tests share no prepared state. */
class BillingRecordTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void times_data();
    void times();
    void channels_data();
    void channels();
    void amounts();
    void invoiceAction_data();
    void invoiceAction();
    void invoiceStatus();
    void invoiceBody();
    void invoiceCheck();
};

class OrderManagementTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void pagesToTheTotal();
    void failureKeepsOrders();
    void reloadsAfterAcceptedApplicationOnly();
    void refusedApplicationsStayOpen();
    void lateFurtherPagesAreDropped();
};

class OrdersPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void listStatesAndNextPage();
    void issuedInvoiceAddresses();
    void invoiceDialog();
    void phoneScreen();
};

class CouponTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void bindsAndReloads();
    void redeemsOnceAtATime();
    void lastPage();
    void lateFurtherPagesAreDropped();
    void couponTexts();
    void screenFollowsSignIn();
    void useControl();
};

class PdfPreviewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void savesAndShowsTheDocument();
    void rendersTheFirstPage();
    void damagedDocument_data();
    void damagedDocument();
    void libraryMissing();
    void tokenOnlyToTheService();
    void hostileDocuments_data();
    void hostileDocuments();
};
