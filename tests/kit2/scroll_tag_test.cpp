/*
 * Checks the tag strip in two ways: its distance and time sums as plain calls, then a live strip
 * that waits, runs, stops when hidden and goes on when shown. The run covers half of what
 * overflows the view, at 50 pixels a second.
 */
#include "app/ui/kit/custom_scroll_tag_widget.h"

#include <QTest>

using namespace app::ui;

class ScrollTagTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void targetAndDuration_data()
    {
        QTest::addColumn<qreal>("content");
        QTest::addColumn<qreal>("viewport");
        QTest::addColumn<qreal>("target");
        QTest::addColumn<int>("duration");
        // Half of 1,000,375 - 375 is 500,000 pixels, which at 50 a second takes 10,000 seconds.
        QTest::newRow("long row") << 1'000'375.0 << 375.0 << 500'000.0 << 10'000'000;
        QTest::newRow("fraction of a ms is cut") << 475.0 << 375.0 << 50.0 << 1000;
        QTest::newRow("odd half") << 400.0 << 375.0 << 12.5 << 250;
        QTest::newRow("fits: no run") << 300.0 << 375.0 << 0.0 << 0;
    }
    void targetAndDuration()
    {
        QFETCH(qreal, content);
        QFETCH(qreal, viewport);
        QFETCH(qreal, target);
        QFETCH(int, duration);
        QCOMPARE(CustomScrollTagWidget::targetOffsetFor(content, viewport), target);
        QCOMPARE(CustomScrollTagWidget::runDurationFor(target, 50), duration);
        // 0.0199 / 50 * 1000 is about 0.4 ms, cut to 0.
        QCOMPARE(CustomScrollTagWidget::runDurationFor(0.0199, 50), 0);
    }

    // One short tag still scrolls: the repeats always overflow the window.
    void oneTagScrollsAfterTheDelay()
    {
        CustomScrollTagWidget strip({QStringLiteral("猫")}, 100);
        QCOMPARE(strip.tagAt(0), QStringLiteral("猫"));
        QCOMPARE(strip.tagAt(9999), QStringLiteral("猫"));
        strip.resize(375, 32);
        strip.show();
        QTRY_VERIFY(strip.targetOffset() > 0);
        QCOMPARE(strip.targetOffset(), (strip.contentWidth() - 375) / 2);
        QCOMPARE(strip.runDurationMs(), int(strip.targetOffset() / 50 * 1000));
        // The target is known before the strip moves, so this check has to come ahead of the waits
        // for the run.
        QCOMPARE(strip.offset(), 0.0);
        QTRY_VERIFY(strip.isRunning());
        QTRY_VERIFY(strip.offset() > 0);

        // Hidden, it stops; shown again, it goes on from where it stood.
        strip.hide();
        QVERIFY(!strip.isRunning());
        const qreal stoppedAt = strip.offset();
        strip.show();
        // Checked with no wait: being shown again resumes the run without a new delay.
        QVERIFY(strip.isRunning());
        QTRY_VERIFY(strip.offset() > stoppedAt);
    }

    void tagsCycleInOrder()
    {
        CustomScrollTagWidget strip({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 0);
        QCOMPARE(strip.tagAt(4), QStringLiteral("b"));
        // The index wraps by the number of tags: 4 leaves 1, and 9999 is 3 * 3333, so it leaves 0.
        QCOMPARE(strip.tagAt(9999), QStringLiteral("a"));

        CustomScrollTagWidget empty({}, 0);
        empty.show();
        // With a delay of 0 a run would have begun by now if there were anything to scroll.
        QTest::qWait(50);
        QVERIFY(!empty.isRunning());
        QCOMPARE(empty.contentWidth(), 0.0);
    }
};

int runScrollTagTest(int argc, char **argv)
{
    ScrollTagTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "scroll_tag_test.moc"
