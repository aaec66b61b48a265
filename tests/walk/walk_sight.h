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
// `local` of `w` in `window`'s coordinates; `w` may be in a window of its own (a popup with
// no parent, which a walk up its parents would never lead to `window`).
QPoint placeIn(const QWidget *window, const QWidget *w, QPoint local);
// The part of `w` its ancestors leave in view, in its own coordinates.
QRect inView(const QWidget *w);
// A point of `w`'s visible part where a click lands in it; none when it cannot be seen.
std::optional<QPoint> uncoveredPoint(const QWidget *w);
// Whether a click at `local` of `w` lands in it: nothing else covers it there.
bool landsIn(const QWidget *w, QPoint local);
bool takesClick(const QWidget *w);
// Qt's own windows (a file chooser, a message box): they draw their controls' focus in
// Qt's style, not the kit's ring.
bool isQtOwnWindow(const QWidget *window);

// A text field inside a box its parent draws round it: the user sees the whole box as the
// field. The box of `field`, or null when none is drawn; the field a box holds.
QWidget *boxOfField(QWidget *field);
QWidget *fieldOfBox(QWidget *box);
// The boxed field a click at `at` (in `window`'s coordinates) lands in by landing in its
// box beside any control, or null.
QWidget *boxedFieldAt(QWidget *window, QPoint at);
// The boxes of fields shown in `root`.
QList<QWidget *> fieldBoxesIn(QWidget *root);
// Toasts shown in `window`, and snack bars without an action (the phone's exit hint): they
// let presses through, and go by themselves.
QList<QRect> toastsIn(const QWidget *window);
// Where the window shows what other processes and threads paint on their own time: web pages
// (and the engine's loading view), video.
QList<QRect> paintedElsewhere(const QWidget *window);
// Whether `after` shows the window changed from `before` by more than a caret's blink or a
// spinner, leaving aside where toasts (`toasts`, taken from both moments) come and go, and
// what is painted elsewhere (`elsewhere`).
bool windowChanged(const QImage &before, const QImage &after, QList<QRect> toasts, const QList<QRect> &elsewhere = {});
// The largest difference of two colours in one channel.
int colourDistance(QRgb a, QRgb b);

// What a user may click in a layer: controls, and the first rows of its lists.
struct Target {
    QPointer<QWidget> widget;
    QPoint local;  // the centre of its visible part
    QRect area;    // its visible part (a row's, in its list's viewport)
    QString cls;
    QString label;
    int row = -1;
};
QList<Target> targetsIn(QWidget *root, bool withRows);

// A layer the user must answer, which neither a way back nor a press beside it closes: a
// page dialog that may not be dismissed, the first run's consent.
bool mustBeAnswered(const QWidget *layer);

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
    // What the user sees as `layer` in the window (a page dialog's box, not its barrier).
    QRect seenBox(const Layer &layer) const;
    // Whether a press beside `layer` must close it: a menu or panel over the page, or a
    // page dialog, that need not be answered.
    bool closesBeside(const Layer &layer) const;

    // What the screen shows at `globalRect`, and over the whole window.
    QImage screenPicture(const QRect &globalRect) const;
    QImage windowPicture() const;

    // The control the last click aimed at; its class, name, place and screen stay when a
    // rebuild makes it anew.
    QPointer<QWidget> lastClicked;
    QByteArray lastClickedClass;
    QString lastClickedLabel;
    QRect lastClickedPlace;
    QString lastClickedScreen;
    // Where the step's press of the mouse landed: a layer over the control aimed at takes it.
    QPointer<QWidget> pressed;

private:
    app::AppLayout m_layout;
    app::MyApp *m_window = nullptr;
};

}  // namespace walk
