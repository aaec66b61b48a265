#pragma once
// The embedded web view behind a small seam. The engine itself lives in a library of
// its own (data/webview.so), loaded on the first controller: a run that never opens
// a web page never maps the engine.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace app::ui {

enum class WebLoadingState { none, loading, navigationCompleted };

struct NavigationDelegate {
    std::function<void(const QString &url)> onPageFinished;
    std::function<void(const QString &url)> onPageStarted;
    std::function<void(int percent)> onProgress;
    std::function<void(const QString &errorKind)> onWebResourceError;
};

// One page of the engine. The engine's form (or a test's) implements the protected
// hooks and reports what the engine sees through the report* calls.
class PlatformWebViewController : public QObject {
    Q_OBJECT
public:
    explicit PlatformWebViewController(QObject *parent = nullptr);
    ~PlatformWebViewController() override;

    // Prepares the engine on first use, then loads the URL. A failed preparation is
    // printed and abandons the load; the next load tries again. While the engine is still
    // on its way the address waits for it (the last one given).
    void loadUrl(const QString &url);
    // The engine's preparation alone (what loadUrl does first); false when it failed.
    bool ensureInitialized();
    void setNavigationDelegate(NavigationDelegate delegate);
    // Messages the page posts reach `handler` only while the page is on `trustedOrigin`
    // (scheme, host and port).
    void setPageMessageHandler(std::function<void(const QString &)> handler, const QUrl &trustedOrigin);

    std::optional<QString> lastUrl() const { return m_lastUrl; }
    bool isInitialized() const { return m_initialized; }
    // The engine's page surface; null until initialised. The controller keeps it.
    virtual QWidget *pageSurface() const = 0;

    static bool sameOrigin(const QUrl &a, const QUrl &b);

Q_SIGNALS:
    void loadingStateChanged(app::ui::WebLoadingState state);
    void loadErrorOccurred(const QString &errorKind);
    void initializedChanged();
    // Emitted for every message accepted from the page.
    void pageMessageReceived(const QString &message);

protected:
    // Environment and engine page; false (with the reason printed) on failure.
    virtual bool initializeEngine() = 0;
    virtual void navigate(const QUrl &url) = 0;
    // Called when the engine has a handler to deliver page messages to.
    virtual void enablePageMessages() {}
    // True while the engine is not there yet (its library loads off the window's thread):
    // loadUrl keeps the address until engineArrived().
    virtual bool engineOnItsWay() const { return false; }
    void engineArrived();
    std::optional<QString> waitingUrl() const { return m_waitingUrl; }

    void reportUrl(const QString &url);
    void reportLoadingState(WebLoadingState state);
    void reportLoadError(const QString &errorKind);
    // The same without the warning: one another controller has printed.
    void passOnLoadError(const QString &errorKind);
    // `pageUrl`: where the page is at the moment of delivery.
    void receivePageMessage(const QString &message, const QUrl &pageUrl);
    // A message another controller has already let through for this one's origin.
    void deliverPageMessage(const QString &message);
    QUrl trustedOrigin() const { return m_trustedOrigin; }
    bool hasPageMessageHandler() const { return bool(m_messageHandler); }

private:
    std::optional<QString> m_lastUrl;
    std::optional<QString> m_waitingUrl;
    bool m_initialized = false;
    NavigationDelegate m_delegate;
    std::function<void(const QString &)> m_messageHandler;
    QUrl m_trustedOrigin;
};

// The seam. Tests install a factory of fake controllers; without one, the engine's
// library is loaded after the first call, off the window's thread, and the engine made
// ready on it in short steps; the controller made meanwhile hands everything on to the
// engine's own once it is there (one that never initialises, with the reason printed,
// when the library cannot be loaded; the next controller tries again).
PlatformWebViewController *createPlatformWebViewController(QObject *parent = nullptr);
class WebViewWidgetImpl;
WebViewWidgetImpl *createPlatformWebViewWidget(QWidget *parent = nullptr);

using WebViewControllerFactory = std::function<PlatformWebViewController *(QObject *parent)>;
void setPlatformWebViewControllerFactory(WebViewControllerFactory factory);
// Where the engine's library is looked for: beside the application library.
QString webViewLibraryPath();

// The view of a controller's page: "Initializing WebView..." under a spinner until
// the engine is ready, then the page surface.
class WebViewWidgetImpl : public QWidget {
    Q_OBJECT
public:
    explicit WebViewWidgetImpl(QWidget *parent = nullptr);

    void build(PlatformWebViewController *controller);
    bool showsPage() const;

private:
    void rebuild();

    QPointer<PlatformWebViewController> m_controller;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_waiting = nullptr;
};

}  // namespace app::ui

// The C entries of the engine's library: a new controller of the real engine; what its
// start needs that may run off the window's thread (called there once, after loading);
// the rest of its start, on the window's thread (false, with the reason printed, when the
// engine cannot start; tried again by the next page).
extern "C" {
using MireloCreateWebViewController = app::ui::PlatformWebViewController *(*)(QObject *parent);
using MireloPrepareWebEngine = bool (*)();
}
#define MIRELO_WEBVIEW_ENTRY "mirelo_create_web_view_controller"
#define MIRELO_WEBVIEW_PREPARE_OFF_THREAD "mirelo_prepare_web_engine_off_thread"
#define MIRELO_WEBVIEW_PREPARE "mirelo_prepare_web_engine"
