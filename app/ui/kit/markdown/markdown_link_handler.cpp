#include "app/ui/kit/markdown/markdown_link_handler.h"

#include "app/core/services/download/download_service.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"

#include <QDesktopServices>

namespace app::ui {

namespace {

bool isWeb(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isMail(const QUrl &url) { return url.scheme().toLower() == QLatin1String("mailto"); }

QString previewPath() { return QStringLiteral("/link_preview"); }
QString urlKey() { return QStringLiteral("url"); }

}  // namespace

MarkdownLinkHooks MarkdownLinkHooks::defaults()
{
    MarkdownLinkHooks hooks;
    hooks.openExternal = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    hooks.openPreview = [](const QString &target) {
        if (AppRouter *router = AppRouter::root())
            router->push(routeLocation(previewPath(), {{urlKey(), target}}));
    };
    return hooks;
}

MarkdownLinkHooks &MarkdownLinkHooks::current()
{
    static MarkdownLinkHooks hooks = defaults();
    return hooks;
}

QCoro::Task<MarkdownLinkHandler::Outcome> MarkdownLinkHandler::tap(QString target, QPointer<QWidget> view)
{
    if (target.isEmpty())
        co_return Outcome::none;
    const QUrl url(target);
    if (!url.isValid())
        co_return Outcome::none;
    if (isWeb(url) && !url.host().isEmpty()) {
        DownloadService downloads;
        const LinkMetadata metadata = co_await downloads.fetchLinkMetadata(target);
        if (metadata.isDownloadable) {
            if (!view || !view->isVisible())
                co_return Outcome::none;
            if (MarkdownLinkHooks::current().openPreview)
                MarkdownLinkHooks::current().openPreview(target);
            co_return Outcome::preview;
        }
        if (MarkdownLinkHooks::current().openExternal && MarkdownLinkHooks::current().openExternal(url))
            co_return Outcome::external;
    } else if (isMail(url)) {
        if (MarkdownLinkHooks::current().openExternal && MarkdownLinkHooks::current().openExternal(url))
            co_return Outcome::external;
    }
    DownloadService::copyLink(target);
    co_return Outcome::copied;
}

}  // namespace app::ui
