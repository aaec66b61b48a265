#include "tests/service_areas/service_areas_tests.h"

#include <QCoreApplication>
#include <QTest>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        AreaRecordsTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        AreaRepositoriesTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}
