#pragma once
// The whole app in a window of its layout's size, shown and made active: where the key
// walks on the real window start.
#include "app/core/config/app_layout.h"
#include "app/di/service_locator.h"
#include "app/my_app.h"
#include "app/presentation/poem/daily_poem_widget.h"
#include "app/presentation/tabs/main_screen.h"
#include "app/presentation/tabs/tab_cubit.h"

#include <QAbstractButton>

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

// Today's poem covers the phone's tabs and holds the keyboard until it is seen: once the
// service has given it, its "✕" closes it, as a user does. False when it never came or
// never went.
inline bool seeTodaysPoem(QWidget *window)
{
    auto *tabs = window->findChild<app::MainScreen *>();
    const std::shared_ptr<app::TabCubit> cubit = app::serviceLocator().find<app::TabCubit>();
    if (!tabs || !cubit || !QTest::qWaitFor([&] { return cubit->state().hasFetchedTodayPoem; }))
        return false;
    if (app::DailyPoemWidget *poem = tabs->poemCard())
        poem->closeButton()->click();
    return QTest::qWaitFor([&] { return !tabs->poemCard(); });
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
