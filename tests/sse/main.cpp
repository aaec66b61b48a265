/*
 * Runs the three test objects one after another under one QCoreApplication and returns the sum of
 * their failure counts as exit code.
 */
#include <QCoreApplication>
#include <QTest>

#include <memory>

QObject *makeSseParserTest();
QObject *makeChatRepositoryTest();
QObject *makeChatRecordsTest();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failed = 0;
    for (auto make : {makeSseParserTest, makeChatRepositoryTest, makeChatRecordsTest}) {
        std::unique_ptr<QObject> test(make());
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}
