/*
 * Calls three test runners under one QApplication, going on after a failure.
 */
#include <QApplication>

int runMarkdownSyntaxTest(int argc, char **argv);
int runMarkdownWidgetTest(int argc, char **argv);
int runMarkdownGeometryTest(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Nonzero means failure, not a total: 2 and 2 give 2.
    int failed = 0;
    failed |= runMarkdownSyntaxTest(argc, argv);
    failed |= runMarkdownWidgetTest(argc, argv);
    failed |= runMarkdownGeometryTest(argc, argv);
    return failed;
}
