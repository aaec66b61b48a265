#pragma once
// The whole app in a window of its layout's size, shown and made active: where the key
// walks on the real window start.
#include "app/core/config/app_layout.h"
#include "app/my_app.h"

#include <QTest>

#include <memory>

namespace keystest {

// False when the window system never made the new window active.
inline bool reopenAppWindow(std::unique_ptr<app::MyApp> &window, app::AppLayout layout)
{
    window.reset();
    app::setCurrentLayout(layout);
    window = std::make_unique<app::MyApp>();
    window->resize(app::layoutWindow(layout).size);
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window.get());
}

// The first visible widget of its type under root.
template <typename T>
T *shown(QWidget *root)
{
    for (T *w : root->findChildren<T *>()) {
        if (w->isVisible())
            return w;
    }
    return nullptr;
}

}  // namespace keystest
