/*
 * Stacks a navigation bar, a load bar and the web view of one URL, the load bar following the
 * controller's progress reports alone. The delegate is set before the URL is loaded, so the first
 * reports reach the bar.
 */
#include "app/ui/webview/custom_web_view_page.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/webview/custom_desktop_web_view.h"

#include <QDebug>
#include <QVBoxLayout>

namespace app::ui {

CustomWebViewPage::CustomWebViewPage(const QString &url, const QString &title, QWidget *parent) : QWidget(parent)
{
    // Makes Qt fill the page with the palette's Window colour, set to white below; a plain child
    // widget otherwise shows its parent's background.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor::fromRgba(palette::white));
    setPalette(colours);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    CustomNavigationBar::Options bar;
    bar.title = title;
    bar.backgroundColor = QColor::fromRgba(palette::white);
    bar.bottomBorderColor = QColor::fromRgba(palette::navBorder);
    auto *navigation = new CustomNavigationBar(bar, this);
    column->addWidget(navigation);
    // The back key runs the navigation bar's own goBack.
    takeBackKey(this, [navigation] { navigation->goBack(); });

    m_bar = new LinearProgressBar(this);
    column->addWidget(m_bar);

    m_controller = createPlatformWebViewController(this);
    m_controller->setNavigationDelegate({
        .onPageFinished = {},
        .onPageStarted = {},
        .onProgress = [this](int percent) { setProgress(percent / 100.0); },
        .onWebResourceError = [](const QString &error) { qWarning().noquote() << "WebResourceError:" << error; },
    });
    WebViewWidgetImpl *view = createPlatformWebViewWidget(this);
    view->build(m_controller);
    column->addWidget(view, 1);
    setProgress(0);
    m_controller->loadUrl(url);
}

void CustomWebViewPage::setProgress(qreal progress)
{
    m_progress = progress;
    m_bar->setValue(progress);
    // Hidden at both ends: at 0, before anything is reported, and at 1, when the load is done. The
    // controller's 50 arrives as 0.5 and shows a half-filled bar.
    m_bar->setVisible(progress > 0 && progress < 1);
}

}  // namespace app::ui
