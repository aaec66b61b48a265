/*
 * Creates the QApplication the widget tests need, then hands five test classes to the runner.
 */
#include "tests/orders/orders_tests.h"
#include "tests/support/run_tests.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return testing_support::runTests<BillingRecordTest, OrderManagementTest, OrdersPageTest, CouponTest, PdfPreviewTest>(argc, argv);
}
