/*
 * Runs six QtTest suites in one process on one QApplication, with the image cache pointed at a
 * temporary folder that is removed on exit.
 */
#include "app/ui/kit/image_loader.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

int runThemeTest(int argc, char **argv);
int runStateViewsTest(int argc, char **argv);
int runGestureTest(int argc, char **argv);
int runImagesTest(int argc, char **argv);
int runDesktopBarsTest(int argc, char **argv);
int runKitPartsTest(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir cache;
    app::ui::ImageLoader::setCacheDirectory(cache.path());
    // Later suites still run after a failure, and a non-zero result survives the OR: 0 | 2 | 1
    // gives 3.
    int failed = 0;
    failed |= runThemeTest(argc, argv);
    failed |= runStateViewsTest(argc, argv);
    failed |= runGestureTest(argc, argv);
    failed |= runImagesTest(argc, argv);
    failed |= runDesktopBarsTest(argc, argv);
    failed |= runKitPartsTest(argc, argv);
    return failed;
}
