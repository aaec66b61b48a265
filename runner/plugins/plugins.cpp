/*
 * Answers the app's calls to the platform plug-ins over named method channels. Each register
 * function takes the registrar made for its plug-in and sets one handler on one channel. Window
 * control, links, screen size and permissions get real answers, while the remaining channels share
 * a handler that turns every call down. The handlers store nothing between calls: the window and
 * the screen are looked up when a call arrives.
 */
#include "runner/plugins/plugins.h"

#include "engine/engine.h"
#include "engine/plugin_channels.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

namespace {

using engine::MethodCall;
using engine::MethodResult;
using engine::PluginRegistrar;

// Wants a list of exactly two numbers, width then height: [1280, 720] gives 1280 by 720. Anything
// else gives the default QSize of -1 by -1, which isValid rejects, so callers can tell a missing
// size. Zero counts as valid, because only negative sides are ruled out.
QSize sizeArgument(const QVariant &value)
{
    const QVariantList pair = value.toList();
    return pair.size() == 2 ? QSize(pair[0].toInt(), pair[1].toInt()) : QSize();
}

// Desktop window control for the application's own start-up.
void registerWindowManager(PluginRegistrar *registrar)
{
    // The handler captures the registrar, not the window, so a call made after the view has gone
    // gets an error instead of a stale pointer. The registrar itself has to live as long as the
    // handler.
    registrar->channel(QString::fromLatin1(engine::channels::kWindowManager))
        .setMethodCallHandler([registrar](const MethodCall &call, MethodResult result) {
            QWidget *window = registrar->view() ? registrar->view()->window() : nullptr;
            if (!window)
                return result.error(QStringLiteral("no-window"), QStringLiteral("The window is gone"));
            const QVariantMap args = call.arguments.toMap();
            if (call.method == u"ensureInitialized") {
                result.success();
            } else if (call.method == u"waitUntilReadyToShow") {
                // The minimum comes first because resize is held to it: with a minimum of 900 by
                // 600, a size of 800 by 500 ends as 900 by 600. A missing or malformed entry
                // leaves that setting as it was, and the call still succeeds.
                if (const QSize minimum = sizeArgument(args.value(QStringLiteral("minimumSize"))); minimum.isValid())
                    window->setMinimumSize(minimum);
                if (const QSize size = sizeArgument(args.value(QStringLiteral("size"))); size.isValid())
                    window->resize(size);
                result.success();
            } else if (call.method == u"show") {
                window->show();
                result.success();
            } else if (call.method == u"focus") {
                // Raising changes only the stacking order; activating is what asks for keyboard
                // focus.
                window->raise();
                window->activateWindow();
                result.success();
            } else if (call.method == u"isVisible") {
                result.success(window->isVisible());
            } else {
                result.notImplemented();
            }
        });
}

void registerUrlLauncher(PluginRegistrar *registrar)
{
    registrar->channel(QString::fromLatin1(engine::channels::kUrlLauncher))
        .setMethodCallHandler([](const MethodCall &call, MethodResult result) {
            if (call.method != u"launch")
                return result.notImplemented();
            const QUrl url(call.arguments.toMap().value(QStringLiteral("url")).toString());
            // A missing "url" makes an empty QUrl, which is not valid, so the answer is false
            // rather than an error and the desktop is not asked.
            result.success(url.isValid() && QDesktopServices::openUrl(url));
        });
}

void registerScreenInfo(PluginRegistrar *registrar)
{
    registrar->channel(QString::fromLatin1(engine::channels::kScreenInfo))
        .setMethodCallHandler([](const MethodCall &call, MethodResult result) {
            const QScreen *screen = QGuiApplication::primaryScreen();
            if (call.method != u"screen" || !screen)
                return result.notImplemented();
            // Qt gives the size in device-independent pixels; times the scale it is the physical
            // size, so 1280 by 720 at 1.5 stands for 1920 by 1080.
            result.success(QVariantMap{{QStringLiteral("width"), screen->size().width()},
                                       {QStringLiteral("height"), screen->size().height()},
                                       {QStringLiteral("scale"), screen->devicePixelRatio()}});
        });
}

// A desktop grants what phones ask the user for.
void registerPermissions(PluginRegistrar *registrar)
{
    registrar->channel(QString::fromLatin1(engine::channels::kPermissions))
        .setMethodCallHandler([](const MethodCall &call, MethodResult result) {
            if (call.method == u"status" || call.method == u"request")
                return result.success(QStringLiteral("granted"));
            result.notImplemented();
        });
}

// Plug-ins whose calls arrive with the features that use them; until then each
// owns its channel and answers "not implemented".
void registerPending(PluginRegistrar *registrar, const char *channel)
{
    registrar->channel(QString::fromLatin1(channel)).setMethodCallHandler([](const MethodCall &, MethodResult result) {
        result.notImplemented();
    });
}

}  // namespace

// The engine is used without a null test, so the caller checks it first, as HostWindow::OnCreate
// does.
void RegisterPlatformPlugins(engine::Engine *engine)
{
    namespace ch = engine::channels;
    const auto registrar = [engine](const char *name) { return engine->registrarForPlugin(QString::fromLatin1(name)); };
    registerPending(registrar("ConnectivityPlugin"), ch::kConnectivity);
    registerPending(registrar("DesktopDropPlugin"), ch::kDesktopDrop);
    registerPending(registrar("FileSelectorPlugin"), ch::kFileSelector);
    registerPermissions(registrar("PermissionsPlugin"));
    registerPending(registrar("AudioRecorderPlugin"), ch::kAudioRecorder);
    registerScreenInfo(registrar("ScreenInfoPlugin"));
    registerPending(registrar("SharePlugin"), ch::kShare);
    registerUrlLauncher(registrar("UrlLauncherPlugin"));
    registerPending(registrar("WebViewPlugin"), ch::kWebView);
    registerWindowManager(registrar("WindowManagerPlugin"));
}
