#include "app/ui/kit/side_buttons.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace app::ui {
namespace {

class SideButtonsKeepKeyboard : public QObject {
public:
    using QObject::QObject;

protected:
    // Taken at the native window, before the application hands focus out: the press goes on
    // to the widget under the pointer as one the program sends, which focuses nothing.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) || !event->spontaneous()
            || watched->isWidgetType())
            return false;
        auto *window = qobject_cast<QWindow *>(watched);
        const auto *press = static_cast<QMouseEvent *>(event);
        if (!window || (press->button() != Qt::BackButton && press->button() != Qt::ForwardButton)
            || QApplication::activePopupWidget())  // a popup closes on any press, as it should
            return false;
        QWidget *top = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->windowHandle() == window)
                top = w;
        }
        if (!top)
            return false;
        // The second press of a double click came as a press as well.
        if (type == QEvent::MouseButtonDblClick)
            return true;
        const QPoint at = press->position().toPoint();
        QWidget *target = top->childAt(at);
        if (!target)
            target = top;
        QMouseEvent sent(QEvent::MouseButtonPress, target->mapFrom(top, at), press->scenePosition(),
                         press->globalPosition(), press->button(), press->buttons(), press->modifiers(),
                         press->pointingDevice());
        sent.setTimestamp(press->timestamp());
        QApplication::sendEvent(target, &sent);
        return true;
    }
};

void keepKeyboardFromSideButtons()
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->installEventFilter(new SideButtonsKeepKeyboard(app));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(keepKeyboardFromSideButtons)

}  // namespace app::ui
