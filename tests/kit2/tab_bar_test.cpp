/*
 * Checks a tab bar from two sides. Static helpers of CustomTabBar are fed fixed numbers for width,
 * selection, colour, indicator and scroll target, so their arithmetic is tested with no window.
 * Live bars are then shown with a TabController, and clicks, wheel events and animation values are
 * sent in while selection, scroll position and layout are read back. The controller is declared
 * before its bar, so it outlives it. What is animated or laid out late is polled with the QTRY
 * macros.
 */
#include "app/ui/kit/custom_tab_bar.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using namespace app::ui;

namespace {

// Builds the tab widget for the live bars. The minimum width of 100 settles which bars overflow:
// 14 tabs need at least 1400, more than 1280 or 390, while 3 stay far below 1280.
QWidget *label(int index, qreal, QColor, QColor text)
{
    auto *l = new QLabel(QStringLiteral("标签 %1").arg(index));
    l->setMinimumWidth(100);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, text);
    l->setPalette(p);
    return l;
}

}  // namespace

class TabBarTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows follow 96 per tab and 4 between tabs: 3 * 96 + 2 * 4 = 296 and 14 * 96 + 13 * 4 =
    // 1396. The last two rows pin the limit: 96 fits a window of 104 but not 103, so 8 of the
    // window is not available to tabs.
    void overflowEstimate_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("window");
        QTest::addColumn<qreal>("estimate");
        QTest::addColumn<bool>("overflows");
        QTest::newRow("3 in 1280") << 3 << 1280 << 296.0 << false;
        QTest::newRow("14 in 1280") << 14 << 1280 << 1396.0 << true;
        QTest::newRow("1 in 104 fits exactly") << 1 << 104 << 96.0 << false;
        QTest::newRow("1 in 103") << 1 << 103 << 96.0 << true;
    }
    void overflowEstimate()
    {
        QFETCH(int, count);
        QFETCH(int, window);
        QFETCH(qreal, estimate);
        QFETCH(bool, overflows);
        QCOMPARE(CustomTabBar::estimatedWidth(count, {}), estimate);
        QCOMPARE(CustomTabBar::overflows(count, window, {}), overflows);
    }

    // Between two tabs the selection is shared by distance: at 2.25, tab 2 has 0.75 and tab 3 has
    // 0.25. During a tap the position is ignored and the tapped tab has it all; -1 stands for no
    // tapped tab.
    void selectionFromPosition_data()
    {
        QTest::addColumn<qreal>("position");
        QTest::addColumn<bool>("tapping");
        QTest::addColumn<int>("tapped");
        QTest::addColumn<QList<qreal>>("selections");
        QTest::newRow("settled on 1") << 1.0 << false << -1 << QList<qreal>{0, 1, 0, 0};
        QTest::newRow("halfway 1..2") << 1.5 << false << -1 << QList<qreal>{0, 0.5, 0.5, 0};
        QTest::newRow("quarter 2..3") << 2.25 << false << -1 << QList<qreal>{0, 0, 0.75, 0.25};
        QTest::newRow("tap wins") << 1.5 << true << 3 << QList<qreal>{0, 0, 0, 1};
    }
    void selectionFromPosition()
    {
        QFETCH(qreal, position);
        QFETCH(bool, tapping);
        QFETCH(int, tapped);
        QFETCH(QList<qreal>, selections);
        for (int i = 0; i < selections.size(); ++i)
            QCOMPARE(CustomTabBar::selectionOf(i, position, tapping, tapped), selections[i]);
    }

    void colourHalfway()
    {
        // Both ends share the same RGB, so only alpha may move: 0x7F is 127 / 255 = 0.498, and
        // halfway to 1 is 0.749. The tolerance leaves room for alpha being rounded to a storable
        // step.
        const QColor c = CustomTabBar::lerp(QColor::fromRgba(0x7F13161F), QColor::fromRgba(0xFF13161F), 0.5);
        QCOMPARE(c.rgb() & 0xFFFFFF, 0x13161Fu);
        QVERIFY(std::abs(c.alphaF() - (0x7F / 255.0 + 1) / 2) < 0.01);
    }

    // A 22 wide indicator is centred under its tab: 8 + 37 = 45 on tab 0 and 108 + 27 = 135 on tab
    // 1. Halfway between tabs it is the mean of both places, (135 + 227) / 2 = 181.
    void indicatorPosition_data()
    {
        // Tabs at 8..104 and 108..184 (widths 96 and 76) and 188..288.
        QTest::addColumn<qreal>("position");
        QTest::addColumn<qreal>("left");
        QTest::newRow("on tab 0") << 0.0 << 8 + (96 - 22) / 2.0;
        QTest::newRow("on tab 1") << 1.0 << 108 + (76 - 22) / 2.0;
        QTest::newRow("halfway 1..2") << 1.5 << ((108 + 27.0) + (188 + 39.0)) / 2;
        QTest::newRow("past the end clamps") << 5.0 << 188 + 39.0;
        QTest::newRow("before the start clamps") << -1.0 << 8 + 37.0;
    }
    void indicatorPosition()
    {
        QFETCH(qreal, position);
        QFETCH(qreal, left);
        const QList<QRectF> tabs{{8, 0, 96, 48}, {108, 0, 76, 48}, {188, 0, 100, 48}};
        QCOMPARE(CustomTabBar::indicatorLeftFor(position, tabs, 22), left);
    }

    void nearestAndCentre()
    {
        // An exact half stays with the lower tab, and a position past the last tab gives the last
        // one.
        QCOMPARE(CustomTabBar::nearestTab(1.5, 4), 1);
        QCOMPARE(CustomTabBar::nearestTab(1.51, 4), 2);
        QCOMPARE(CustomTabBar::nearestTab(7.0, 4), 3);
        // Tab at 900 in a 400-wide viewport scrolled by 100: centre puts it at 100+900-150.
        QCOMPARE(CustomTabBar::centreTarget(900, 100, 100, 400, 2000), 850.0);
        // Targets outside the scroll range are clamped: 0 + 10 - 150 = -140 becomes 0, and 800 +
        // 1900 - 150 = 2550 becomes the maximum, 1000.
        QCOMPARE(CustomTabBar::centreTarget(10, 0, 100, 400, 2000), 0.0);
        QCOMPARE(CustomTabBar::centreTarget(1900, 800, 100, 400, 1000), 1000.0);
    }

    // A tap shows the tapped tab selected at once and ignores page animation for 300 ms.
    void tapLock()
    {
        TabController controller(14);
        QList<int> taps;
        CustomTabBar bar(14, label, &controller, [&](int i) { taps.append(i); });
        bar.resize(1280, 48);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(bar.isOverflowing());

        QTest::mouseClick(bar.tab(12), Qt::LeftButton);
        QCOMPARE(taps, QList<int>{12});
        QVERIFY(bar.isTapping());
        QCOMPARE(bar.selection(12), 1.0);
        QCOMPARE(bar.selection(0), 0.0);
        // Without the lock, 3.5 would give tabs 3 and 4 half the selection each.
        controller.setAnimationValue(3.5);
        QCOMPARE(bar.selection(12), 1.0);
        QCOMPARE(bar.selection(3), 0.0);

        // Then the tap's own page animation ends on the tab, which is scrolled into the centre.
        QTRY_VERIFY(!bar.isTapping());
        QTRY_COMPARE(bar.position(), 12.0);
        QCOMPARE(bar.selection(12), 1.0);
        QScrollBar *h = bar.scrollArea()->horizontalScrollBar();
        QTRY_VERIFY(h->value() > 0);
        // 640 is the middle of the 1280 wide bar. A tab near the end may not reach it, so a row
        // scrolled to its maximum is accepted too.
        QTRY_VERIFY(std::abs(bar.tab(12)->mapTo(&bar, QPoint(0, 0)).x() + bar.tab(12)->width() / 2 - 640) <= 2
                    || h->value() == h->maximum());
        QTRY_VERIFY(std::abs(bar.indicatorLeft() - (bar.tab(12)->mapTo(&bar, QPoint(0, 0)).x()
                                                    + (bar.tab(12)->width() - 22) / 2.0)) < 1);

        // Afterwards a swipe moves the selection again.
        controller.setAnimationValue(11.5);
        QCOMPARE(bar.selection(11), 0.5);
        QCOMPARE(bar.selection(12), 0.5);
    }

    // A plain wheel over an overflowing row moves it sideways, both ways and within its ends.
    void wheelScrollsTheRow()
    {
        TabController controller(14);
        CustomTabBar bar(14, label, &controller, {});
        bar.resize(390, 48);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QScrollBar *h = bar.scrollArea()->horizontalScrollBar();
        QTRY_VERIFY(h->maximum() > 0);
        QWidget *viewport = bar.scrollArea()->viewport();
        auto wheel = [&](int dy) {
            // The pixel delta is left null, so the bar has just the angle delta of a plain mouse
            // wheel to go by; 120 is one notch.
            QWheelEvent e(QPointF(100, 20), viewport->mapToGlobal(QPointF(100, 20)), QPoint(), QPoint(0, dy), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &e);
        };
        QCOMPARE(h->value(), 0);
        wheel(-120);
        QVERIFY(h->value() > 0);
        // Far more notches than the row needs, to show that the value stops at the maximum.
        for (int i = 0; i < 100; ++i)
            wheel(-120);
        QCOMPARE(h->value(), h->maximum());
        wheel(120);
        QVERIFY(h->value() < h->maximum());
        QCOMPARE(controller.index(), 0);  // scrolling selects nothing
    }

    // The free space is equal on both sides once 8 is taken off the left gap; 2 pixels are allowed
    // for rounding.
    void fewTabsAreCentred()
    {
        TabController controller(3);
        CustomTabBar bar(3, label, &controller, {});
        bar.resize(1280, 48);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(!bar.isOverflowing());
        const int left = bar.tab(0)->mapTo(&bar, QPoint(0, 0)).x();
        const int right = 1280 - (bar.tab(2)->mapTo(&bar, QPoint(0, 0)).x() + bar.tab(2)->width());
        QVERIFY(std::abs(left - 8 - right) <= 2);
    }
};

// Lets a shared main run this class; the result is the number of failed tests, so 0 means success.
int runTabBarTest(int argc, char **argv)
{
    TabBarTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tab_bar_test.moc"
