/*
 * Runs the record and repository tests under one QCoreApplication, without a user interface.
 */
#include "tests/service_areas/service_areas_tests.h"

#include "tests/support/run_tests.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return testing_support::runTests<AreaRecordsTest, AreaRepositoriesTest>(argc, argv);
}
