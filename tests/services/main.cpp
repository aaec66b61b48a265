/*
 * Runs the suites one after another inside a single QApplication, taking ownership of the object
 * from each factory, and returns the sum of their results as the exit code.
 */
#include <QApplication>
#include <QTest>

#include <memory>

QObject *makeToastTest();
QObject *makePageDialogTest();
QObject *makePermissionTest();
QObject *makeDeviceTest();
QObject *makeTextUtilTest();

int main(int argc, char **argv)
{
    // The date table is written for one fixed zone.
    qputenv("TZ", "Asia/Shanghai");
    QApplication app(argc, argv);
    int failed = 0;
    for (auto make : {makeToastTest, makePageDialogTest, makePermissionTest, makeDeviceTest, makeTextUtilTest}) {
        std::unique_ptr<QObject> test(make());
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}
