// The phone layout's dialogs over a plain phone-sized window.

#include "tests/gallery/gallery.h"

#include "app/core/utils/page_dialog.h"

#include <QPalette>
#include <QWidget>

namespace gallery {

// Opens a page dialog over a plain window: the window gets its phone size before the dialog is
// built on it, the form is chosen before showing, and the window is returned.
QWidget *overPhoneWindow(QWidget *page, QSize asked, app::PageDialogForm form)
{
    auto *window = new QWidget;
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(0xEE, 0xF2, 0xF6));
    window->setPalette(pal);
    window->resize(kPhoneWindow);
    auto *dialog = new app::PageDialog(window, page, asked);
    dialog->setForm(form);
    dialog->show();
    return window;
}

}  // namespace gallery
