/*
 * Runs the download, messaging and sharing suites in turn under one QApplication; their results
 * are ORed, so one failing suite makes the exit code nonzero.
 */
#include <QApplication>

int runDownloadTest(int argc, char **argv);
int runWeChatTest(int argc, char **argv);
int runShareTest(int argc, char **argv);

int main(int argc, char **argv)
{
    // Qt's own file dialog: tests drive its widgets.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    int failed = 0;
    failed |= runDownloadTest(argc, argv);
    failed |= runWeChatTest(argc, argv);
    failed |= runShareTest(argc, argv);
    return failed;
}
