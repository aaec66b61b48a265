#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/state_handler_widget.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>

#include <memory>

using namespace app::ui;

class KitPartsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void errorViewShowsTheMessageAndAsksForARetry()
    {
        ErrorView view;
        view.setMessage(QStringLiteral("加载失败: 服务器开小差了"));
        view.resize(360, 400);
        view.show();
        QCOMPARE(view.message(), QStringLiteral("加载失败: 服务器开小差了"));
        QCOMPARE(view.accessibleName(), view.message());
        QSignalSpy retries(&view, &ErrorView::retry);
        QTest::mouseClick(view.retryButton(), Qt::LeftButton);
        QCOMPARE(retries.size(), 1);
        view.setRetryEnabled(false);
        QTest::mouseClick(view.retryButton(), Qt::LeftButton);
        QCOMPARE(retries.size(), 1);
        view.setRetryVisible(false);
        QVERIFY(!view.retryVisible());

        // The list state view shows this same part for its error.
        StateHandlerWidget state;
        int calls = 0;
        state.setConfig({.errorMessage = QStringLiteral("出错了"), .onRetry = [&calls] { ++calls; }});
        auto *inner = state.findChild<ErrorView *>();
        QVERIFY(inner);
        QCOMPARE(inner->message(), QStringLiteral("出错了"));
        Q_EMIT inner->retry();
        QCOMPARE(calls, 1);
    }

    void primaryButtonShowsItsRingAfterKeyboardUseOnly()
    {
        QWidget window;
        auto *before = new PrimaryButton(QStringLiteral("上一个"), &window);
        auto *button = new PrimaryButton(QStringLiteral("立即使用"), &window);
        before->setGeometry(0, 0, 160, 40);
        button->setGeometry(0, 60, 160, 40);
        window.resize(200, 120);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QImage idle = button->grab().toImage();

        button->setFocus(Qt::MouseFocusReason);
        QVERIFY(button->hasFocus());
        QCOMPARE(button->grab().toImage(), idle);

        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(button->hasFocus());
        QVERIFY(button->grab().toImage() != idle);

        QSignalSpy clicks(button, &QPushButton::clicked);
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicks.size(), 1);
        button->setEnabled(false);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks.size(), 1);
    }

    void thinScrollBarHasNoArrowsAndPagesFromItsEnds()
    {
        auto style = std::make_unique<ThinScrollStyle>();
        QScrollBar bar(Qt::Vertical);
        bar.setStyle(style.get());
        bar.setRange(0, 900);
        bar.setPageStep(100);
        bar.resize(bar.sizeHint().width(), 200);
        QCOMPARE(bar.sizeHint().width(), 6);

        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.pageStep = bar.pageStep();
        option.sliderPosition = 0;
        option.rect = bar.rect();
        for (QStyle::SubControl arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
            QVERIFY(style->subControlRect(QStyle::CC_ScrollBar, &option, arrow, &bar).isEmpty());
        // A tenth of the content in view: the handle is the minimum, 24 px, at the top.
        QCOMPARE(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar),
                 QRect(0, 0, 6, 24));
        // Where a platform bar has its arrow, this one pages.
        QCOMPARE(style->hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(3, 198), &bar),
                 QStyle::SC_ScrollBarAddPage);
        option.sliderPosition = 900;
        QCOMPARE(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar),
                 QRect(0, 176, 6, 24));
        QCOMPARE(style->hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(3, 1), &bar),
                 QStyle::SC_ScrollBarSubPage);
        bar.setStyle(nullptr);
    }
};

int runKitPartsTest(int argc, char **argv)
{
    KitPartsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "kit_parts_test.moc"
