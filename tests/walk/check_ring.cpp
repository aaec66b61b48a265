#include "tests/walk/check_ring.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include "tests/walk/walk_turns.h"

namespace walk {
namespace {

// How far round the control a ring may be painted.
constexpr int kRingMargin = 4;
// Colours closer than this are one: antialiasing of the same paint differs that much.
constexpr int kRingSameColour = 40;
// Fewer changed pixels than this is no ring a user sees (a caret's blink, a stray edge).
constexpr int kLeastRing = 8;
// A toast slides in, stays two seconds and slides out; several may follow one another.
constexpr int kToastGoneMs = 6000;

bool underToast(const QWidget *window, const QRect &area)
{
    const QList<QRect> toasts = toastsIn(window);
    return std::any_of(toasts.begin(), toasts.end(), [&](const QRect &r) { return r.intersects(area); });
}

// The control as painted in its window, and as painted without what keyboard use shows:
// the kit's ring follows the window's keyboard mark; Qt's own dialogs draw their focus in
// Qt's style whatever the mark, so there the control is painted with the keyboard away from it.
std::pair<QImage, QImage> paintedWithAndWithout(QWidget *focus, const QRect &area)
{
    QWidget *window = focus->window();
    const bool marked = window->testAttribute(Qt::WA_KeyboardFocusChange);
    window->setAttribute(Qt::WA_KeyboardFocusChange, true);
    const QImage with = paintedPicture(window, area);
    window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    const bool qtOwn = isQtOwnWindow(window);
    if (qtOwn)
        window->setFocus(Qt::OtherFocusReason);
    const QImage without = paintedPicture(window, area);
    if (qtOwn)
        focus->setFocus(Qt::OtherFocusReason);
    window->setAttribute(Qt::WA_KeyboardFocusChange, marked);
    return {with, without};
}

}  // namespace

// The ring is what the control paints with the window's keyboard mark on and not with it
// off (a ring in the colour beneath it paints nothing); the screen must show it.
void checkRing(Report &report, Scene &scene, QWidget *focus, const QString &where)
{
    const QString who = identityOf(focus);
    QWidget *window = focus->window();
    // A drop-down's list marks where the keys act by its highlighted current row, focus or not.
    if (const auto *list = qobject_cast<const QAbstractItemView *>(focus);
        list && window->windowType() == Qt::Popup && list->currentIndex().isValid() && list->selectionModel()
        && list->selectionModel()->isSelected(list->currentIndex()))
        return;
    const QRect area = QRect(focus->mapTo(window, QPoint(0, 0)), focus->size())
                           .adjusted(-kRingMargin, -kRingMargin, kRingMargin, kRingMargin)
                       & window->rect();
    if (area.isEmpty())
        return;
    // A toast lets presses through to what lies under it but hides its ring for a moment:
    // the ring is judged once the toast has gone.
    if (underToast(window, area)) {
        const QPointer<QWidget> held(focus);
        const bool gone = waitFor(
            [&] { return !held || QApplication::focusWidget() != held || !underToast(window, area); }, kToastGoneMs);
        if (!held || QApplication::focusWidget() != held)
            return;  // it moved on meanwhile: the next check sees where
        if (!gone) {
            report.broke(QStringLiteral("under-toast ") + who,
                         who + QStringLiteral(" holds the keyboard under a toast that does not go") + where);
            return;
        }
        // What the toast uncovered is painted on the next pass of the event loop: the screen
        // still shows the toast until then.
        const ProgramCalled painting;
        window->repaint();
    }
    const bool marked = window->testAttribute(Qt::WA_KeyboardFocusChange);
    const auto [with, without] = paintedWithAndWithout(focus, area);
    const QImage shown = scene.screenPicture(QRect(window->mapToGlobal(area.topLeft()), area.size()));
    if (with.size() != without.size() || with.size() != shown.size())
        return;
    int ring = 0;
    int onScreen = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (colourDistance(with.pixel(x, y), without.pixel(x, y)) < kRingSameColour)
                continue;
            ++ring;
            onScreen += colourDistance(shown.pixel(x, y), with.pixel(x, y)) < kRingSameColour;
        }
    }
    const bool qtOwn = isQtOwnWindow(window);
    // In Qt's own dialogs the mark is Qt's to draw, not the kit's: said as such.
    const QString signature = (qtOwn ? QStringLiteral("qt-dialog-unmarked ") : QStringLiteral("no-ring ")) + who;
    QString message;
    if (ring < kLeastRing && qtOwn)
        message = who + QStringLiteral(" in Qt's own ") + QString::fromLatin1(window->metaObject()->className())
                  + QStringLiteral(" holds the keyboard and looks as it does without it: Qt draws no mark of the keyboard "
                                   "there");
    else if (ring < kLeastRing)
        message = who + QStringLiteral(" holds the keyboard and has no ring that shows (none painted, or one in the colour "
                                       "beneath it)");
    else if (onScreen * 2 < ring && !marked)  // most of it must show: a ring half hidden is read as none
        message = who + QStringLiteral(" holds the keyboard without its ring: the window has put rings away, as a press "
                                       "of the mouse does");
    else if (onScreen * 2 < ring)
        message = who + QStringLiteral(" holds the keyboard, but the window shows it without its ring");
    if (message.isEmpty())
        return;
    if (!report.reported(signature))
        report.keepPicture(QStringLiteral("step%1-no-ring").arg(report.step), shown);
    report.broke(signature, message + where);
}

}  // namespace walk
