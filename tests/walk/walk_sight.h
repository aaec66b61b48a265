#pragma once
// What the user sees of the window: which widgets show and where, what they are called,
// which layers lie over the page. Every check judges by these.
#include "app/core/config/app_layout.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace app {
class MyApp;
}

namespace walk {

qint64 nowMs();

bool isWebContent(const QWidget *w);
bool showsCaret(const QWidget *w);
// A field that takes any letter: no validator, mask, digits-only hint or full length to refuse it.
QWidget *freeTextField(QWidget *w);
QString fieldText(const QWidget *w);
bool related(const QWidget *a, const QWidget *b);
QString labelOf(const QWidget *w);
// Its class and label: how a report names a control.
QString identityOf(const QWidget *w);
// The part of `w` its ancestors leave in view, in its own coordinates.
QRect inView(const QWidget *w);
// A point of `w`'s visible part where a click lands in it; none when it cannot be seen.
std::optional<QPoint> uncoveredPoint(const QWidget *w);
bool takesClick(const QWidget *w);
// The largest difference of two colours in one channel.
int colourDistance(QRgb a, QRgb b);

// What a user may click in a layer: controls, and the first rows of its lists.
struct Target {
    QPointer<QWidget> widget;
    QPoint local;
    QString cls;
    QString label;
    int row = -1;
};
QList<Target> targetsIn(QWidget *root, bool withRows);

// A layer the user sees: a page of the router, an overlay holding the keyboard, a page
// dialog, a window of its own (a dialog, a chooser, a popup menu).
struct Layer {
    QPointer<QWidget> widget;
    bool page = false;
    QString name;
};

// The walk's own paints of the window into pictures, which are no change on screen.
QImage paintedPicture(QWidget *window, const QRect &area = QRect());
bool grabbingNow();

// The program's window as the walk finds it.
class Scene {
public:
    explicit Scene(app::AppLayout layout) : m_layout(layout) {}

    app::AppLayout layout() const { return m_layout; }
    app::MyApp *window() const { return m_window; }
    void setWindow(app::MyApp *window) { m_window = window; }

    QList<Layer> layers() const;
    // A page or layer holding the keyboard itself: no control has it, so no key acts.
    bool isLayerItself(const QWidget *w) const;
    // Where the top layer's controls are.
    QWidget *layerRoot(const QList<Layer> &stack) const;
    QString screenKey(const QList<Layer> &stack) const;
    QString screenKey() const { return screenKey(layers()); }

    // What the screen shows at `globalRect`, and over the whole window.
    QImage screenPicture(const QRect &globalRect) const;
    QImage windowPicture() const;

    // The control the last click aimed at, and its name when a rebuild makes it anew.
    QPointer<QWidget> lastClicked;
    QString lastClickedName;

private:
    app::AppLayout m_layout;
    app::MyApp *m_window = nullptr;
};

}  // namespace walk
