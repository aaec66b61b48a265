/*
 * Runs the three chat input test objects one after another in a single process and returns the sum
 * of their failures.
 */
#include "tests/chat/chat_input_tests.h"

#include <QApplication>
#include <QTest>

#include <memory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    for (QObject *(*make)() : {&makeChatInputCubitTest, &makeDesktopInputBarTest, &makeChatInputViewTest}) {
        std::unique_ptr<QObject> test(make());
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures;
}
