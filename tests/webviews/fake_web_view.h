/*
 * Stands in for a web engine behind the platform controller interface, so web view code can run
 * without loading a page. FakeWebViewScope installs a factory that adds each new controller to the
 * shared list made; a test takes the latest with last() and plays page events through it. Calls
 * going the other way are recorded in loaded and pageMessagesEnabled.
 */
#pragma once
// A controller that plays the engine: tests say what the page does.
#include "app/ui/webview/platform_web_view.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class FakeWebViewController : public app::ui::PlatformWebViewController {
    Q_OBJECT
public:
    using PlatformWebViewController::PlatformWebViewController;
    ~FakeWebViewController() override
    {
        // A surface placed in a widget belongs to that parent; only one without a parent is
        // deleted here. The QPointer is null if the parent already deleted it.
        if (m_surface && !m_surface->parent())
            delete m_surface.data();
    }

    QWidget *pageSurface() const override { return m_surface; }

    // A navigation: the engine reports the URL, then that it is loading.
    void start(const QString &url)
    {
        reportUrl(url);
        reportLoadingState(app::ui::WebLoadingState::loading);
    }
    void finish() { reportLoadingState(app::ui::WebLoadingState::navigationCompleted); }
    void fail(const QString &kind) { reportLoadError(kind); }
    void post(const QString &message, const QUrl &pageUrl) { receivePageMessage(message, pageUrl); }

    QStringList loaded;
    bool failInitialization = false;
    bool pageMessagesEnabled = false;
    static inline QList<FakeWebViewController *> made;

protected:
    bool initializeEngine() override
    {
        // Leaves the surface null, so pageSurface() returns null after a failure.
        if (failInitialization)
            return false;
        m_surface = new QWidget();
        m_surface->setObjectName(QStringLiteral("fakeSurface"));
        m_surface->setAutoFillBackground(true);
        QPalette colours = m_surface->palette();
        colours.setColor(QPalette::Window, QColor(0xDD, 0xEE, 0xFF));
        m_surface->setPalette(colours);
        return true;
    }
    void navigate(const QUrl &url) override { loaded << url.toString(); }
    void enablePageMessages() override { pageMessagesEnabled = true; }

private:
    QPointer<QWidget> m_surface;
};

// Installs the fake as the seam's factory for the life of the object.
struct FakeWebViewScope {
    // Read when a controller is made, so set it before the code under test creates one.
    bool failInitialization = false;
    FakeWebViewScope()
    {
        FakeWebViewController::made.clear();
        app::ui::setPlatformWebViewControllerFactory([this](QObject *parent) {
            auto *controller = new FakeWebViewController(parent);
            controller->failInitialization = failInitialization;
            FakeWebViewController::made << controller;
            // The handler uses the pointer only as a value to remove, since the object is already
            // being destroyed.
            QObject::connect(controller, &QObject::destroyed, [controller] { FakeWebViewController::made.removeAll(controller); });
            return controller;
        });
    }
    ~FakeWebViewScope() { app::ui::setPlatformWebViewControllerFactory({}); }
    FakeWebViewController *last() const { return FakeWebViewController::made.isEmpty() ? nullptr : FakeWebViewController::made.last(); }
};
