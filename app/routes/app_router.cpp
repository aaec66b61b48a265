/*
 * Turns a location into a page on a QStackedWidget and keeps a parallel list of entries, last one
 * on top, holding what each page needs when it comes back. navigate() resolves through the guard
 * and the route table first, so a refused location leaves the stack as it was; then it builds the
 * page, shows it, and drops or sets aside what was there. Page dialogs and the focused control are
 * recorded on the entry being covered, before the new entry is added. pop() reverses this: it
 * closes the top page's dialogs, discards the page, then restores the dialogs or the keyboard of
 * the one beneath.
 */
#include "app/routes/app_router.h"

#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/snack_bar.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/trace_log.h"

#include "app/core/cubit/state_holder.h"

#include <QApplication>
#include <QDebug>
#include <QSet>
#include <QStackedWidget>
#include <QUrl>

namespace app {
namespace {

// A QPointer, so root() gives null once the router is destroyed.
QPointer<AppRouter> g_root;

// The page dialogs shown over the stack, bottom first: the stack's own, then those of the
// widgets around it, each parent's in stacking order (the order of its children).
std::vector<PageDialog *> shownDialogs(const QStackedWidget *stack)
{
    std::vector<PageDialog *> shown;
    // The window itself is searched too: the walk ends after its children, not before them.
    for (const QWidget *host = stack; host; host = host->isWindow() ? nullptr : host->parentWidget()) {
        for (QObject *child : host->children()) {
            auto *dialog = qobject_cast<PageDialog *>(child);
            if (dialog && !dialog->isHidden())
                shown.push_back(dialog);
        }
    }
    return shown;
}

void closeDialogs(const std::vector<PageDialog *> &dialogs)
{
    // Top dialog first, each finishing with no result.
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        (*it)->finish(std::nullopt);
}

}  // namespace

std::optional<QString> RouteState::param(const QString &key) const
{
    // A key present without a value is not absent: "?name=" gives an empty string, so value()
    // returns that and not its fallback.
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
        // A holder deleted elsewhere has left a null pointer. The rest are still alive here,
        // because QObject deletes the scope's children after this body has run.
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
    // Once a window has taken the stack, its parent deletes it; the pointer is null if that has
    // already happened.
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
    // The page is owned from the call on, so a refusal deletes it. At least one entry must exist,
    // as the page borrows its location.
    if (!page || !m_stack || m_entries.empty()) {
        delete page;
        return false;
    }
    ui::markSnackBarPage(page);
    // Read before the stack switches pages, since the switch can move the focus off the opener.
    QWidget *focus = QApplication::focusWidget();
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    remember(m_entries.back(), focus);
    cover(m_entries.back());
    // Added last: remember() and cover() must write to the entry below, which is back() until now.
    m_entries.push_back({currentLocation(), page, {}, {}, {}});
    settleKeyboard(page);
    return true;
}

bool AppRouter::pop()
{
    if (m_entries.size() < 2)
        return false;
    // Must come before uncover(), or the dialogs brought back for the page beneath would be closed
    // as well.
    closeShownDialogs();
    discard(m_entries.back());
    m_entries.pop_back();
    if (QWidget *page = currentPage())
        m_stack->setCurrentWidget(page);
    // A dialog that comes back takes the keyboard; the opener gets it only when there is none.
    if (!uncover())
        giveKeyboardBack();
    Q_EMIT locationChanged(currentLocation());
    return true;
}

QString AppRouter::currentLocation() const { return m_entries.empty() ? QString() : m_entries.back().location; }

QWidget *AppRouter::currentPage() const { return m_entries.empty() ? nullptr : m_entries.back().page.data(); }

RouteScope *AppRouter::currentScope() const
{
    QWidget *page = currentPage();
    // Null for a page given to pushPage() without a scope of its own, as only navigate() attaches
    // one.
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
        // Five redirects are followed; the guard is then asked a sixth time, and another redirect
        // fails.
        if (redirects == kRedirectLimit) {
            *reason = QStringLiteral("too many redirects (more than %1)").arg(kRedirectLimit);
            return std::nullopt;
        }
        // Compared as whole strings, starting with the requested location: a guard sending "/a" to
        // "/a" is a loop, while "/a" and "/a?x=1" count as different and run into the limit
        // instead.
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
        // Exact match on the decoded path, without the query: "/chat?avatarCode=A" finds "/chat".
        // The first route in the list wins.
        if (route.path == path) {
            Resolved r;
            // Points into m_routes, which must not change while the result is in use.
            r.route = &route;
            r.state.location = target;
            r.state.path = path;
            // Split while still encoded, so an escaped "&" stays inside its value: "a=1%262" reads
            // back as "1&2".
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

    // Taken before the page is built: a dialog the new page opens as it is made is its own.
    const std::vector<PageDialog *> shown = shownDialogs(m_stack);
    const QPointer<QWidget> focus = QApplication::focusWidget();
    // Made before the page so the builder can put holders in it; it has no parent until the page
    // exists.
    auto *scope = new RouteScope;
    QWidget *page = resolved->route->build(resolved->state, *scope);
    // The scope goes after the page's own widgets, so views never outlive their holders.
    scope->setParent(page);
    ui::markSnackBarPage(page);
    // The new page is current before old ones are removed, so the stack does not fall back to
    // another page in between.
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);

    switch (mode) {
    case Mode::go:
        closeDialogs(shown);
        for (Entry &e : m_entries)
            discard(e);
        m_entries.clear();
        break;
    case Mode::replace:
        // Just the top entry goes. Entries beneath keep their set-aside dialogs and opener for a
        // later pop().
        closeDialogs(shown);
        if (!m_entries.empty()) {
            discard(m_entries.back());
            m_entries.pop_back();
        }
        break;
    case Mode::push:
        if (!m_entries.empty()) {
            remember(m_entries.back(), focus);
            setAside(m_entries.back(), shown, focus);
        }
        break;
    }
    // Carries the location after redirects, which can differ from the one asked for.
    m_entries.push_back({resolved->state.location, page, {}, {}, {}});
    settleKeyboard(page);
    Q_EMIT locationChanged(resolved->state.location);
    return true;
}

// Uses the dialogs and focus of this moment, whereas navigate() passes a snapshot from before the
// build.
void AppRouter::cover(Entry &below) { setAside(below, shownDialogs(m_stack), QApplication::focusWidget()); }

void AppRouter::setAside(Entry &below, const std::vector<PageDialog *> &dialogs, QWidget *focus)
{
    if (dialogs.empty())
        return;
    // Focus outside the topmost dialog is not kept; uncover() then falls back to focusFirst().
    below.coveredFocus = focus && dialogs.back()->isAncestorOf(focus) ? focus : nullptr;
    for (PageDialog *dialog : dialogs) {
        // The list may be older than the page build, and a dialog hidden since then should not
        // come back later.
        if (dialog->isHidden())
            continue;
        below.covered.emplace_back(dialog);
        // Set aside, a dialog keeps no keyboard: keys reach the page on top.
        if (QWidget *inside = QApplication::focusWidget(); inside && dialog->isAncestorOf(inside))
            inside->clearFocus();
    }
    for (PageDialog *dialog : dialogs)
        dialog->hide();
}

void AppRouter::remember(Entry &below, QWidget *focus)
{
    below.opener = focus && below.page && below.page->isAncestorOf(focus) ? focus : nullptr;
}

void AppRouter::settleKeyboard(QWidget *page)
{
    // A layer holding the keyboard (one the page opened as it was made) keeps it.
    if (!page->isVisible() || ui::focusHolderOf(page))
        return;
    if (QWidget *start = ui::startControlIn(page)) {
        start->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The stack hands the keyboard on to the page's first control; opened by the mouse, that
    // one would hold it unseen, and Space on a back arrow would leave the page.
    QWidget *focus = page->window()->focusWidget();
    // Three conditions: the focus is inside this page, the keyboard was not the last input used,
    // and the control takes no input method text, so a text field keeps it.
    if (focus && page->isAncestorOf(focus) && !ui::keyboardUsedLast()
        && !focus->testAttribute(Qt::WA_InputMethodEnabled))
        focus->clearFocus();
}

void AppRouter::giveKeyboardBack()
{
    Entry &top = m_entries.back();
    // Taken out of the entry, so an opener is used for one return.
    const QPointer<QWidget> opener = std::exchange(top.opener, nullptr);
    if (!top.page)
        return;
    // The opener may have been hidden, disabled or moved while covered; then the step at the end
    // applies.
    if (opener && opener->isVisible() && opener->isEnabled() && top.page->isAncestorOf(opener)) {
        opener->setFocus(Qt::OtherFocusReason);
        // Keys act on it now, whichever way back was taken: its ring says so.
        if (opener->hasFocus()) {
            opener->window()->setAttribute(Qt::WA_KeyboardFocusChange);
            opener->update();
        }
        return;
    }
    // Where the opener has gone, no control the stack picked in its place takes keys unseen.
    if (QWidget *focus = QApplication::focusWidget(); focus && top.page->isAncestorOf(focus))
        focus->clearFocus();
}

bool AppRouter::uncover()
{
    if (m_entries.empty())
        return false;
    Entry &top = m_entries.back();
    // Emptied before showing, so the entry starts clean if another page is pushed over it.
    const std::vector<QPointer<QWidget>> covered = std::exchange(top.covered, {});
    const QPointer<QWidget> focus = std::exchange(top.coveredFocus, nullptr);
    PageDialog *last = nullptr;
    for (const QPointer<QWidget> &w : covered) {
        // Null for a dialog destroyed while set aside. Raising in bottom-first order restores the
        // stacking and leaves `last` as the top one.
        if (auto *dialog = qobject_cast<PageDialog *>(w.data())) {
            dialog->show();
            dialog->raise();
            last = dialog;
        }
    }
    if (!last)
        return false;
    if (focus && last->isAncestorOf(focus) && focus->isVisible() && focus->isEnabled())
        focus->setFocus(Qt::OtherFocusReason);
    else
        last->focusFirst();
    return true;
}

void AppRouter::closeShownDialogs() { closeDialogs(shownDialogs(m_stack)); }

void AppRouter::discard(Entry &entry)
{
    std::vector<PageDialog *> covered;
    // Dialogs still hidden for this page are finished too, so none outlives the page it stood
    // over.
    for (const QPointer<QWidget> &w : std::exchange(entry.covered, {})) {
        if (auto *dialog = qobject_cast<PageDialog *>(w.data()))
            covered.push_back(dialog);
    }
    closeDialogs(covered);
    if (!entry.page)
        return;
    // Removing takes the page out of the layout without deleting it. Its scope closes the owned
    // holders when the deferred delete runs, which is after this call returns.
    m_stack->removeWidget(entry.page);
    entry.page->hide();
    entry.page->deleteLater();  // a page may be popping itself from its own handler
}

void AppRouter::fail(const QString &location, const QString &reason)
{
    // Matches wording built in resolve(); the two texts must change together. The signal goes out
    // for every failure, traced or not.
    if (reason.contains(QLatin1String("Origin is only applicable")))
        qCDebug(app::lcTrace).noquote() << "[AppRouter] Ignored mirelo:// deeplink error";
    Q_EMIT routingFailed(location, reason);
}

}  // namespace app
