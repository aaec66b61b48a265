#pragma once
// A left-button drag as a pointer makes it: a press, moves in even steps, a release, all
// sent to the widget pressed (which holds the pointer until the release). The path is fixed
// on the screen, so a widget that moves under the pointer meanwhile does not bend it.
#include <QPoint>
#include <QTest>
#include <QWidget>

namespace testing_support {

inline void dragBy(QWidget *widget, QPoint from, QPoint by, int steps = 6)
{
    const QPoint start = widget->mapToGlobal(from);
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(widget, widget->mapFromGlobal(start + QPoint(by.x() * i / steps, by.y() * i / steps)));
    QTest::mouseRelease(widget, Qt::LeftButton, {}, widget->mapFromGlobal(start + by));
}

}  // namespace testing_support
