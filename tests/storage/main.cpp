#include <QCoreApplication>

int runCubitTest(int argc, char **argv);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failed = 0;
    failed |= runCubitTest(argc, argv);
    return failed;
}
