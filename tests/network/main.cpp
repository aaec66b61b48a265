/*
 * Runs the network test classes one after another in one process and ORs their results, so the
 * exit code is zero only if every run returned zero; `--shrinking-upload` runs
 * runShrinkingUpload() alone instead.
 */
#include <QByteArray>
#include <QCoreApplication>

int runHttpClientTest(int argc, char **argv);
int runRepositoryTest(int argc, char **argv);
int runLifetimeTest(int argc, char **argv);
int runJsonInPartsTest(int argc, char **argv);
int runShrinkingUpload();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--shrinking-upload") == 0)
        return runShrinkingUpload();
    int failed = 0;
    failed |= runHttpClientTest(argc, argv);
    failed |= runRepositoryTest(argc, argv);
    failed |= runLifetimeTest(argc, argv);
    failed |= runJsonInPartsTest(argc, argv);
    return failed;
}
