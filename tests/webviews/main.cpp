/*
 * Runs three test classes in turn under one QApplication and combines their results, so the exit
 * code is zero only if all pass.
 */
#include "tests/webviews/webviews_tests.h"

#include <QApplication>
#include <QTest>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int status = 0;
    {
        WebViewSeamTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        PrivacyPolicyTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        WechatLoginTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}
