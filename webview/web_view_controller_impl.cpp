#include "webview/web_view_controller_impl.h"

#include <QDebug>
#include <QFocusEvent>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <unistd.h>

// Qt's own set-up of the engine calls these (exported by QtGui, declared in no public
// header); this library does the same, only later.
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace app::ui {

namespace {

// The engine composes its pages through a GL context shared with the windows. Qt makes
// that context at start-up when the program asks for it; the program does not, so that
// a run without web pages has no GL context, and it is made here on the first page.
// Where no GL context can be made current (no GPU, a virtual display) the page's view
// draws in software: trying GL there only fails again on every frame.
//
// Making the first context loads and starts the GL driver, which takes long: that is done
// off the window's thread (madeOffThread), and only the check runs on it.
QOpenGLContext *madeOffThread = nullptr;

void makeSharedGlContextOffThread()
{
    if (qt_gl_global_share_context() || madeOffThread)
        return;
    auto *context = new QOpenGLContext();
    if (!context->create()) {
        delete context;
        return;
    }
    context->moveToThread(QCoreApplication::instance()->thread());
    madeOffThread = context;
}

void ensureSharedGlContext()
{
    if (qt_gl_global_share_context())
        return;
    // Kept for the rest of the run, as Qt's own is.
    QOpenGLContext *context = std::exchange(madeOffThread, nullptr);
    if (!context) {
        context = new QOpenGLContext();
        context->create();
    }
    QOffscreenSurface surface;
    surface.create();
    const bool usable = context->isValid() && surface.isValid() && context->makeCurrent(&surface);
    if (!usable) {
        delete context;
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return;
    }
    context->doneCurrent();
    qt_gl_set_global_share_context(context);
}

bool sandboxOff()
{
    return qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") == 1
        || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"));
}

// Chromium refuses to start its sandbox as root and the page would stay blank.
bool sandboxCanStart() { return geteuid() != 0 || sandboxOff(); }

// The engine's start waits on the window's thread for its zygote, a process the sandbox
// forks its pages from. With the sandbox off that process guards nothing: pages are started
// directly, from the engine's own launcher thread.
void startPagesWithoutZygoteWhenUnsandboxed()
{
    if (!sandboxOff())
        return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--no-zygote"))
        return;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? QByteArray("--no-zygote") : flags + " --no-zygote");
}

// The engine's own start, on the window's thread; false when it gave no profile.
bool startEngine()
{
    ensureSharedGlContext();
    startPagesWithoutZygoteWhenUnsandboxed();
    return QWebEngineProfile::defaultProfile() != nullptr;
}

// Once per process; a failure is tried again by the next load.
bool ensureEnvironmentInitialized()
{
    static bool ready = false;
    if (ready)
        return true;
    if (!sandboxCanStart()) {
        qWarning().noquote() << "Failed to initialize webview environment: running as root needs "
                                "QTWEBENGINE_DISABLE_SANDBOX=1";
        return false;
    }
    if (!startEngine()) {
        qWarning().noquote() << "Failed to initialize webview environment: no web engine profile";
        return false;
    }
    qInfo().noquote() << "Web engine version:" << qWebEngineChromiumVersion();
    ready = true;
    return true;
}

QString errorKind(const QWebEngineLoadingInfo &info)
{
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::InternalErrorDomain: return QStringLiteral("internal");
    case QWebEngineLoadingInfo::ConnectionErrorDomain: return QStringLiteral("connection");
    case QWebEngineLoadingInfo::CertificateErrorDomain: return QStringLiteral("certificate");
    case QWebEngineLoadingInfo::HttpErrorDomain: return QStringLiteral("http");
    case QWebEngineLoadingInfo::FtpErrorDomain: return QStringLiteral("ftp");
    case QWebEngineLoadingInfo::DnsErrorDomain: return QStringLiteral("dns");
    default: return QStringLiteral("unknown");
    }
}

// Defines the page's posting call; messages posted before the channel is up wait.
QString bridgeScript()
{
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!channelScript.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(channelScript.readAll()) + QStringLiteral(R"JS(
(function () {
  var pending = [];
  var bridge = null;
  window.mirelo = {
    postMessage: function (message) {
      message = String(message);
      if (bridge) bridge.postMessage(message); else pending.push(message);
    }
  };
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.mireloBridge;
    pending.forEach(function (message) { bridge.postMessage(message); });
    pending = [];
  });
})();
)JS");
}

}  // namespace

