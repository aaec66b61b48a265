#pragma once
// Web views of one URL: the bare view with its thin loading bar, and the desktop
// page (back box and title above it).

#include "app/ui/kit/navigation.h"
#include "app/ui/webview/platform_web_view.h"

#include <QColor>
#include <QWidget>

#include <functional>

namespace app::ui {

// A thin determinate bar, the way pages show their load.
class LinearProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit LinearProgressBar(QWidget *parent = nullptr);
    void setValue(qreal fraction);
    qreal value() const { return m_value; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_value = 0;
};

// A 30 x 30 white box with a thin border and a symbol: the close button of web pages
// (taps, keys and hover as the navigation item's; back is the kit's boxed back button).
class BoxIconButton : public NavigationItem {
    Q_OBJECT
public:
    BoxIconButton(const QString &symbol, const QString &accessibleName, std::function<void()> onTap,
                  QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class CustomDesktopWebView : public QWidget {
    Q_OBJECT
public:
    using MessageCallback = std::function<void(const QString &message)>;
    using PageStartedCallback = std::function<void(const QString &url)>;

    // Every caller's bar is 0xFF1A6FE8; `progressColor` is kept for their sake only.
    explicit CustomDesktopWebView(const QString &url, QColor progressColor = QColor::fromRgba(0xFF1A6FE8),
                                  MessageCallback onPageMessage = {}, PageStartedCallback onPageStarted = {},
                                  QWidget *parent = nullptr);

    PlatformWebViewController *controller() const { return m_controller; }
    qreal progress() const { return m_progress; }
    bool isLoading() const { return m_loading; }
    LinearProgressBar *progressBar() const { return m_bar; }

private:
    void refreshBar();

    PlatformWebViewController *m_controller = nullptr;
    LinearProgressBar *m_bar = nullptr;
    qreal m_progress = 0;
    bool m_loading = true;
};

class CustomDesktopWebViewPage : public QWidget {
    Q_OBJECT
public:
    CustomDesktopWebViewPage(const QString &url, const QString &title,
                             QColor backgroundColor = QColor::fromRgba(0xFFF7F7F7),
                             std::function<void()> onBack = {},
                             CustomDesktopWebView::MessageCallback onPageMessage = {},
                             QWidget *parent = nullptr);

    CustomDesktopWebView *webView() const { return m_webView; }
    QWidget *backButton() const { return m_back; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CustomDesktopWebView *m_webView = nullptr;
    QWidget *m_back = nullptr;
};

}  // namespace app::ui
