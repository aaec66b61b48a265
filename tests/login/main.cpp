/*
 * Runs four test classes under one QApplication, each destroyed before the next is built.
 */
#include "tests/login/login_tests.h"

#include <QApplication>
#include <QTest>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Exit codes are OR-ed, not added: 1 and 2 give 3.
    int status = 0;
    {
        CountdownTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        ChangePhoneTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        LoginCubitTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        LoginScreenTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}
