#pragma once
#include "app/core/utils/page_dialog.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace app {

class PlatformUtils {
public:
    // The platform name the service knows this client by.
    static QString platformKey();

    // The main window's root widget, over which pages are shown; the app shell
    // sets it once its root view exists.
    static void setRootWidget(QWidget *root);
    static QWidget *rootWidget();

    // Shows `page` as a modal dialog over the root widget and completes with the
    // value the page closes it with (`PageDialog::pop`), or with nothing when it
    // is dismissed. Takes ownership of `page`. A dialog that is not dismissible
    // ignores presses on the barrier and Esc. The desktop shows every page as a
    // box; the phone layout shows it in `phoneForm`.
    static QCoro::Task<std::optional<QVariant>> showPage(QWidget *page, int dialogWidth = 824,
                                                         int dialogHeight = 560, bool dismissible = true,
                                                         PageDialogForm phoneForm = PageDialogForm::box);

    template <typename T>
    static QCoro::Task<std::optional<T>> showPageByPlatform(QWidget *page, int dialogWidth = 824,
                                                            int dialogHeight = 560,
                                                            PageDialogForm phoneForm = PageDialogForm::box)
    {
        std::optional<QVariant> value = co_await showPage(page, dialogWidth, dialogHeight, true, phoneForm);
        if (!value || !value->canConvert<T>())
            co_return std::nullopt;
        co_return value->value<T>();
    }
};

}  // namespace app
