#include <QCoreApplication>

int runHttpClientTest(int argc, char **argv);
int runRepositoryTest(int argc, char **argv);
int runLifetimeTest(int argc, char **argv);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failed = 0;
    failed |= runHttpClientTest(argc, argv);
    failed |= runRepositoryTest(argc, argv);
    failed |= runLifetimeTest(argc, argv);
    return failed;
}
