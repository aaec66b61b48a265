#include "tests/walk/check_picture.h"

#include "app/my_app.h"

#include <QApplication>
#include "tests/walk/walk_turns.h"

namespace walk {
namespace {

// Two colours closer than this are one: the screen's and the paint's antialiasing differ.
constexpr int kPictureSameColour = 48;
// More of the window differing than this is a picture left behind, not a caret or a blink.
constexpr double kStalePart = 0.08;
// An animation differs for a moment: looked at again after this, twice.
constexpr int kAnimationMs = 400;

}  // namespace

void PictureCheck::opened()
{
    m_nativeBaseline = m_nativeSeen = nativeWindows();
}

int PictureCheck::nativeWindows() const
{
    int count = 0;
    for (const QWidget *w : m_scene.window()->findChildren<QWidget *>()) {
        if (w->window() == m_scene.window() && w->internalWinId())
            ++count;
    }
    return count;
}

// What the window system shows where the window is against what its widgets paint: a
// native window left painted over it shows as a large part that differs.
void PictureCheck::after(const Step &)
{
    QWidget *window = m_scene.window();
    const int natives = nativeWindows();
    if (natives != m_nativeSeen) {
        m_nativeSeen = natives;
        m_report.print(QStringLiteral("NOTE the window holds %1 native windows").arg(natives));
    }
    if (natives > m_nativeBaseline)
        m_report.broke(QStringLiteral("native-windows"),
                       QStringLiteral("the window holds %1 native windows, %2 before the walk").arg(natives).arg(m_nativeBaseline));

    QList<QRect> unseen;  // what its widgets cannot paint into a picture: web pages, video
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        if ((w->inherits("QWebEngineView") || w->inherits("QVideoWidget")) && w->isVisible())
            unseen.append(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
    }
    for (const QWidget *top : QApplication::topLevelWidgets()) {
        if (top != window && top->isVisible())
            unseen.append(top->frameGeometry().translated(-window->mapToGlobal(QPoint(0, 0))));
    }
    const auto differs = [&](QImage *shownOut, QImage *paintedOut) {
        const QImage painted = paintedPicture(window);
        const QImage shown = m_scene.windowPicture();
        *shownOut = shown;
        *paintedOut = painted;
        int compared = 0;
        int different = 0;
        for (int y = 1; y < std::min(shown.height(), painted.height()); y += 4) {
            const auto *a = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(painted.constScanLine(y));
            for (int x = 1; x < std::min(shown.width(), painted.width()); x += 4) {
                if (std::any_of(unseen.begin(), unseen.end(), [&](const QRect &r) { return r.contains(x, y); }))
                    continue;
                ++compared;
                if (colourDistance(a[x], b[x]) > kPictureSameColour)
                    ++different;
            }
        }
        return compared ? double(different) / compared : 0.0;
    };
    QImage shown;
    QImage painted;
    double part = differs(&shown, &painted);
    for (int again = 0; again < 2 && part > kStalePart; ++again) {
        wait(kAnimationMs);
        part = differs(&shown, &painted);
    }
    if (part > kStalePart) {
        if (!m_report.reported(QStringLiteral("stale-picture"))) {
            m_report.keepPicture(QStringLiteral("step%1-screen").arg(m_report.step), shown);
            m_report.keepPicture(QStringLiteral("step%1-widgets").arg(m_report.step), painted);
        }
        m_report.broke(QStringLiteral("stale-picture"),
                       QStringLiteral("the window shows something other than its page: %1% of it differs from what its "
                                      "widgets paint (on %2)")
                           .arg(int(part * 100))
                           .arg(m_scene.screenKey()));
    }
}

}  // namespace walk
