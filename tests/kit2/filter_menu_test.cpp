#include "app/ui/kit/filter_menu_widget.h"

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
};

int runFilterMenuTest(int argc, char **argv)
{
    FilterMenuTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "filter_menu_test.moc"
