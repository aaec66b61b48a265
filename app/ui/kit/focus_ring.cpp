#include "app/ui/kit/focus_ring.h"

#include "app/ui/kit/app_colors.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QPainter>

namespace app::ui {
namespace {

// Qt marks a window once Tab moves focus in it and never clears the mark, so a ring
// would stay on every control clicked after the first Tab.
class MouseClearsKeyboardMark : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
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

}  // namespace

bool showsFocusRing(const QWidget *widget)
{
    static bool watching = false;
    if (!watching && qApp) {
        watching = true;
        qApp->installEventFilter(new MouseClearsKeyboardMark(qApp));
    }
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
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

namespace {

class FocusRingLayer : public QWidget {
public:
    FocusRingLayer(QWidget *control, qreal radius) : QWidget(control), m_control(control), m_radius(radius)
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
        paintFocusRing(p, rect(), m_radius);
    }

private:
    QWidget *m_control;
    qreal m_radius;
};

}  // namespace

void addFocusRingLayer(QWidget *control, qreal radius) { new FocusRingLayer(control, radius); }

}  // namespace app::ui
