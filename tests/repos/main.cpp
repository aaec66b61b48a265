/*
 * Runs five Qt test objects in turn under one QCoreApplication and returns the sum of their
 * failure counts as the exit code.
 */
#include <QCoreApplication>
#include <QTest>

#include <memory>

#include "tests/repos/repos_tests.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failed = 0;
    for (auto make : {makeRecordsTest, makeAvatarRepositoryTest, makeLibraryRepositoryTest, makeCodeTableTest, makeSamplesTest}) {
        std::unique_ptr<QObject> test(make());
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}
