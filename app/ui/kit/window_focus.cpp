#include "app/ui/kit/window_focus.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace app::ui {
namespace {

class KeyboardReturn : public QObject {
public:
    explicit KeyboardReturn(QWidget *dialog) : QObject(dialog), m_dialog(dialog)
    {
        dialog->installEventFilter(this);
        if (dialog->isVisible())
            remember();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_dialog || event->spontaneous())
            return false;
        if (event->type() == QEvent::Show)
            remember();
        else if (event->type() == QEvent::Hide)
            giveBack();
        return false;
    }

private:
    QWidget *owner() const
    {
        QWidget *parent = m_dialog ? m_dialog->parentWidget() : nullptr;
        return parent ? parent->window() : nullptr;
    }

    void remember()
    {
        QWidget *window = owner();
        QWidget *focus = QApplication::focusWidget();
        m_before = window && focus && focus->window() == window ? focus : nullptr;
    }

    void giveBack()
    {
        QWidget *window = owner();
        if (!window || !window->isVisible())
            return;
        QWidget *focus = window->focusWidget();
        if (m_before && m_before->isVisible() && m_before->isEnabled() && (!focus || !focus->isVisible()))
            m_before->setFocus(Qt::OtherFocusReason);
        // Only the app's own dialog hands the activation back, never a window the user went to.
        QWidget *active = QApplication::activeWindow();
        if (!active || active == m_dialog)
            window->activateWindow();
    }

    QPointer<QWidget> m_dialog;
    QPointer<QWidget> m_before;
};

}  // namespace

void returnKeyboardOnHide(QWidget *dialog)
{
    if (dialog)
        new KeyboardReturn(dialog);
}

}  // namespace app::ui
