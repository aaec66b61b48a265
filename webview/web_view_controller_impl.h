#pragma once
// The seam's controller over Qt WebEngine. Page messages come through a web channel
// whose bridge a script, injected at document creation, wraps as
// window.mirelo.postMessage(text).

#include "app/ui/webview/platform_web_view.h"

#include <QPointer>

class QWebChannel;
class QWebEnginePage;
class QWebEngineView;

namespace app::ui {

class WebViewControllerImpl : public PlatformWebViewController {
    Q_OBJECT
public:
    explicit WebViewControllerImpl(QObject *parent = nullptr);
    ~WebViewControllerImpl() override;

    QWidget *pageSurface() const override;

protected:
    bool initializeEngine() override;
    void navigate(const QUrl &url) override;
    void enablePageMessages() override;

private:
    friend class PageBridge;
    friend class RedirectAwarePage;
    void onMessage(const QString &message);
    void onRedirect(const QUrl &url);

    QPointer<QWebEngineView> m_view;
    QWebEnginePage *m_page = nullptr;
    QWebChannel *m_channel = nullptr;
};

}  // namespace app::ui
