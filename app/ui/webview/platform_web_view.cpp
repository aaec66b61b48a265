#include "app/ui/webview/platform_web_view.h"

#include "app/core/utils/background.h"
#include "app/core/utils/quiet_warning.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"

#include <QApplication>
#include <QChildEvent>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QLabel>
#include <QLibrary>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <dlfcn.h>

namespace app::ui {

namespace {

WebViewControllerFactory &installedFactory()
{
    static WebViewControllerFactory factory;
    return factory;
}

// Stands in when the engine's library cannot be loaded: every load prints why and
// the view keeps waiting.
class UnavailableWebViewController : public PlatformWebViewController {
public:
    UnavailableWebViewController(QString reason, QObject *parent)
        : PlatformWebViewController(parent), m_reason(std::move(reason))
    {
    }
    QWidget *pageSurface() const override { return nullptr; }

protected:
    bool initializeEngine() override
    {
        qWarning().noquote() << "Failed to initialize webview environment:" << m_reason;
        return false;
    }
    void navigate(const QUrl &) override {}

private:
    QString m_reason;
};

// The page itself can hold the keyboard (a document with nothing in it to focus, or before
// a Tab reached anything): a ring around the view then shows where the keyboard is, as on any
// other stop. Shown over the engine's widgets only while the page holds the keyboard.
class PageRing : public QWidget {
public:
    PageRing(QWidget *view, QWidget *surface) : QWidget(view), m_surface(surface)
    {
        setObjectName(QStringLiteral("pageFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(view->rect());
        view->installEventFilter(this);
        // A press of the mouse in the page puts the ring away, as it does anywhere.
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this] { follow(); });
        follow();
    }

    bool holdsKeyboard() const
    {
        const QWidget *focus = QApplication::focusWidget();
        return m_surface && m_surface->isVisible() && focus && (focus == m_surface || m_surface->isAncestorOf(focus));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::MouseButtonPress && isVisible())
            update();
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!holdsKeyboard() || !window()->testAttribute(Qt::WA_KeyboardFocusChange))
            return;
        QPainter p(this);
        paintFocusRing(p, rect(), 0);
    }

private:
    void follow()
    {
        const bool holds = holdsKeyboard();
        if (holds)
            raise();
        setVisible(holds);
        update();
    }

    QPointer<QWidget> m_surface;
};

// Keys typed into a page go to the engine's widgets inside the surface, and the engine
// keeps Esc for itself. Esc is taken before it and goes on from the view as an Esc nothing
// took: its dialog closes, or the window's back handling leaves its page, as from the page's
// back arrow. (Alt+Left and the mouse's back button never reach the engine: the window's back
// handling turns them into this Esc.)
class PageBackKeys : public QObject {
public:
    PageBackKeys(QWidget *view, QWidget *surface) : QObject(view), m_view(view) { watch(surface); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            // The engine makes the widget that takes its keys when it first draws, and anew later.
            if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
                watch(static_cast<QWidget *>(child));
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() != Qt::Key_Escape || modifiers != Qt::NoModifier)
            return false;
        // Time and repeat go along: a held key acts once.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 0, 0, 0, QString(), key->isAutoRepeat());
        escape.setTimestamp(key->timestamp());
        QApplication::sendEvent(m_view, &escape);
        return true;
    }

private:
    void watch(QWidget *widget)
    {
        widget->installEventFilter(this);
        for (QWidget *child : widget->findChildren<QWidget *>())
            child->installEventFilter(this);
    }

    QWidget *m_view;
};

// The library stays loaded for the rest of the run: the engine cannot be unloaded. Its
// handle is kept where the leak checker finds it.
QLibrary *loadedEngine = nullptr;

struct EngineEntries {
    QLibrary *library = nullptr;
    MireloCreateWebViewController create = nullptr;
    MireloPrepareWebEngine prepare = nullptr;
    QString error;
};

