/*
 * Runs the six widget test suites in turn under one QApplication, which must exist before a widget
 * is made.
 */
#include <QApplication>

int runLoadingDialogTest(int argc, char **argv);
int runFilterMenuTest(int argc, char **argv);
int runTabBarTest(int argc, char **argv);
int runScrollTagTest(int argc, char **argv);
int runSwipePagerTest(int argc, char **argv);
int runScrolledFocusTest(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failed = 0;
    // Combining with or lets later suites run after a failure and keeps the result nonzero: 2 and
    // 1 give 3.
    failed |= runLoadingDialogTest(argc, argv);
    failed |= runFilterMenuTest(argc, argv);
    failed |= runTabBarTest(argc, argv);
    failed |= runScrollTagTest(argc, argv);
    failed |= runSwipePagerTest(argc, argv);
    failed |= runScrolledFocusTest(argc, argv);
    return failed;
}
