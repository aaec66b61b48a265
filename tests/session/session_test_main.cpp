/*
 * Runs three QTest classes one after another under one QApplication and ORs their results, so a
 * failure in one makes the exit code nonzero.
 */
#include "tests/session/session_tests.h"

#include <QApplication>
#include <QTest>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int status = 0;
    {
        EventBusTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        RecordsTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        SessionTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}
