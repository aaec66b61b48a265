#pragma once
// The whole app in a window of its layout's size, shown and made active: where the key
// walks on the real window start.
#include "app/core/config/app_layout.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"
#include "app/di/service_locator.h"
#include "app/my_app.h"
#include "app/presentation/poem/daily_poem_widget.h"
#include "app/presentation/tabs/main_screen.h"
#include "app/presentation/tabs/tab_cubit.h"
#include "app/ui/kit/privacy_policy_dialog.h"

#include <QAbstractButton>
#include <QApplication>

#include <QTest>

#include <memory>

namespace keystest {

// False when the window system never made the new window active.
inline bool reopenAppWindow(std::unique_ptr<app::MyApp> &window, app::AppLayout layout)
{
    window.reset();
    // A program starts on its first tab; the tab holder outlives the windows made here.
    if (const std::shared_ptr<app::TabCubit> tabs = app::serviceLocator().find<app::TabCubit>())
        tabs->setIndex(0);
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

// The first visible widget under root with this accessible name.
inline QWidget *named(QWidget *root, const QString &name)
{
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (w->accessibleName() == name && w->isVisible())
            return w;
    }
    return nullptr;
}

// Tab from where the keyboard is until `target` holds it; false when it never does.
inline bool tabTo(QWidget *target, int presses = 40)
{
    for (int i = 0; i < presses && QApplication::focusWidget() != target; ++i) {
        QWidget *from = QApplication::focusWidget();
        if (!from)
            return false;
        QTest::keyClick(from, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

inline QCoro::Task<> storeConsent(std::shared_ptr<bool> done)
{
    const std::shared_ptr<app::KVStorage> storage = co_await app::StorageFactory::create();
    *done = co_await storage->setBool(app::ui::PrivacyPolicyDialog::kAgreedKey, true);
}

// Past the first-run consent, where a returning user starts: the answer is stored, and the
// dialog neither starts the app nor ends the process. False when it was not stored.
inline bool startPastTheConsent()
{
    app::ui::PrivacyPolicyDialog::hooks().initializeApp = nullptr;
    app::ui::PrivacyPolicyDialog::hooks().exitProcess = [](int) {};
    const auto agreed = std::make_shared<bool>(false);
    storeConsent(agreed);
    return QTest::qWaitFor([&] { return *agreed; });
}

// The walks' end: no window left, the desktop layout and the consent's own hooks back.
inline void closeAppWindow(std::unique_ptr<app::MyApp> &window)
{
    window.reset();
    app::setCurrentLayout(app::AppLayout::desktop);
    app::ui::PrivacyPolicyDialog::resetHooks();
}

}  // namespace keystest
