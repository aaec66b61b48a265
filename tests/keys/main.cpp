/*
 * Runs two key tests in turn under one QApplication.
 */
#include <QApplication>

int runFocusKeysTest(int argc, char **argv);
int runAppWalkTest(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failed = 0;
    failed |= runFocusKeysTest(argc, argv);
    // Or-ing keeps a nonzero result from the first test.
    failed |= runAppWalkTest(argc, argv);
    return failed;
}
