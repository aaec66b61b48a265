/*
 * Decides from the sign-in status and the requested location whether a navigation goes ahead
 * (nullopt) or is sent elsewhere. Until the status is known, a non-public location leads to
 * "/splash"; when signed out it leads to "/login". Both targets are in the public list, so the
 * redirect itself passes the guard.
 */
#include "app/routes/route_guard.h"
#include "app/core/config/app_layout.h"
#include "app/core/utils/trace_log.h"

#include <QDebug>

namespace app {
namespace {

bool isPublic(const QString &location)
{
    // A prefix match also covers queries and longer paths: "/chat" admits "/chat?avatarCode=a1"
    // and "/chat/history_search". Adding a short prefix therefore opens everything that begins
    // with it.
    for (const QString &prefix : publicRoutePrefixes()) {
        if (location.startsWith(prefix))
            return true;
    }
    return false;
}

}  // namespace

const QStringList &publicRoutePrefixes()
{
    static const QStringList prefixes{
        QStringLiteral("/splash"),          QStringLiteral("/onboarding"),      QStringLiteral("/login"),
        QStringLiteral("/mainTab"),         QStringLiteral("/mainPage"),        QStringLiteral("/profile"),
        QStringLiteral("/settings"),        QStringLiteral("/custom_webview"),  QStringLiteral("/chat"),
        QStringLiteral("/feedback"),        QStringLiteral("/account-setting"), QStringLiteral("/account-cancel"),
    };
    return prefixes;
}

std::optional<QString> routeGuard(AuthStatus status, const QString &location)
{
    // Comes before the status check, so these links are not redirected in any state.
    if (location.startsWith(QLatin1String("mirelo://"))) {
        qCDebug(app::lcTrace).noquote() << "[AppRouter] mirelo:// deeplink ignored in redirect";
        return std::nullopt;
    }
    switch (status) {
    case AuthStatus::initial:
        return isPublic(location) ? std::nullopt : std::optional<QString>(QStringLiteral("/splash"));
    case AuthStatus::unauthenticated:
        return isPublic(location) ? std::nullopt : std::optional<QString>(QStringLiteral("/login"));
    case AuthStatus::authenticated:
        // Compares the whole location, so "/login" is sent home but "/login?x=1" is not.
        if (location == QLatin1String("/login") || location == QLatin1String("/onboarding"))
            return homeLocation();
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace app
