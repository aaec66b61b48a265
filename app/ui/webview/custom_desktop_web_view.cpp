/*
 * Shows one URL under a thin load bar, either bare or below a header with a title and an optional
 * back button. The controller's callbacks write the loading flag and the progress, and refreshBar
 * turns the two into the bar's value and visibility. The delegate and the message handler are set
 * before the URL is loaded, so the reports of the first load find them in place.
 */
#include "app/ui/webview/custom_desktop_web_view.h"

#include "app/core/config/app_settings.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/kit_icons.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace app::ui {

namespace {

// A one-line title that ends in an ellipsis rather than widening the page.
class ElidedTitle : public QLabel {
public:
    using QLabel::QLabel;
    // A minimum width of 0 lets a layout squeeze the title below the width of its text; the height
    // stays the label's own.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        // The text is elided anew for the current width at each paint, so a resize needs no other
        // handling. QLabel's own painting would cut it without an ellipsis.
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

}  // namespace

LinearProgressBar::LinearProgressBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LinearProgressBar::setValue(qreal fraction)
{
    // Clamped before the comparison: 1.2 after 1 counts as no change and costs no repaint.
    fraction = std::clamp<qreal>(fraction, 0, 1);
    if (fraction == m_value)
        return;
    m_value = fraction;
    update();
}

QSize LinearProgressBar::sizeHint() const
{
    return {100, 4};
}

void LinearProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(palette::progressTrack));
    painter.fillRect(QRectF(0, 0, width() * m_value, height()), QColor::fromRgba(palette::webProgress));
}

BoxIconButton::BoxIconButton(const QString &symbol, const QString &accessibleName, std::function<void()> onTap,
                             QWidget *parent)
    : NavigationItem(symbol, std::move(onTap), 30, parent)
{
    setAccessibleName(accessibleName);
}

void BoxIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // Half a pixel in on each side keeps the 1 pixel pen, centred on the path, inside the widget:
    // at 30 wide the outline runs from 0.5 to 29.5.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // Hover shows in the fill and focus in the border, so both can be seen at once.
    painter.fillPath(box, QColor::fromRgba(underMouse() ? palette::barBackground : palette::white));
    painter.setPen(QPen(QColor::fromRgba(hasFocus() ? palette::webProgress : palette::barBorder), 1));
    painter.drawPath(box);
    // Centred in the 30 pixel box: 8 + 14 + 8.
    KitIcons::paint(painter, QRectF(8, 8, 14, 14), icon(), QColor::fromRgba(palette::ink));
}

CustomDesktopWebView::CustomDesktopWebView(const QString &url, QColor, MessageCallback onPageMessage,
                                           PageStartedCallback onPageStarted, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new LinearProgressBar(this);
    column->addWidget(m_bar);

    // The controller is a child: callbacks end with the view.
    m_controller = createPlatformWebViewController(this);
    m_controller->setNavigationDelegate({
        .onPageFinished = [this](const QString &) {
            m_loading = false;
            refreshBar();
        },
        .onPageStarted = [this, onPageStarted](const QString &startedUrl) {
            // The progress still holds the previous load's value here. After a finished load that
            // is 1, so the bar stays hidden until the controller's report of 50, which follows
            // this call, brings it back at half.
            m_loading = true;
            refreshBar();
            if (onPageStarted)
                onPageStarted(startedUrl);
        },
        .onProgress = [this](int percent) {
            m_progress = percent / 100.0;
            refreshBar();
        },
        .onWebResourceError = [](const QString &error) { qWarning().noquote() << "WebResourceError:" << error; },
    });
    // The web host's origin goes along because the controller refuses messages from pages of
    // another origin. Without a callback no handler is set, and the controller does not enable
    // page messages.
    if (onPageMessage)
        m_controller->setPageMessageHandler(onPageMessage, QUrl(AppSettings::current().webHost));

    WebViewWidgetImpl *view = createPlatformWebViewWidget(this);
    view->build(m_controller);
    column->addWidget(view, 1);
    // With loading true and progress 0 from the start, the bar stands empty but visible before the
    // first report.
    refreshBar();
    m_controller->loadUrl(url);
}

void CustomDesktopWebView::refreshBar()
{
    m_bar->setValue(m_progress);
    // Either sign of the end hides the bar, since the finished callback comes before the report of
    // 100. A hidden bar takes no room in the layout, so the view below gains its 4 pixels.
    m_bar->setVisible(m_loading && m_progress < 1);
}

CustomDesktopWebViewPage::CustomDesktopWebViewPage(const QString &url, const QString &title, QColor,
                                                   std::function<void()> onBack,
                                                   CustomDesktopWebView::MessageCallback onPageMessage,
                                                   QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout();
    header->setContentsMargins(24, 30, 24, 24);
    header->setSpacing(0);
    // Without `onBack` there is no button, backButton() answers null and the title moves to the
    // left margin.
    if (onBack) {
        m_back = new BackButton(BackButtonType::boxed, onBack, this);
        takeBackKey(this, onBack);
        header->addWidget(m_back);
        header->addSpacing(16);
    }
    auto *titleLabel = new ElidedTitle(title, this);
    titleLabel->setObjectName(QStringLiteral("webPageTitle"));
    // Ignored makes the layout disregard the text's width, so the title gets what the row has left
    // and elides within it.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    titleLabel->setFont(AppFonts::font(16, 700));
    titleLabel->setFixedHeight(24);  // line height 1.5
    QPalette colours = titleLabel->palette();
    colours.setColor(QPalette::WindowText, QColor::fromRgba(palette::iconDark));
    titleLabel->setPalette(colours);
    titleLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    header->addWidget(titleLabel, 1);
    column->addLayout(header);

    m_webView = new CustomDesktopWebView(url, QColor::fromRgba(palette::webProgress), std::move(onPageMessage), {}, this);
    column->addWidget(m_webView, 1);
}

void CustomDesktopWebViewPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor::fromRgba(palette::webPageBackground));
}

}  // namespace app::ui
