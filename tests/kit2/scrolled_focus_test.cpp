// A scroll area's control holding the keyboard, scrolled out of view: by the program it hands
// the keyboard to the page's field (else to a control in view), by keys to the control in view
// nearest it, by the wheel nowhere; scrolled further in, it keeps it. An area that follows the
// keyboard brings it back when its view shrinks under it.
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/scrolled_focus.h"
#include "app/ui/kit/tab_order.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

namespace {

enum class Mover { program, keys, wheel };

// A page: a field above a scroll area of ten buttons, three of them in view at a time.
struct Page {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit *field = new QLineEdit(window.get());
    QScrollArea *area = new QScrollArea(window.get());
    QList<QPushButton *> buttons;

    explicit Page(bool markedField)
    {
        auto *column = new QVBoxLayout(window.get());
        column->addWidget(field);
        column->addWidget(area);
        auto *content = new QWidget;
        auto *rows = new QVBoxLayout(content);
        for (int i = 0; i < 10; ++i) {
            auto *button = new QPushButton(QString::number(i), content);
            button->setFixedHeight(60);
            rows->addWidget(button);
            buttons << button;
        }
        area->setWidget(content);
        area->setWidgetResizable(true);
        area->setFixedHeight(200);
        area->setFocusPolicy(Qt::NoFocus);
        if (markedField)
            app::ui::markPageField(field);
        window->resize(240, 280);
        window->show();
        window->activateWindow();
    }

    bool inView(const QWidget *w) const
    {
        const QRect r(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
        return area->viewport()->rect().contains(r);
    }
};

}  // namespace

Q_DECLARE_METATYPE(Mover)

class ScrolledFocusTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theKeyboardFollowsTheView_data()
    {
        QTest::addColumn<Mover>("mover");
        QTest::addColumn<bool>("markedField");
        QTest::addColumn<QString>("expected");  // "field", "in view" or "kept"
        QTest::newRow("the program's scroll: the page's field") << Mover::program << true << QStringLiteral("field");
        QTest::newRow("the program's scroll, no field: a control in view") << Mover::program << false << QStringLiteral("in view");
        QTest::newRow("Page Down: a control in view") << Mover::keys << true << QStringLiteral("in view");
        QTest::newRow("the wheel: where it was") << Mover::wheel << true << QStringLiteral("kept");
    }

    void theKeyboardFollowsTheView()
    {
        QFETCH(Mover, mover);
        QFETCH(bool, markedField);
        QFETCH(QString, expected);
        Page page(markedField);
        QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
        QPushButton *first = page.buttons.first();
        first->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(first->hasFocus());
        QScrollBar *bar = page.area->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 300);
        switch (mover) {
        case Mover::program:
            bar->setValue(300);
            break;
        case Mover::keys:
            QTest::keyClick(first, Qt::Key_PageDown);
            break;
        case Mover::wheel: {
            const QPoint at = page.area->viewport()->rect().center();
            QWheelEvent wheel(at, page.area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -1200), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(page.area->viewport(), &wheel);
            break;
        }
        }
        QVERIFY(bar->value() > 150);
        QVERIFY(!page.inView(first));
        if (expected == QStringLiteral("kept")) {
            QTest::qWait(50);
            QVERIFY(first->hasFocus());
        } else if (expected == QStringLiteral("field")) {
            QTRY_VERIFY(page.field->hasFocus());
        } else {
            QWidget *to = nullptr;
            QTRY_VERIFY((to = QApplication::focusWidget()) && page.buttons.contains(to) && page.inView(to));
            // The nearest: the first one in view below the one scrolled away above.
            const QWidget *top = nullptr;
            for (const QPushButton *b : std::as_const(page.buttons)) {
                if (!top && page.inView(b))
                    top = b;
            }
            QCOMPARE(to, top);
            if (mover == Mover::keys)
                QVERIFY(app::ui::showsFocusRing(to));
        }
    }

    // A control the scroll leaves whole in view keeps the keyboard.
    void aControlStillSeenKeepsIt()
    {
        Page page(true);
        QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
        QPushButton *second = page.buttons.at(1);
        second->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(second->hasFocus());
        page.area->verticalScrollBar()->setValue(second->mapTo(page.area->widget(), QPoint(0, 0)).y() - 4);
        QVERIFY(page.inView(second));
        QTest::qWait(50);
        QVERIFY(second->hasFocus());
    }

    // A control cut by the view narrowing under it, which the program's scroll then brings
    // further in (a bar centring the tab just chosen), keeps the keyboard; a scroll that takes
    // more of it out hands it on.
    void aMoveBringingItInKeepsIt()
    {
        Page page(true);
        QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
        QPushButton *second = page.buttons.at(1);
        second->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(second->hasFocus());
        page.area->setFixedHeight(second->mapTo(page.area, QPoint(0, second->height() / 2)).y());
        QTRY_VERIFY(!page.inView(second));
        QScrollBar *bar = page.area->verticalScrollBar();
        bar->setValue(10);
        QTest::qWait(50);
        QVERIFY(!page.inView(second));
        QVERIFY(second->hasFocus());
        bar->setValue(0);
        QTRY_VERIFY(page.field->hasFocus());
    }

    // An area that follows the keyboard, its view narrowed under the control holding it (a bar
    // shown below it), brings that control back whole; the keyboard stays on it.
    void aShrinkingViewBringsTheControlBack()
    {
        Page page(true);
        app::ui::scrollFollowsFocus(page.area);
        QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
        QPushButton *last = nullptr;
        for (QPushButton *b : std::as_const(page.buttons)) {
            if (page.inView(b))
                last = b;
        }
        QVERIFY(last);
        last->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(last->hasFocus());
        QTest::qWait(50);  // what taking the keyboard scrolls is done
        QVERIFY(page.inView(last));
        const int cut = last->mapTo(page.area, QPoint(0, 0)).y() + last->height() / 2;
        page.area->setFixedHeight(cut);
        QTRY_COMPARE(page.area->viewport()->height(), cut - 2 * page.area->frameWidth());
        QTRY_VERIFY(page.inView(last));
        QVERIFY(last->hasFocus());
    }
};

int runScrolledFocusTest(int argc, char **argv)
{
    ScrolledFocusTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "scrolled_focus_test.moc"
