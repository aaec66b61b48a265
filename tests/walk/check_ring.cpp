#include "tests/walk/check_ring.h"

namespace walk {
namespace {

// How far round the control a ring may be painted.
constexpr int kRingMargin = 4;
// Colours closer than this are one: antialiasing of the same paint differs that much.
constexpr int kRingSameColour = 40;
// Fewer changed pixels than this is no ring a user sees (a caret's blink, a stray edge).
constexpr int kLeastRing = 8;

}  // namespace

// The ring is what the control paints with the window's keyboard mark on and not with it
// off (a ring in the colour beneath it paints nothing); the screen must show it.
void checkRing(Report &report, Scene &scene, QWidget *focus, const QString &where)
{
    const QString who = identityOf(focus);
    QWidget *window = focus->window();
    const QRect area = QRect(focus->mapTo(window, QPoint(0, 0)), focus->size())
                           .adjusted(-kRingMargin, -kRingMargin, kRingMargin, kRingMargin)
                       & window->rect();
    if (area.isEmpty())
        return;
    const bool marked = window->testAttribute(Qt::WA_KeyboardFocusChange);
    window->setAttribute(Qt::WA_KeyboardFocusChange, true);
    const QImage with = paintedPicture(window, area);
    window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage without = paintedPicture(window, area);
    window->setAttribute(Qt::WA_KeyboardFocusChange, marked);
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
    const QString signature = QStringLiteral("no-ring ") + who;
    QString message;
    if (ring < kLeastRing)
        message = who + QStringLiteral(" holds the keyboard and has no ring that shows (none painted, or one in the colour "
                                       "beneath it)");
    else if (onScreen * 2 < ring)  // most of it must show: a ring half hidden is read as none
        message = who + QStringLiteral(" holds the keyboard, but the window shows it without its ring");
    if (message.isEmpty())
        return;
    if (!report.reported(signature))
        report.keepPicture(QStringLiteral("step%1-no-ring").arg(report.step), shown);
    report.broke(signature, message + where);
}

}  // namespace walk
