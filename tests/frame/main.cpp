/*
 * Runs three test classes under one QApplication and joins their results with OR, so the exit code
 * keeps an earlier failure.
 */
#include "tests/frame/frame_tests.h"

#include <QApplication>
#include <QTest>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int status = 0;
    {
        VersionTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        ConversationCubitTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        MainPageTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}
