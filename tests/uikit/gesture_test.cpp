/*
 * Checks the tap throttle, the detector widget built on it and the row that swipes open to show
 * its actions. Throttle intervals come from an injected clock that reads a local `now`, so they
 * are exact and need no waiting; the double-tap time still passes in real time. Row tests go
 * through drag(), which sends mouse events with real delays because the speed at release matters.
 * They then let the row's controller settle before reading its value and offset.
 */
#include "app/ui/kit/safe_gesture_detector.h"
#include "app/ui/kit/slidable_action_item.h"

#include <QApplication>
#include <QLabel>
#include <QStyleHints>
#include <QTest>

using namespace app::ui;

namespace {

// Drags from the row's right part to the left by `dx`, `stepMs` per 10 px, and lets go
// `holdMs` after the last move.
void drag(QWidget *w, int dx, int stepMs, int holdMs)
{
    // Starts 10 px inside the right edge at half height. A negative dx moves left; a positive one
    // moves right, beyond the edge.
    QPoint at(w->width() - 10, w->height() / 2);
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    // At least one move is sent even for a distance below 10 px. Multiplying before dividing makes
    // the last move land exactly on dx: with a width of 300 and dx = -60, six moves go from x =
    // 280 to x = 230.
    const int steps = std::max(1, std::abs(dx) / 10);
    for (int i = 1; i <= steps; ++i) {
        at.setX(w->width() - 10 + dx * i / steps);
        QTest::mouseMove(w, at, stepMs);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, at, holdMs);
}

}  // namespace

class GestureTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The throttle window is 2000 ms and its end is inclusive: a tap exactly 2000 ms after the
    // last one that ran passes, one at 1999 ms is dropped.
    void throttle_data()
    {
        QTest::addColumn<QList<int>>("taps");  // ms since the first
        QTest::addColumn<int>("runs");
        QTest::newRow("500 apart") << QList<int>{0, 500} << 1;
        QTest::newRow("2000 apart") << QList<int>{0, 2000} << 2;
        QTest::newRow("1999 apart") << QList<int>{0, 1999} << 1;
        // The tap at 2100 is measured from the run at 0, so it passes. Had the dropped tap at 500
        // restarted the window, just 1600 ms would have passed and the count would be 1.
        QTest::newRow("dropped tap does not restart") << QList<int>{0, 500, 2100} << 2;
        QTest::newRow("many quick") << QList<int>{0, 100, 200, 300, 1900} << 1;
    }
    void throttle()
    {
        QFETCH(QList<int>, taps);
        QFETCH(int, runs);
        qint64 now = 1'000'000;
        // The lambda captures `now` by reference, so assigning to it moves the throttle's clock.
        GestureThrottle throttle(2000, [&] { return now; });
        int ran = 0;
        for (int t : taps) {
            now = 1'000'000 + t;
            throttle.handle(QStringLiteral("tap"), [&] { ++ran; });
        }
        QCOMPARE(ran, runs);
    }

    void kindsAndDetectorsAreSeparate()
    {
        // The clock stands still at 0, so a repeat of the same kind on the same throttle is
        // dropped, while another kind or another throttle passes. A first tap at time 0 must pass
        // too, so 0 cannot double as a mark for "not yet run".
        qint64 now = 0;
        GestureThrottle a(2000, [&] { return now; });
        GestureThrottle b(2000, [&] { return now; });
        int ran = 0;
        auto action = [&] { ++ran; };
        QVERIFY(a.handle(QStringLiteral("tap"), action));
        QVERIFY(b.handle(QStringLiteral("tap"), action));
        QVERIFY(a.handle(QStringLiteral("horizontalDrag"), action));
        QVERIFY(!a.handle(QStringLiteral("tap"), action));
        // No action: nothing recorded, so a later tap with one still passes.
        GestureThrottle c(2000, [&] { return now; });
        QVERIFY(!c.handle(QStringLiteral("tap"), {}));
        QVERIFY(c.handle(QStringLiteral("tap"), action));
        // The four runs are the tap and the drag on a, the tap on b and the second call on c.
        QCOMPARE(ran, 4);
    }

    void tapAndDoubleTapOnTheDetector()
    {
        qint64 now = 0;
        int taps = 0;
        SafeGestureDetector d(new QLabel(QStringLiteral("按钮")), [&] { ++taps; }, 2000, nullptr, [&] { return now; });
        d.resize(80, 40);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTest::mouseClick(&d, Qt::LeftButton);
        QCOMPARE(taps, 0);  // a tap waits out the double-tap time
        QTRY_COMPARE(taps, 1);

        // Moves the injected clock past the 2000 ms window, so the throttle cannot be what
        // swallows the next taps.
        now += 5000;
        QTest::mouseClick(&d, Qt::LeftButton);
        QTest::mouseClick(&d, Qt::LeftButton);  // quick second press: a double tap
        // Waits longer than the platform's double-click interval; a single tap still pending would
        // have fired by then.
        QTest::qWait(QApplication::styleHints()->mouseDoubleClickInterval() + 100);
        QCOMPARE(taps, 1);

        now += 5000;
        // The space key acts at once, with no double-tap wait, but goes through the same throttle
        // as the mouse.
        QTest::keyClick(&d, Qt::Key_Space);
        QCOMPARE(taps, 2);
        QTest::keyClick(&d, Qt::Key_Space);  // same instant: throttled
        QCOMPARE(taps, 2);
    }

    // The action strip is 100 px wide here, so dx reads as a percentage of it. A slow drag of 40
    // px falls back and one of 60 px opens; offsets are negative to the left.
    void openRule_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("stepMs");
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("offset");
        QTest::newRow("slow 40%") << -40 << 40 << 200 << 0.0 << 0.0;
        QTest::newRow("slow 60%") << -60 << 40 << 200 << 1.0 << -100.0;
        // Three moves 5 ms apart with no rest before the release: just 30 px, but fast enough to
        // open the row.
        QTest::newRow("fling") << -30 << 5 << 0 << 1.0 << -100.0;
        QTest::newRow("right from closed") << 60 << 40 << 200 << 0.0 << 0.0;
        // Dragging 300 px stops at the strip's width, so the offset is -100 and not -300.
        QTest::newRow("past the strip") << -300 << 20 << 200 << 1.0 << -100.0;
    }
    void openRule()
    {
        QFETCH(int, dx);
        QFETCH(int, stepMs);
        QFETCH(int, holdMs);
        QFETCH(double, value);
        QFETCH(double, offset);
        int tapped = 0;
        // The factory returns a row without a parent, so the test owns it. The callbacks come in
        // the order delete, tap, pin.
        std::unique_ptr<SlidableActionItem> row(
            SlidableActionItem::topWithDelete(new QLabel(QStringLiteral("行")), [] {}, [&] { ++tapped; }, [] {}));
        row->resize(300, 58);
        row->show();
        QVERIFY(QTest::qWaitForWindowExposed(row.get()));
        QCOMPARE(row->controller()->stripWidth(), 100.0);
        drag(row.get(), dx, stepMs, holdMs);
        // A row that is closed does not follow the pointer to the right at all, so the offset is
        // checked before the settling animation could hide a movement.
        if (dx > 0)
            QCOMPARE(row->controller()->dragOffset(), 0.0);
        // Waits for the animation to end and not for a value, because a row expected to stay
        // closed has the right value from the start.
        QTRY_VERIFY(!row->controller()->isAnimating());
        QCOMPARE(row->controller()->value(), value);
        QCOMPARE(row->controller()->dragOffset(), offset);
        QCOMPARE(tapped, 0);
        if (value == 1.0)  // the content sits 20 further left than the strip
            QCOMPARE(row->controller()->contentShift(), -120.0);
    }

    void tapsOnOpenAndClosedRows()
    {
        int tapped = 0, deleted = 0, pinned = 0;
        std::unique_ptr<SlidableActionItem> row(SlidableActionItem::topWithDelete(
            new QLabel(QStringLiteral("行")), [&] { ++deleted; }, [&] { ++tapped; }, [&] { ++pinned; }));
        row->resize(300, 58);
        row->show();
        QVERIFY(QTest::qWaitForWindowExposed(row.get()));
        QTest::mouseClick(row.get(), Qt::LeftButton, {}, QPoint(100, 29));
        QCOMPARE(tapped, 1);

        drag(row.get(), -80, 20, 200);
        QTRY_COMPARE(row->controller()->value(), 1.0);
        // A tap on the content of an open row just closes it and does not reach the tap callback.
        // The conversation list in desktop_bars_test.cpp behaves differently: there the tap
        // selects and the row stays open.
        QTest::mouseClick(row.get(), Qt::LeftButton, {}, QPoint(60, 29));  // the content of an open row
        QCOMPARE(tapped, 1);
        QTRY_COMPARE(row->controller()->value(), 0.0);

        drag(row.get(), -80, 20, 200);
        QTRY_COMPARE(row->controller()->value(), 1.0);
        // The row is 300 px wide and the strip covers x = 200 to 300, 50 px for each action: 275
        // is the middle of delete, 225 the middle of pin.
        QTest::mouseClick(row.get(), Qt::LeftButton, {}, QPoint(275, 29));  // "删除", the right-most
        QCOMPARE(deleted, 1);                                                // at once, not after closing
        QVERIFY(row->controller()->isAnimating());
        QTRY_COMPARE(row->controller()->value(), 0.0);

        // Pressing an action closes the row, so it has to be swiped open again before the next one
        // can be reached.
        drag(row.get(), -80, 20, 200);
        QTRY_COMPARE(row->controller()->value(), 1.0);
        QTest::mouseClick(row.get(), Qt::LeftButton, {}, QPoint(225, 29));  // "置顶"
        QCOMPARE(pinned, 1);
        QCOMPARE(deleted, 1);
    }

    void presets()
    {
        const auto del = SlidableActionItem::deleteActions({});
        QCOMPARE(del.size(), 1);
        QCOMPARE(del[0].label, QStringLiteral("删除"));
        QCOMPARE(del[0].backgroundColor.rgba(), 0xFFFF4D1Cu);
        const auto unpin = SlidableActionItem::unpinWithDeleteActions({}, {});
        QCOMPARE(unpin[0].label, QStringLiteral("取消\n置顶"));
        QCOMPARE(unpin[0].backgroundColor.rgba(), 0xFFFF951Cu);
        QCOMPARE(unpin[1].label, QStringLiteral("删除"));
        std::unique_ptr<SlidableActionItem> one(SlidableActionItem::deleteAction(new QLabel, {}));
        // A single action makes a strip of 80 px, while the pair in openRule() shares 100 px.
        QCOMPARE(one->controller()->stripWidth(), 80.0);
    }
};

int runGestureTest(int argc, char **argv)
{
    GestureTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "gesture_test.moc"
