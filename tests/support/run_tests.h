#pragma once
// One test program runs several test classes in turn; any failure fails it.
#include <QTest>

namespace testing_support {

template <typename Test>
int runTest(int argc, char **argv)
{
    Test test;
    return QTest::qExec(&test, argc, argv);
}

template <typename... Tests>
int runTests(int argc, char **argv)
{
    int status = 0;
    ((status |= runTest<Tests>(argc, argv)), ...);
    return status;
}

}  // namespace testing_support
