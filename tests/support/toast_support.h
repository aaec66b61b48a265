#pragma once
// Reading the toasts a test's host shows, oldest first.
#include "app/core/services/toast/toast_overlay_host.h"

#include <QStringList>

namespace testing_support {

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

}  // namespace testing_support
