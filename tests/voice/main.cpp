/*
 * Runs both voice test classes under one QApplication and adds up their qExec results, so zero
 * means that both passed.
 */
#include <QApplication>
#include <QTest>

#include <memory>

QObject *makeRecorderPlayerTest();
QObject *makeSpeechRecognitionTest();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failed = 0;
    for (auto make : {makeRecorderPlayerTest, makeSpeechRecognitionTest}) {
        std::unique_ptr<QObject> test(make());
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}
