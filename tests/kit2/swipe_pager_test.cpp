#include "app/ui/kit/custom_tab_bar.h"
#include "app/ui/kit/swipe_pager.h"
#include "tests/support/pointer_drag.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

using namespace app::ui;
using testing_support::dragBy;

namespace {

// What a row or a button of a page hears of the pointer.
class Probe : public QWidget {
public:
    using QWidget::QWidget;
    int moves = 0;
    bool clicked = false;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        m_down = true;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *) override { ++moves; }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        clicked = m_down && rect().contains(event->position().toPoint());
        m_down = false;
    }

private:
    bool m_down = false;
};

}  // namespace

class SwipePagerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A sideways drag moves to the next or previous page and the tabs follow; a drag more up
    // or down than sideways, a click, and a drag in a row that scrolls sideways itself stay
    // with the page's widgets.
    void dragsMovePagesAndTabs_data()
    {
        QTest::addColumn<int>("startPage");
        QTest::addColumn<bool>("inRow");
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("widgetHadIt");  // every move reached the widget pressed
        QTest::addColumn<bool>("clicked");  // the widget pressed saw the release over it
        QTest::newRow("to the left") << 0 << false << QPoint(-200, 8) << 1 << false << false;
        QTest::newRow("to the right") << 1 << false << QPoint(200, -8) << 0 << false << false;
        QTest::newRow("less than half a page") << 0 << false << QPoint(-120, 0) << 0 << false << false;
        QTest::newRow("past the first page") << 0 << false << QPoint(200, 0) << 0 << false << false;
        QTest::newRow("down a list") << 0 << false << QPoint(30, 200) << 0 << true << true;
        QTest::newRow("a click") << 0 << false << QPoint(0, 0) << 0 << true << true;
        QTest::newRow("within a sideways row") << 0 << true << QPoint(-200, 0) << 0 << true << false;
    }

    void dragsMovePagesAndTabs()
    {
        QFETCH(int, startPage);
        QFETCH(bool, inRow);
        QFETCH(QPoint, by);
        QFETCH(int, page);
        QFETCH(bool, widgetHadIt);
        QFETCH(bool, clicked);
        TabController tabs(3, startPage);
        SwipePager pager;
        pager.resize(390, 600);
        QList<Probe *> probes;
        QList<Probe *> rowProbes;
        for (int i = 0; i < 3; ++i) {
            auto *content = new QWidget;
            auto *column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            auto *row = new QScrollArea;
            row->setFixedHeight(100);
            row->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            auto *strip = new Probe;
            strip->setFixedSize(1200, 100);
            row->setWidget(strip);
            column->addWidget(row);
            auto *probe = new Probe;
            column->addWidget(probe, 1);
            probes << probe;
            rowProbes << strip;
            pager.addPage(content);
        }
        pager.follow(&tabs);
        pager.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pager));
        QCOMPARE(pager.currentPage(), startPage);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(pager.page(i)->isVisible(), i == startPage);  // none to walk into with Tab

        Probe *target = inRow ? rowProbes[startPage] : probes[startPage];
        dragBy(target, QPoint(195, inRow ? 50 : 200), by);
        QTRY_VERIFY(!tabs.isAnimating());
        QCOMPARE(pager.currentPage(), page);
        QCOMPARE(tabs.index(), page);
        QCOMPARE(tabs.animationValue(), qreal(page));
        QCOMPARE(pager.page(page)->x(), 0);
        QCOMPARE(target->moves == 6, widgetHadIt);  // the drag's six moves
        QCOMPARE(target->clicked, clicked);
        // Tapping a tab slides the pages there.
        tabs.animateTo(2);
        QTRY_COMPARE(pager.page(2)->x(), 0);
        QCOMPARE(pager.currentPage(), 2);
    }

    // Pages made when first in view: a slide over several pages makes only its last.
    void pagesAreMadeWhenSeen()
    {
        TabController tabs(4);
        SwipePager pager;
        pager.resize(390, 600);
        QList<int> made;
        pager.setPageCount(4, [&](int index) {
            made << index;
            return new QLabel(QString::number(index));
        });
        pager.follow(&tabs);
        pager.show();
        QCOMPARE(made, QList<int>{0});
        tabs.animateTo(3);
        QTRY_VERIFY(!tabs.isAnimating());
        QCOMPARE(made, (QList<int>{0, 3}));
        dragBy(&pager, QPoint(100, 300), QPoint(200, 0));
        QTRY_VERIFY(!tabs.isAnimating());
        QCOMPARE(pager.currentPage(), 2);
        QCOMPARE(made, (QList<int>{0, 3, 2}));
        // A new count drops the pages made.
        QPointer<QWidget> old = pager.page(3);
        pager.setPageCount(2, [](int index) { return new QLabel(QString::number(index)); });
        QVERIFY(!old);
        QCOMPARE(pager.pageCount(), 2);
    }
};

int runSwipePagerTest(int argc, char **argv)
{
    SwipePagerTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "swipe_pager_test.moc"
