#pragma once
// Reading the toasts a test's host shows, oldest first.
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/ui/kit/snack_bar.h"

#include <QApplication>

#include <QSize>
#include <QStringList>
#include <QWidget>

#include <chrono>

namespace testing_support {

// A toast host over `window` whose toasts come at once and stay; both take `size`.
inline app::ToastOverlayHost *addToastHost(QWidget *window, QSize size)
{
    using namespace std::chrono_literals;
    auto *host = new app::ToastOverlayHost(new QWidget, window);
    host->setTimings({1ms, 1h});
    host->resize(size);
    window->resize(size);
    return host;
}

// The message of each toast `host` shows.
inline QStringList toastMessages(const app::ToastOverlayHost *host)
{
    QStringList texts;
    if (!host)
        return texts;
    for (const app::ToastBanner *banner : host->findChildren<app::ToastBanner *>())
        texts.append(banner->message());
    return texts;
}

// "kind: message" for each toast `host` shows: success, error, warning or other.
inline QStringList toastTexts(const app::ToastOverlayHost *host)
{
    QStringList texts;
    if (!host)
        return texts;
    for (const app::ToastBanner *banner : host->findChildren<app::ToastBanner *>()) {
        const QString kind = banner->kind() == app::ToastKind::Success   ? QStringLiteral("success")
                             : banner->kind() == app::ToastKind::Error   ? QStringLiteral("error")
                             : banner->kind() == app::ToastKind::Warning ? QStringLiteral("warning")
                                                                         : QStringLiteral("other");
        texts.append(kind + QStringLiteral(": ") + banner->message());
    }
    return texts;
}

// The text of every snack bar shown in the application now.
inline QStringList snackBarTexts()
{
    QStringList texts;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *bar = qobject_cast<app::ui::SnackBar *>(widget); bar && !bar->isHidden())
            texts.append(bar->text());
    }
    return texts;
}

}  // namespace testing_support