// The page's widget hands the keyboard on to the engine only through its scene's focus
// item. Until a click has made the engine's item that focus item, a Tab into the page
// reaches the scene and not the engine: keys still arrive, but the page counts as
// unfocused and shows no focus. So the engine's item takes the keyboard whenever the widget
// gets it.
class PageFocusRelay : public QObject {
public:
    explicit PageFocusRelay(QWebEngineView *view) : QObject(view) { view->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The engine makes its widget when it first draws, and anew with a new renderer.
        if (event->type() == QEvent::ChildPolished && watched == parent()) {
            if (auto *widget = qobject_cast<QQuickWidget *>(static_cast<QChildEvent *>(event)->child()))
                widget->installEventFilter(this);
        } else if (event->type() == QEvent::FocusIn) {
            auto *widget = qobject_cast<QQuickWidget *>(watched);
            QQuickItem *root = widget ? widget->rootObject() : nullptr;
            if (!root)
                return false;
            // The scene takes the focus first (past this filter); then the engine's item takes it.
            static_cast<QObject *>(widget)->event(event);
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            for (QQuickItem *item : root->childItems()) {
                if (!item->hasActiveFocus())
                    item->forceActiveFocus(reason);
            }
            return true;
        }
        return false;
    }
};

class PageBridge : public QObject {
    Q_OBJECT
public:
    explicit PageBridge(WebViewControllerImpl *controller) : QObject(controller), m_controller(controller) {}
    Q_INVOKABLE void postMessage(const QString &message) { m_controller->onMessage(message); }

private:
    WebViewControllerImpl *m_controller;
};

// A server redirect is a new page for the callers: it starts again with the new URL.
class RedirectAwarePage : public QWebEnginePage {
public:
    RedirectAwarePage(WebViewControllerImpl *controller)
        : QWebEnginePage(QWebEngineProfile::defaultProfile(), controller), m_controller(controller)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (isMainFrame && type == NavigationTypeRedirect)
            m_controller->onRedirect(url);
        return true;
    }

private:
    WebViewControllerImpl *m_controller;
};

WebViewControllerImpl::WebViewControllerImpl(QObject *parent) : PlatformWebViewController(parent) {}

WebViewControllerImpl::~WebViewControllerImpl()
{
    delete m_view.data();
}

QWidget *WebViewControllerImpl::pageSurface() const
{
    return m_view;
}

bool WebViewControllerImpl::initializeEngine()
{
    if (!ensureEnvironmentInitialized())
        return false;
    m_page = new RedirectAwarePage(this);
    m_view = new QWebEngineView();
    new PageFocusRelay(m_view);
    m_view->setPage(m_page);
    connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) { reportUrl(url.toString()); });
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            reportUrl(info.url().toString());
            reportLoadingState(WebLoadingState::loading);
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            reportLoadingState(WebLoadingState::navigationCompleted);
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            reportLoadError(errorKind(info));
            break;
        default:
            break;
        }
    });
    return true;
}

void WebViewControllerImpl::navigate(const QUrl &url)
{
    m_page->load(url);
}

void WebViewControllerImpl::enablePageMessages()
{
    if (m_channel || !m_page)
        return;
    const QString source = bridgeScript();
    if (source.isEmpty()) {
        qWarning().noquote() << "WebView: the web channel's script is missing; page messages are off";
        return;
    }
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("mireloBridge"), new PageBridge(this));
    m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    QWebEngineScript script;
    script.setName(QStringLiteral("mirelo-bridge"));
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    m_page->scripts().insert(script);
}

void WebViewControllerImpl::onMessage(const QString &message)
{
    receivePageMessage(message, m_page ? m_page->url() : QUrl());
}

void WebViewControllerImpl::onRedirect(const QUrl &url)
{
    reportUrl(url.toString());
    reportLoadingState(WebLoadingState::loading);
}

}  // namespace app::ui

extern "C" Q_DECL_EXPORT app::ui::PlatformWebViewController *mirelo_create_web_view_controller(QObject *parent)
{
    return new app::ui::WebViewControllerImpl(parent);
}

extern "C" Q_DECL_EXPORT bool mirelo_prepare_web_engine_off_thread()
{
    app::ui::makeSharedGlContextOffThread();
    return true;
}

// Quiet when the engine cannot start here: the page's own start says why.
extern "C" Q_DECL_EXPORT bool mirelo_prepare_web_engine()
{
    if (!app::ui::sandboxCanStart())
        return false;
    return app::ui::startEngine();
}

#include "web_view_controller_impl.moc"
