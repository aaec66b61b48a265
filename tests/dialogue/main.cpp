/*
 * Runs both dialogue test classes in turn under one QApplication and returns their summed
 * failures, so zero means success.
 */
#include <QApplication>
#include <QTest>

#include <memory>

#include "tests/dialogue/dialogue_support.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    for (QObject *(*make)() : {&makeChatMessageCubitTest, &makeChatUploadCubitTest}) {
        std::unique_ptr<QObject> test(make());
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures;
}
