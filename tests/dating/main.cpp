#include "tests/dating/dating_tests.h"

#include "tests/support/run_tests.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The views first: the holders' test completes the sample avatar that the views show
    // incomplete (the sample service keeps saved profiles for the run).
    return testing_support::runTests<DatingViewsTest, DatingHoldersTest>(argc, argv);
}
