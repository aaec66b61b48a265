/*
 * Runs the three test classes in one process, sharing a single QApplication.
 */
#include "tests/account/account_tests.h"

#include "tests/support/run_tests.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return testing_support::runTests<AccountCubitTest, AccountPagesTest, MineTest>(argc, argv);
}