// On a worker: maps the engine's libraries with every symbol bound, so that neither the
// mapping nor the first calls into them hold the window's thread, then runs what of the
// engine's start may run there. The engine warns, as it loads, that the program did not
// ask for a shared GL context at start: it does not on purpose (no GL in a run without web
// pages), and makes that context itself before the first page (webview/).
EngineEntries loadEngineLibrary(const QString &path)
{
    EngineEntries loaded;
    auto *library = new QLibrary(path);
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    bool mapped = false;
    runWithoutWarning(QLatin1String("Qt WebEngine seems to be initialized from a plugin"), [&] { mapped = library->load(); });
    const auto offThread = mapped ? reinterpret_cast<MireloPrepareWebEngine>(library->resolve(MIRELO_WEBVIEW_PREPARE_OFF_THREAD)) : nullptr;
    loaded.create = mapped ? reinterpret_cast<MireloCreateWebViewController>(library->resolve(MIRELO_WEBVIEW_ENTRY)) : nullptr;
    loaded.prepare = mapped ? reinterpret_cast<MireloPrepareWebEngine>(library->resolve(MIRELO_WEBVIEW_PREPARE)) : nullptr;
    if (!loaded.create || !loaded.prepare || !offThread) {
        loaded.error = library->errorString();
        if (mapped)
            library->unload();
        delete library;
        return {.error = loaded.error};
    }
    offThread();
    loaded.library = library;
    return loaded;
}

// The engine's library and start, once for the run. A page asks and is answered on the
// window's thread in a later turn of its event loop; between the steps the window paints
// and answers. A failed load answers every page waiting with its reason and is tried
// again by the next.
class EngineLoader : public QObject {
public:
    using Answer = std::function<void(MireloCreateWebViewController create, const QString &error)>;

    static EngineLoader &instance()
    {
        static auto *loader = new EngineLoader;  // for the rest of the run, as the library
        return *loader;
    }

    MireloCreateWebViewController ready() const { return m_create; }

    void ask(QObject *asker, Answer answer)
    {
        m_waiting.emplace_back(asker, std::move(answer));
        if (m_loading)
            return;
        m_loading = true;
        auto *watcher = new QFutureWatcher<EngineEntries>(this);
        connect(watcher, &QFutureWatcher<EngineEntries>::finished, this, [this, watcher] {
            const EngineEntries loaded = watcher->result();
            watcher->deleteLater();
            if (!loaded.library) {
                answerAll(nullptr, loaded.error);
                return;
            }
            loadedEngine = loaded.library;
            // The engine's own start, alone in this turn; a failure is printed when a page
            // starts its engine and is tried again then. The pages go on in a later turn
            // (a timer, not a queued call: the window's input and paint come in between).
            loaded.prepare();
            m_create = loaded.create;
            QTimer::singleShot(1, this, [this] { answerAll(m_create, {}); });
        });
        const QString path = webViewLibraryPath();
        watcher->setFuture(runInBackground([path] { return loadEngineLibrary(path); }));
    }

private:
    void answerAll(MireloCreateWebViewController create, const QString &error)
    {
        m_loading = false;
        for (auto &[asker, answer] : std::exchange(m_waiting, {})) {
            if (asker)
                answer(create, error);
        }
    }

    MireloCreateWebViewController m_create = nullptr;
    bool m_loading = false;
    std::vector<std::pair<QPointer<QObject>, Answer>> m_waiting;
};

