/*
 * Runs three test suites under one QApplication and ORs their results into the exit status.
 */
#include "tests/poem/poem_tests.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int status = runPoemTests(argc, argv);
    status |= runOnboardingTests(argc, argv);
    status |= runSplashTests(argc, argv);
    return status;
}
