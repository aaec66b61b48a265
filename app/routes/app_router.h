#pragma once
// AppRouter: navigation by location ("/chat?avatarCode=A"), over a stack of pages.
//
//   router.go("/mainPage");                 // the stack becomes that one page
//   router.push(routeLocation("/chat", {{"avatarCode", code}}));
//   router.pop();
//
// Every navigation passes the guard first; a redirect passes it again, at most five
// times in a row. A location that matches no route, a redirect loop, or a location that
// is not a path leaves the current page in place and reports routingFailed.
//
// A page's state holders live in its RouteScope: owned ones are closed when the page
// goes, shared ones (the app's singletons) never.
//
// A page pushed while page dialogs are open over the stack goes over them: they step
// aside, come back with the keyboard when the page they were shown over is on top again,
// and close when that page goes. Without such dialogs the keyboard goes back to the control
// of that page that had it (the one that opened the page), or else to none.
//
// A page shown starts with the keyboard on the control it names (`ui::startFocusOn`, such
// as a search field); without one, on none, unless it landed on a control that shows it.

#include "app/core/cubit/state_holder.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrlQuery>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QStackedWidget;
class QWidget;

namespace app {

class PageDialog;

// What a route builder reads: the location and the navigation's extra value.
struct RouteState {
    QString location;  // path and query, as navigated to
    QString path;
    QUrlQuery query;
    QVariant extra;

    // The decoded value of a query key, or nothing when the key is absent.
    std::optional<QString> param(const QString &key) const;
    QString value(const QString &key, const QString &fallback = QString()) const;
};

class RouteScope : public QObject {
    Q_OBJECT
public:
    explicit RouteScope(QObject *parent = nullptr) : QObject(parent) {}
    ~RouteScope() override;

    // The scope closes it when the page goes.
    template <typename T>
    T *own(T *holder)
    {
        adopt(holder);
        return holder;
    }
    template <typename T>
    T *own(std::unique_ptr<T> holder)
    {
        return own(holder.release());
    }

    // Provided to the page, never closed by it.
    template <typename T>
    T *share(std::shared_ptr<T> holder)
    {
        m_shared.push_back(holder);
        return holder.get();
    }

    // The page's holder of type T, owned or shared; null when there is none.
    template <typename T>
    T *holder() const
    {
        for (const auto &h : m_owned) {
            if (auto *t = qobject_cast<T *>(h.data()))
                return t;
        }
        for (const auto &h : m_shared) {
            if (auto *t = qobject_cast<T *>(h.get()))
                return t;
        }
        return nullptr;
    }

private:
    void adopt(StateHolder *holder);

    std::vector<QPointer<StateHolder>> m_owned;
    std::vector<std::shared_ptr<QObject>> m_shared;
};

class AppRouter : public QObject {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(const RouteState &, RouteScope &)>;
    struct Route {
        QString path;
        Builder build;
    };
    // Where to go instead, or nothing to proceed.
    using Guard = std::function<std::optional<QString>(const QString &location)>;

    static constexpr int kRedirectLimit = 5;

    AppRouter(std::vector<Route> routes, Guard guard, QString initialLocation, QObject *parent = nullptr);
    ~AppRouter() override;

    // The page stack; whoever lays out the window takes it.
    QStackedWidget *view() const;

    // Opens the initial location.
    void start();

    bool go(const QString &location, const QVariant &extra = {});
    bool push(const QString &location, const QVariant &extra = {});
    bool replace(const QString &location, const QVariant &extra = {});
    // Pushes a page its caller made (one that carries values no location can, such as
    // records); it stands under the current location. pop() drops it.
    bool pushPage(QWidget *page);
    // Drops the top page; the last page stays.
    bool pop();

    QString currentLocation() const;
    int depth() const { return int(m_entries.size()); }
    QWidget *currentPage() const;
    RouteScope *currentScope() const;

    // The app's router (set by the root view): the one place pages and dialogs come from.
    static AppRouter *root();
    static void setRoot(AppRouter *router);

Q_SIGNALS:
    void locationChanged(const QString &location);
    void routingFailed(const QString &location, const QString &reason);

private:
    enum class Mode { go, push, replace };
    struct Entry {
        QString location;
        QPointer<QWidget> page;
        // Page dialogs set aside while a page stands over this one, bottom first, and the
        // control of the top one that had the keyboard.
        std::vector<QPointer<QWidget>> covered;
        QPointer<QWidget> coveredFocus;
        // Its control that had the keyboard when a page was pushed over it (the opener).
        QPointer<QWidget> opener;
    };
    struct Resolved {
        const Route *route = nullptr;
        RouteState state;
    };

    bool navigate(const QString &location, const QVariant &extra, Mode mode);
    std::optional<Resolved> resolve(const QString &location, const QVariant &extra, QString *reason) const;
    void fail(const QString &location, const QString &reason);
    void discard(Entry &entry);
    // Keeps `focus` as the opener of `below` when it is one of its controls.
    void remember(Entry &below, QWidget *focus);
    // Sets aside the page dialogs shown over the stack, for `below`.
    void cover(Entry &below);
    void setAside(Entry &below, const std::vector<PageDialog *> &dialogs, QWidget *focus);
    // Shows again what was set aside for the top page; false when there was none.
    bool uncover();
    // A page just shown takes the keyboard on the control it starts on (`ui::startFocusOn`), else
    // on none unless it landed on one that shows it.
    void settleKeyboard(QWidget *page);
    // The top page's opener takes the keyboard back, its ring shown.
    void giveKeyboardBack();
    // Closes the page dialogs shown over the stack: the page they stood over has gone.
    void closeShownDialogs();

    std::vector<Route> m_routes;
    Guard m_guard;
    QString m_initialLocation;
    QPointer<QStackedWidget> m_stack;
    std::vector<Entry> m_entries;
};

}  // namespace app
