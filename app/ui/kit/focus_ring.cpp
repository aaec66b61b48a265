#include "app/ui/kit/focus_ring.h"

#include "app/ui/kit/app_colors.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace app::ui {
namespace {

// Qt marks a window once Tab moves focus in it and never clears the mark, so a ring
// would stay on every control clicked after the first Tab. The same watch notes whether
// the keyboard or the mouse was used last.
class MouseClearsKeyboardMark : public QObject {
public:
    using QObject::QObject;

    bool keyboardLast = false;
    QPointer<QWidget> pressed;         // what the last press of the mouse landed on
    quint64 pressStamp = 0;
    QPointF pressAt;
    QPointer<QWidget> holder;          // what holds the keyboard, kept while its window is inactive
    bool keyInMenu = false;            // the last key went to an open menu

private:
    // The keyboard put where the user did not click (a page or layer opening, a control going
    // away under it) is where keys act next: its ring shows, as after a Tab. A click's own
    // control, a field with its caret and a window coming back keep things as they were.
    void showRingWhereTheProgramMovedFocus(QWidget *to, Qt::FocusReason reason)
    {
        if (reason == Qt::MouseFocusReason || reason == Qt::PopupFocusReason)
            return;
        // A window made active again gives the keyboard back where it was; one that had none (a
        // window made anew) picks a control itself.
        if (reason == Qt::ActiveWindowFocusReason && holder == to)
            return;
        if (to->testAttribute(Qt::WA_InputMethodEnabled) || to->window()->testAttribute(Qt::WA_KeyboardFocusChange))
            return;
        if (pressed && (pressed == to || to->isAncestorOf(pressed) || pressed->focusProxy() == to))
            return;
        to->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        to->update();
    }

    // A menu closed by a key (Esc, or Return on an entry) hands the keyboard back to what
    // opened it, even where a click opened the menu: keys act there next.
    static void showRingAfterMenuKey(QWidget *to)
    {
        if (to->testAttribute(Qt::WA_InputMethodEnabled))
            return;
        to->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        to->update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A key is offered as a shortcut first, before any filter may take it.
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            keyboardLast = true;
            keyInMenu = qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr;
        } else if (event->type() == QEvent::FocusOut && watched->isWidgetType()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                holder = nullptr;
        } else if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            auto *to = static_cast<QWidget *>(watched);
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason == Qt::PopupFocusReason && keyInMenu)
                showRingAfterMenuKey(to);
            else
                showRingWhereTheProgramMovedFocus(to, reason);
            holder = to;
        } else if (event->type() == QEvent::MouseButtonPress) {
            // The back button goes back as Esc does: what it uncovers shows where the keyboard is.
            const auto *press = static_cast<QMouseEvent *>(event);
            keyboardLast = press->button() == Qt::BackButton || press->button() == Qt::ForwardButton;
            keyInMenu = false;
            if (keyboardLast || !watched->isWidgetType())
                return false;
            // A press the widget under it ignored goes on to its parents: still the one press,
            // whose focus moves (a menu closing hands the keyboard back) keep their rings.
            if (pressed && static_cast<QWidget *>(watched)->isAncestorOf(pressed) && press->timestamp() == pressStamp
                && press->globalPosition() == pressAt)
                return false;
            pressed = static_cast<QWidget *>(watched);
            pressStamp = press->timestamp();
            pressAt = press->globalPosition();
            QWidget *window = static_cast<QWidget *>(watched)->window();
            if (window->testAttribute(Qt::WA_KeyboardFocusChange)) {
                window->setAttribute(Qt::WA_KeyboardFocusChange, false);
                // The control that keeps focus through the press drops its ring now.
                if (QWidget *focus = window->focusWidget())
                    focus->update();
            }
        }
        return false;
    }
};

MouseClearsKeyboardMark *inputWatch()
{
    static MouseClearsKeyboardMark *watch = nullptr;
    if (!watch && qApp) {
        watch = new MouseClearsKeyboardMark(qApp);
        qApp->installEventFilter(watch);
    }
    return watch;
}

// Watching from the start: the first key or press of a run counts too.
void startInputWatch()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        inputWatch();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startInputWatch)

bool showsFocusRing(const QWidget *widget)
{
    inputWatch();
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void noteKeyboardUse()
{
    if (MouseClearsKeyboardMark *watch = inputWatch())
        watch->keyboardLast = true;
}

bool keyboardUsedLast()
{
    const MouseClearsKeyboardMark *watch = inputWatch();
    return watch && watch->keyboardLast;
}

void showRingOnFocus(QWidget *window)
{
    if (!window)
        return;
    window = window->window();
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    if (QWidget *focus = window->focusWidget())
        focus->update();
}

void paintFocusRing(QPainter &p, const QRectF &box, qreal radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(palette::primary), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    p.restore();
}

void paintFocusRingOnFill(QPainter &p, const QRectF &box, qreal radius)
{
    paintFocusRing(p, box, radius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Qt::NoBrush);
    const qreal inner = std::max<qreal>(0, radius - 1.5);
    p.drawRoundedRect(box.adjusted(2.25, 2.25, -2.25, -2.25), inner, inner);
    p.restore();
}

namespace {

class FocusRingLayer : public QWidget {
public:
    FocusRingLayer(QWidget *control, qreal radius, std::function<QRectF()> box)
        : QWidget(control), m_control(control), m_radius(radius), m_box(std::move(box))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(control->rect());
        control->installEventFilter(this);
        raise();
        // Shown only while it may have a ring to draw: a layer over a scrolling view would
        // keep the view from copying what stays in view.
        setVisible(control->hasFocus());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            setVisible(m_control->hasFocus());
            update();
            break;
        case QEvent::Resize:
            setGeometry(m_control->rect());
            break;
        case QEvent::ChildAdded:
            if (static_cast<QChildEvent *>(event)->child() != this)
                raise();
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!showsFocusRing(m_control))
            return;
        QPainter p(this);
        paintFocusRing(p, m_box ? m_box() : QRectF(rect()), m_radius);
    }

private:
    QWidget *m_control;
    qreal m_radius;
    std::function<QRectF()> m_box;
};

}  // namespace

void addFocusRingLayer(QWidget *control, qreal radius) { new FocusRingLayer(control, radius, {}); }

void addFocusRingLayer(QWidget *control, qreal radius, std::function<QRectF()> box)
{
    new FocusRingLayer(control, radius, std::move(box));
}

}  // namespace app::ui
