/*
 * Runs the three profile test classes in one application, then releases the shared environment
 * before the application object goes.
 */
#include "tests/profile/profile_support.h"
#include "tests/profile/profile_tests.h"

#include "tests/support/run_tests.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int status = testing_support::runTests<ProfileHoldersTest, DecorationTest, ProfileScreensTest>(argc, argv);
    profiletest::Env::release();
    return status;
}
