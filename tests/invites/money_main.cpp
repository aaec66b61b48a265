/*
 * Runs three Qt Test classes in one process under a single QApplication, which widgets need.
 */
#include "tests/invites/invites_support.h"
#include "tests/invites/money_tests.h"
#include "tests/support/run_tests.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return testing_support::runTests<MoneyTextsTest, WithdrawScreenTest, PointsAndInviteTest>(argc, argv);
}