// A page's controller made before the engine is there: the page shows its frame and its
// waiting view at once, and this one makes the engine's own controller when the engine
// has arrived and passes everything on to it.
class ArrivingWebViewController : public PlatformWebViewController {
public:
    explicit ArrivingWebViewController(QObject *parent) : PlatformWebViewController(parent)
    {
        EngineLoader::instance().ask(this, [this](MireloCreateWebViewController create, const QString &error) {
            m_engine = create ? create(this) : nullptr;
            if (!m_engine) {
                m_failure = create ? QStringLiteral("the web engine made no controller") : error;
                engineArrived();
                return;
            }
            follow();
            // The engine starts its page while the page's view is still outside the window: the
            // engine's view entering the window makes Qt replace the window's native window,
            // which shows black until the window paints again, so that comes last, in a turn
            // of its own, and the window paints right after it.
            m_preloaded = waitingUrl();
            if (hasPageMessageHandler())
                enablePageMessages();  // before the page's document is made
            if (m_preloaded)
                m_engine->loadUrl(*m_preloaded);
            if (m_engine->isInitialized())
                QTimer::singleShot(1, this, [this] { engineArrived(); });
        });
    }
    QWidget *pageSurface() const override { return m_engine ? m_engine->pageSurface() : nullptr; }

protected:
    bool engineOnItsWay() const override { return !m_engine && !m_failure; }
    bool initializeEngine() override
    {
        if (!m_engine) {
            qWarning().noquote() << "Failed to initialize webview environment: cannot load the web engine (" + *m_failure + ')';
            return false;
        }
        return m_engine->ensureInitialized();
    }
    void navigate(const QUrl &url) override
    {
        if (const std::optional<QString> preloaded = std::exchange(m_preloaded, std::nullopt); preloaded && QUrl(*preloaded) == url)
            return;
        m_engine->loadUrl(url.toString());
    }
    void enablePageMessages() override
    {
        m_engine->setPageMessageHandler([this](const QString &message) { deliverPageMessage(message); }, trustedOrigin());
    }

private:
    // What the engine's controller sees is this one's to report.
    void follow()
    {
        connect(m_engine, &PlatformWebViewController::loadingStateChanged, this, [this](WebLoadingState state) {
            reportUrl(m_engine->lastUrl().value_or(QString()));
            reportLoadingState(state);
        });
        connect(m_engine, &PlatformWebViewController::loadErrorOccurred, this, [this](const QString &kind) {
            reportUrl(m_engine->lastUrl().value_or(QString()));
            passOnLoadError(kind);
        });
    }

    QPointer<PlatformWebViewController> m_engine;
    std::optional<QString> m_failure;
    std::optional<QString> m_preloaded;  // the address the engine went to before its view came
};

}  // namespace

PlatformWebViewController::PlatformWebViewController(QObject *parent) : QObject(parent) {}

PlatformWebViewController::~PlatformWebViewController() = default;

void PlatformWebViewController::loadUrl(const QString &url)
{
    if (!m_initialized && engineOnItsWay()) {
        m_waitingUrl = url;
        return;
    }
    if (ensureInitialized())
        navigate(QUrl(url));
}

bool PlatformWebViewController::ensureInitialized()
{
    if (m_initialized)
        return true;
    if (!initializeEngine())
        return false;
    m_initialized = true;
    if (m_messageHandler)
        enablePageMessages();
    Q_EMIT initializedChanged();
    return true;
}

void PlatformWebViewController::engineArrived()
{
    if (const std::optional<QString> url = std::exchange(m_waitingUrl, std::nullopt))
        loadUrl(*url);
}

void PlatformWebViewController::setNavigationDelegate(NavigationDelegate delegate)
{
    m_delegate = std::move(delegate);
}

void PlatformWebViewController::setPageMessageHandler(std::function<void(const QString &)> handler,
                                                      const QUrl &trustedOrigin)
{
    m_messageHandler = std::move(handler);
    m_trustedOrigin = trustedOrigin;
    if (m_initialized && m_messageHandler)
        enablePageMessages();
}

bool PlatformWebViewController::sameOrigin(const QUrl &a, const QUrl &b)
{
    if (!a.isValid() || !b.isValid() || a.host().isEmpty())
        return false;
    const QString scheme = a.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(defaultPort) == b.port(defaultPort);
}

void PlatformWebViewController::reportUrl(const QString &url)
{
    m_lastUrl = url;
}

void PlatformWebViewController::reportLoadingState(WebLoadingState state)
{
    Q_EMIT loadingStateChanged(state);
    const QString url = m_lastUrl.value_or(QString());
    if (state == WebLoadingState::loading) {
        if (m_delegate.onPageStarted)
            m_delegate.onPageStarted(url);
        if (m_delegate.onProgress)
            m_delegate.onProgress(50);
    } else if (state == WebLoadingState::navigationCompleted) {
        if (m_delegate.onPageFinished)
            m_delegate.onPageFinished(url);
        if (m_delegate.onProgress)
            m_delegate.onProgress(100);
    }
}

