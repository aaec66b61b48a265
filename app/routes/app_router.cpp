#include "app/routes/app_router.h"

#include "app/ui/kit/snack_bar.h"
#include "app/core/utils/trace_log.h"

#include "app/core/cubit/state_holder.h"

#include <QDebug>
#include <QSet>
#include <QStackedWidget>
#include <QUrl>

namespace app {
namespace {

QPointer<AppRouter> g_root;

}  // namespace

std::optional<QString> RouteState::param(const QString &key) const
{
    if (!query.hasQueryItem(key))
        return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QString RouteState::value(const QString &key, const QString &fallback) const
{
    return param(key).value_or(fallback);
}

RouteScope::~RouteScope()
{
    // Newest first: a holder built later may use one built before it.
    for (auto it = m_owned.rbegin(); it != m_owned.rend(); ++it) {
        if (*it)
            (*it)->close();
    }
}

void RouteScope::adopt(StateHolder *holder)
{
    holder->setParent(this);
    m_owned.push_back(holder);
}

AppRouter::AppRouter(std::vector<Route> routes, Guard guard, QString initialLocation, QObject *parent)
    : QObject(parent),
      m_routes(std::move(routes)),
      m_guard(std::move(guard)),
      m_initialLocation(std::move(initialLocation)),
      m_stack(new QStackedWidget)
{
    m_stack->setObjectName(QStringLiteral("routerView"));
}

AppRouter::~AppRouter()
{
    if (m_stack && !m_stack->parent())
        delete m_stack;
}

QStackedWidget *AppRouter::view() const { return m_stack; }

void AppRouter::start() { go(m_initialLocation); }

bool AppRouter::go(const QString &location, const QVariant &extra) { return navigate(location, extra, Mode::go); }

bool AppRouter::push(const QString &location, const QVariant &extra)
{
    return navigate(location, extra, Mode::push);
}

bool AppRouter::replace(const QString &location, const QVariant &extra)
{
    return navigate(location, extra, Mode::replace);
}

bool AppRouter::pushPage(QWidget *page)
{
    if (!page || !m_stack || m_entries.empty()) {
        delete page;
        return false;
    }
    ui::markSnackBarPage(page);
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    m_entries.push_back({currentLocation(), page});
    return true;
}

bool AppRouter::pop()
{
    if (m_entries.size() < 2)
        return false;
    discard(m_entries.back());
    m_entries.pop_back();
    if (QWidget *page = currentPage())
        m_stack->setCurrentWidget(page);
    Q_EMIT locationChanged(currentLocation());
    return true;
}

QString AppRouter::currentLocation() const { return m_entries.empty() ? QString() : m_entries.back().location; }

QWidget *AppRouter::currentPage() const { return m_entries.empty() ? nullptr : m_entries.back().page.data(); }

RouteScope *AppRouter::currentScope() const
{
    QWidget *page = currentPage();
    return page ? page->findChild<RouteScope *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

AppRouter *AppRouter::root() { return g_root; }

void AppRouter::setRoot(AppRouter *router) { g_root = router; }

std::optional<AppRouter::Resolved> AppRouter::resolve(const QString &location, const QVariant &extra,
                                                       QString *reason) const
{
    QString target = location;
    QSet<QString> visited{target};
    for (int redirects = 0;; ++redirects) {
        const std::optional<QString> next = m_guard ? m_guard(target) : std::nullopt;
        if (!next)
            break;
        if (redirects == kRedirectLimit) {
            *reason = QStringLiteral("too many redirects (more than %1)").arg(kRedirectLimit);
            return std::nullopt;
        }
        if (visited.contains(*next)) {
            *reason = QStringLiteral("redirect loop through ") + *next;
            return std::nullopt;
        }
        visited.insert(*next);
        target = *next;
    }

    if (!target.startsWith(QLatin1Char('/'))) {
        const QUrl url(target);
        *reason = url.scheme().isEmpty() || url.scheme() == QLatin1String("http")
                          || url.scheme() == QLatin1String("https")
                      ? QStringLiteral("not a location: ") + target
                      : QStringLiteral("Origin is only applicable to schemes http and https: ") + target;
        return std::nullopt;
    }
    const QUrl url(target);
    if (!url.isValid()) {
        *reason = QStringLiteral("cannot parse ") + target;
        return std::nullopt;
    }
    const QString path = url.path(QUrl::FullyDecoded);
    for (const Route &route : m_routes) {
        if (route.path == path) {
            Resolved r;
            r.route = &route;
            r.state.location = target;
            r.state.path = path;
            r.state.query = QUrlQuery(url.query(QUrl::FullyEncoded));
            r.state.extra = extra;
            return r;
        }
    }
    *reason = QStringLiteral("no route for ") + path;
    return std::nullopt;
}

bool AppRouter::navigate(const QString &location, const QVariant &extra, Mode mode)
{
    QString reason;
    const std::optional<Resolved> resolved = resolve(location, extra, &reason);
    if (!resolved) {
        fail(location, reason);
        return false;
    }

    auto *scope = new RouteScope;
    QWidget *page = resolved->route->build(resolved->state, *scope);
    // The scope goes after the page's own widgets, so views never outlive their holders.
    scope->setParent(page);
    ui::markSnackBarPage(page);
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);

    switch (mode) {
    case Mode::go:
        for (Entry &e : m_entries)
            discard(e);
        m_entries.clear();
        break;
    case Mode::replace:
        if (!m_entries.empty()) {
            discard(m_entries.back());
            m_entries.pop_back();
        }
        break;
    case Mode::push:
        break;
    }
    m_entries.push_back({resolved->state.location, page});
    Q_EMIT locationChanged(resolved->state.location);
    return true;
}

void AppRouter::discard(Entry &entry)
{
    if (!entry.page)
        return;
    m_stack->removeWidget(entry.page);
    entry.page->hide();
    entry.page->deleteLater();  // a page may be popping itself from its own handler
}

void AppRouter::fail(const QString &location, const QString &reason)
{
    if (reason.contains(QLatin1String("Origin is only applicable")))
        qCDebug(app::lcTrace).noquote() << "[AppRouter] Ignored mirelo:// deeplink error";
    Q_EMIT routingFailed(location, reason);
}

}  // namespace app
