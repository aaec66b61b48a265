/*
 * Runs the three explore test classes in one process under one QApplication.
 */
#include "tests/explore/explore_tests.h"

#include "tests/support/run_tests.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return testing_support::runTests<ExploreHoldersTest, WorldPageTest, ExploreTabTest>(argc, argv);
}
