#include "app/ui/kit/filter_menu_widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

using namespace app::ui;

namespace {

QList<FilterMenuItem> items(const QList<int> &values)
{
    QList<FilterMenuItem> out;
    for (int v : values)
        out.append({QStringLiteral("选项 %1").arg(v), v});
    return out;
}

QPoint centreOf(const FilterMenuWidget &w, int index)
{
    return w.chipRects()[index].translated(-w.scrollOffset(), 0).center().toPoint();
}

// Shown, active and given the keyboard as Tab gives it.
bool tabInto(FilterMenuWidget &w)
{
    w.show();
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w))
        return false;
    w.setFocus(Qt::TabFocusReason);
    return w.hasFocus();
}

// Where the picture changes when the window shows keyboard rings: the bounds of the ring.
QRect ringBounds(FilterMenuWidget &w)
{
    w.window()->setAttribute(Qt::WA_KeyboardFocusChange, true);
    const QImage ring = w.grab().toImage();
    w.window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage plain = w.grab().toImage();
    QRect bounds;
    for (int y = 0; y < ring.height(); ++y)
        for (int x = 0; x < ring.width(); ++x)
            if (ring.pixel(x, y) != plain.pixel(x, y))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

}  // namespace

class FilterMenuTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void highlightsByValueEquality_data()
    {
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QList<bool>>("highlighted");
        QTest::newRow("one match") << QList<int>{1, 2, 3} << 2 << QList<bool>{false, true, false};
        QTest::newRow("no match") << QList<int>{1, 2, 3} << 9 << QList<bool>{false, false, false};
        QTest::newRow("equal values both") << QList<int>{4, 5, 4} << 4 << QList<bool>{true, false, true};
        QTest::newRow("empty") << QList<int>{} << 1 << QList<bool>{};
    }
    void highlightsByValueEquality()
    {
        QFETCH(QList<int>, values);
        QFETCH(int, selected);
        QFETCH(QList<bool>, highlighted);
        FilterMenuWidget w(items(values), selected, {});
        QList<bool> shown;
        for (int i = 0; i < values.size(); ++i)
            shown.append(w.isSelected(i));
        QCOMPARE(shown, highlighted);
        QCOMPARE(w.height(), 50);
    }

    void chipsSitInTheRow()
    {
        FilterMenuWidget w(items({1, 2, 3}), 1, {}, 50, std::nullopt, 16, 9);
        const QList<QRectF> r = w.chipRects();
        QCOMPARE(r[0].left(), 16.0);
        QCOMPARE(r[0].top(), 9.0);
        QCOMPARE(r[0].height(), 32.0);
        QCOMPARE(r[1].left() - r[0].right(), 8.0);
        QCOMPARE(w.contentWidth(), r[2].right() + 16);

        FilterMenuWidget flush(items({1}), 1, {}, 50, Qt::transparent, 0, 9);
        QCOMPARE(flush.chipRects()[0].left(), 0.0);
    }

    // A tap reports even the selected chip; the widget itself never changes the selection.
    void tapAlwaysReports()
    {
        QList<QVariant> reported;
        FilterMenuWidget w(items({1, 2, 3, 4, 5, 6, 7, 8}), 1, [&](const QVariant &v) { reported.append(v); });
        w.resize(200, 50);
        w.show();
        QTest::mouseClick(&w, Qt::LeftButton, {}, centreOf(w, 0));
        QTest::mouseClick(&w, Qt::LeftButton, {}, centreOf(w, 0));
        QTest::mouseClick(&w, Qt::LeftButton, {}, centreOf(w, 1));
        QCOMPARE(reported, (QList<QVariant>{1, 1, 2}));
        QVERIFY(w.isSelected(0));

        // Scrolled to the end, the last chip is where it is drawn.
        w.setScrollOffset(1e6);
        QCOMPARE(w.scrollOffset(), w.contentWidth() - 200);
        QTest::mouseClick(&w, Qt::LeftButton, {}, centreOf(w, 7));
        QCOMPARE(reported.last(), QVariant(8));
        // The gap between chips reports nothing.
        const QRectF gap = w.chipRects()[6];
        QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(int(gap.right() - w.scrollOffset() + 4), 25));
        QCOMPARE(reported.size(), 4);
    }

    // A chip half out of view reports a press on its shown half, whether or not the row
    // holds the keyboard: a press scrolls nothing, or its release would land elsewhere.
    void aPressOnAChipHalfInViewReportsIt()
    {
        QList<QVariant> reported;
        FilterMenuWidget w(items({1, 2, 3, 4, 5, 6, 7, 8}), 1, [&](const QVariant &v) { reported.append(v); });
        w.resize(200, 50);
        QVERIFY(tabInto(w));
        for (const bool focused : {false, true}) {
            if (!focused)
                w.clearFocus();
            w.setScrollOffset(w.chipRects()[3].center().x() - 200);
            const qreal before = w.scrollOffset();
            QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(195, 25));
            QCOMPARE(reported.last(), QVariant(4));
            QCOMPARE(w.scrollOffset(), before);
            QVERIFY(w.hasFocus());
        }
        QCOMPARE(reported.size(), 2);
    }

    // One Tab stop whose arrows walk the chips: Tab starts on the chosen chip, the walk
    // stops at the ends and brings its chip into view, and Space or Return reports the chip
    // the keyboard is on, once for a held key.
    void keysWalkAndChoose()
    {
        QList<QVariant> reported;
        FilterMenuWidget w(items({1, 2, 3, 4, 5, 6, 7, 8}), 3, [&](const QVariant &v) { reported.append(v); });
        w.resize(200, 50);
        QVERIFY(w.focusPolicy() & Qt::TabFocus);
        QVERIFY(tabInto(w));
        QCOMPARE(w.currentIndex(), 2);
        QCOMPARE(w.accessibleName(), QStringLiteral("选项 3"));
        const std::pair<Qt::Key, int> steps[] = {{Qt::Key_Left, 1},  {Qt::Key_Left, 0},  {Qt::Key_Left, 0},
                                                 {Qt::Key_End, 7},   {Qt::Key_Right, 7}, {Qt::Key_Home, 0},
                                                 {Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 3}};
        for (const auto &[key, current] : steps) {
            QTest::keyClick(&w, key);
            QCOMPARE(w.currentIndex(), current);
            const QRectF shown = w.chipRects()[current].translated(-w.scrollOffset(), 0);
            QVERIFY2(shown.left() >= 0 && shown.right() <= w.width(), qPrintable(QString::number(current)));
        }
        QCOMPARE(w.scrollOffset(), w.chipRects()[3].right() + 16 - 200);
        QTest::keyClick(&w, Qt::Key_Space);
        QTest::keyClick(&w, Qt::Key_Home);
        QCOMPARE(w.scrollOffset(), 0.0);
        QTest::keyClick(&w, Qt::Key_Return);
        QTest::keyClick(&w, Qt::Key_Right);
        QTest::keyPress(&w, Qt::Key_Space);
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QApplication::sendEvent(&w, &held);
        QTest::keyRelease(&w, Qt::Key_Space);
        QCOMPARE(reported, (QList<QVariant>{4, 1, 2}));

        // New chips keep the keyboard on a chip that is there.
        w.setItems(items({1, 2}));
        QCOMPARE(w.currentIndex(), 1);
        w.setItems({});
        QTest::keyClick(&w, Qt::Key_Return);
        QCOMPARE(reported.size(), 3);
    }

    // The ring goes round the chip the keyboard is on, outside it, so that it shows on the
    // chosen chip's fill as well; where a chip meets the row's edge it stays inside the row.
    void ringGoesRoundTheCurrentChip_data()
    {
        QTest::addColumn<int>("padding");
        QTest::addColumn<int>("current");
        QTest::newRow("the chosen chip") << 16 << 0;
        QTest::newRow("another chip") << 16 << 1;
        QTest::newRow("the chosen chip at the edge") << 0 << 0;
    }
    void ringGoesRoundTheCurrentChip()
    {
        QFETCH(int, padding);
        QFETCH(int, current);
        FilterMenuWidget w(items({1, 2, 3}), 1, {}, 50, std::nullopt, padding, 9);
        w.resize(400, 50);
        QVERIFY(tabInto(w));
        for (int i = 0; i < current; ++i)
            QTest::keyClick(&w, Qt::Key_Right);
        const QRectF chip = w.chipRects()[current];
        const QRect expected = chip.adjusted(-3, -3, 3, 3).toAlignedRect().intersected(w.rect());
        const QRect ring = ringBounds(w);
        QVERIFY2(!ring.isEmpty(), "no ring");
        QVERIFY2(std::abs(ring.left() - expected.left()) <= 1 && std::abs(ring.right() - expected.right()) <= 1
                     && std::abs(ring.top() - expected.top()) <= 1 && std::abs(ring.bottom() - expected.bottom()) <= 1,
                 qPrintable(QStringLiteral("ring at %1,%2 %3x%4")
                                .arg(ring.x()).arg(ring.y()).arg(ring.width()).arg(ring.height())));
        // Without the keyboard, no ring.
        w.clearFocus();
        QVERIFY(ringBounds(w).isEmpty());
    }
};

int runFilterMenuTest(int argc, char **argv)
{
    FilterMenuTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "filter_menu_test.moc"
