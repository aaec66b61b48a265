/*
 * Sorts a tapped link by scheme and reports which of four outcomes it came to. Web links wait on a
 * metadata lookup before the choice between preview and browser, while mail links are rewritten
 * and opened without one. Both leave through a shared set of replaceable hooks, and when the
 * opening hook is unset or returns false, control falls through to the same clipboard copy that
 * other schemes get.
 */
#include "app/ui/kit/markdown/markdown_link_handler.h"

#include "app/core/services/download/download_service.h"
#include "app/routes/app_router.h"
#include "app/di/service_locator.h"
#include "app/routes/route_args.h"

#include <QDesktopServices>
#include <QStringList>

namespace app::ui {

namespace {

bool isWeb(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isMail(const QUrl &url) { return url.scheme().toLower() == QLatin1String("mailto"); }

// Some mail programs attach the local file an "attach=" item names.
QUrl withoutAttachments(QUrl url)
{
    if (!url.hasQuery())
        return url;
    QStringList kept;
    for (const QString &item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
        // The key is decoded and lower-cased before the comparison, so `%41ttach=x` is dropped
        // just like `attach=x`; kept items stay in their encoded form.
        const QString key = QUrl::fromPercentEncoding(item.section(QLatin1Char('='), 0, 0).toUtf8()).trimmed().toLower();
        if (key != u"attach" && key != u"attachment")
            kept << item;
    }
    if (kept.isEmpty())
        url.setQuery(QString());
    else
        url.setQuery(kept.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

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
    // Built on the first call and handed out by reference, so a hook replaced here holds for later
    // taps.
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
        DownloadService downloads(QString(), serviceLocator().find<DownloadHttpClient>());
        const LinkMetadata metadata = co_await downloads.fetchLinkMetadata(target);
        if (metadata.isDownloadable) {
            // The lookup suspends this coroutine, and the view may be hidden or destroyed
            // meanwhile; the QPointer then reads as null.
            if (!view || !view->isVisible())
                co_return Outcome::none;
            if (MarkdownLinkHooks::current().openPreview)
                MarkdownLinkHooks::current().openPreview(target);
            co_return Outcome::preview;
        }
        if (MarkdownLinkHooks::current().openExternal && MarkdownLinkHooks::current().openExternal(url))
            co_return Outcome::external;
    } else if (isMail(url)) {
        const QUrl mail = withoutAttachments(url);
        if (MarkdownLinkHooks::current().openExternal && MarkdownLinkHooks::current().openExternal(mail))
            co_return Outcome::external;
    }
    // Also reached by a web address without a host.
    DownloadService::copyLink(target);
    co_return Outcome::copied;
}

}  // namespace app::ui
