#pragma once
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <QString>

class QEvent;


// The runner's plain top-level window: one child kept filling the client area,
// the title bar following the user's light or dark setting, and the window's
// destruction ending the event loop when asked to.
class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window hidden; origin and size are the outer frame's, in
    // logical pixels (Qt applies the screen's scale).
    bool CreateTopLevel(const QString &title, Point origin, Size size);
    void DestroyTopLevel();
    void AttachChildContent(QWidget *content);
    void SetExitOnClose(bool exitOnClose) { exitOnClose_ = exitOnClose; }
    bool MakeVisible();
    QRect ClientAreaRect() const;
    void ApplyThemeFromRegistry();

    QWidget *window() const { return window_; }


protected:
    // Offered every event of the top-level window; true stops it there.
    virtual bool HandleMessage(QEvent *event);
    virtual bool OnCreate() { return true; }
    virtual void OnDestroyWindow() {}

private:
    class TopLevel;
    void PlaceFrame(Point origin, Size size);
    void handleWindowDestroyed();

    bool exitOnClose_ = false;
    QPointer<QWidget> window_;
    QPointer<QWidget> childContent_;
};
