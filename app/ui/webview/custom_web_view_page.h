#pragma once
// The web page of "/custom_webview": the navigation bar with the title, the load bar
// and the page.

#include "app/ui/webview/platform_web_view.h"

#include <QWidget>

namespace app::ui {

class LinearProgressBar;

class CustomWebViewPage : public QWidget {
    Q_OBJECT
public:
    CustomWebViewPage(const QString &url, const QString &title, QWidget *parent = nullptr);

    PlatformWebViewController *controller() const { return m_controller; }
    qreal progress() const { return m_progress; }
    LinearProgressBar *progressBar() const { return m_bar; }

private:
    void setProgress(qreal progress);

    PlatformWebViewController *m_controller = nullptr;
    LinearProgressBar *m_bar = nullptr;
    qreal m_progress = 0;
};

}  // namespace app::ui