void PlatformWebViewController::reportLoadError(const QString &errorKind)
{
    qWarning().noquote() << "WebView load error:" << errorKind;
    passOnLoadError(errorKind);
}

void PlatformWebViewController::passOnLoadError(const QString &errorKind)
{
    Q_EMIT loadErrorOccurred(errorKind);
    if (m_delegate.onWebResourceError)
        m_delegate.onWebResourceError(errorKind);
}

void PlatformWebViewController::receivePageMessage(const QString &message, const QUrl &pageUrl)
{
    if (!m_messageHandler)
        return;
    // Any script on any page can reach the bridge; only the service's own pages speak.
    if (!sameOrigin(m_trustedOrigin, pageUrl)) {
        qWarning().noquote() << "Page message refused from" << pageUrl.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemovePath).toString();
        return;
    }
    deliverPageMessage(message);
}

void PlatformWebViewController::deliverPageMessage(const QString &message)
{
    if (!m_messageHandler)
        return;
    Q_EMIT pageMessageReceived(message);
    m_messageHandler(message);
}

void setPlatformWebViewControllerFactory(WebViewControllerFactory factory)
{
    installedFactory() = std::move(factory);
}

QString webViewLibraryPath()
{
    const QByteArray fromEnvironment = qgetenv("MIRELO_WEBVIEW_LIBRARY");
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&webViewLibraryPath), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(QStringLiteral("webview.so"));
    return QStringLiteral("webview.so");
}

PlatformWebViewController *createPlatformWebViewController(QObject *parent)
{
    if (installedFactory())
        return installedFactory()(parent);
    if (const MireloCreateWebViewController create = EngineLoader::instance().ready()) {
        if (PlatformWebViewController *controller = create(parent))
            return controller;
        return new UnavailableWebViewController(QStringLiteral("cannot load the web engine (the web engine made no controller)"), parent);
    }
    return new ArrivingWebViewController(parent);
}

WebViewWidgetImpl *createPlatformWebViewWidget(QWidget *parent)
{
    return new WebViewWidgetImpl(parent);
}

WebViewWidgetImpl::WebViewWidgetImpl(QWidget *parent) : QWidget(parent)
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_waiting = new QWidget(this);
    m_waiting->setObjectName(QStringLiteral("webViewWaiting"));
    auto *column = new QVBoxLayout(m_waiting);
    column->addStretch(1);
    column->addWidget(new CircularProgress(36, 4, m_waiting), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *label = new QLabel(QStringLiteral("Initializing WebView..."), m_waiting);
    label->setFont(AppFonts::font(14));
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_stack->addWidget(m_waiting);
}

void WebViewWidgetImpl::build(PlatformWebViewController *controller)
{
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller)
        connect(controller, &PlatformWebViewController::initializedChanged, this, &WebViewWidgetImpl::rebuild);
    rebuild();
}

bool WebViewWidgetImpl::showsPage() const
{
    return m_stack->currentWidget() != m_waiting;
}

void WebViewWidgetImpl::rebuild()
{
    QWidget *surface = m_controller && m_controller->isInitialized() ? m_controller->pageSurface() : nullptr;
    if (!surface) {
        m_stack->setCurrentWidget(m_waiting);
        return;
    }
    if (m_stack->indexOf(surface) < 0) {
        const WId native = window()->internalWinId();
        m_stack->addWidget(surface);
        new PageBackKeys(this, surface);
        new PageRing(this, surface);
        // The engine's view entering the window can make Qt replace the window's native window,
        // which shows black until painted. The window paints at once, still waiting, and the view
        // shows in a later turn: its own start, long on a busy machine, would hold that paint back.
        if (native && window()->internalWinId() != native) {
            window()->repaint();
            QTimer::singleShot(1, this, [this, shown = QPointer<QWidget>(surface)] {
                if (shown && m_stack->indexOf(shown) >= 0)
                    m_stack->setCurrentWidget(shown);
            });
            return;
        }
    }
    m_stack->setCurrentWidget(surface);
}

}  // namespace app::ui
