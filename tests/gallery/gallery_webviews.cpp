// The web views with a stand-in engine page, the first-run consent dialog and the
// WeChat authorisation page frame.

#include "tests/gallery/gallery.h"

#include "app/presentation/login/wechat_login_handler.h"
#include "app/ui/kit/privacy_policy_dialog.h"
#include "app/ui/webview/custom_desktop_web_view.h"
#include "app/ui/webview/custom_web_view_page.h"

#include <QPainter>
#include <QPointer>

using namespace app::ui;

namespace gallery_webviews {

// Paints a page the way a loaded QR page looks: a code in the middle.
class StandInPage : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        // The code is 20 by 20 cells of 8 pixels, so 160 pixels wide. Half of that is taken off
        // the centre: a page of 400 by 300 puts its corner at 120, 70.
        const int cell = 8;
        const QPoint origin(width() / 2 - 10 * cell, height() / 2 - 10 * cell);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                // Three areas of seven cells in the corners, with the bottom right one left out,
                // as in a real QR code.
                const bool finder = (x < 7 && y < 7) || (x > 12 && y < 7) || (x < 7 && y > 12);
                if (finder ? (x % 6 == 0 || y % 6 == 0 || (x % 6 > 1 && x % 6 < 5 && y % 6 > 1 && y % 6 < 5))
                           : ((x * 7 + y * 13) % 5 < 2))
                    painter.fillRect(origin.x() + x * cell, origin.y() + y * cell, cell, cell, Qt::black);
            }
        }
    }
};

// A controller whose page is the stand-in, loaded half way (or never ready).
class StandInController : public PlatformWebViewController {
public:
    // The ready flag is fixed here and read later, when the engine is started.
    StandInController(bool ready, QObject *parent) : PlatformWebViewController(parent), m_ready(ready) {}
    ~StandInController() override
    {
        // A page that was put into a window belongs to its parent and must not be deleted here as
        // well. If that parent has already deleted it, the QPointer reads as null, so the page is
        // not deleted twice.
        if (m_page && !m_page->parent())
            delete m_page.data();
    }
    // Null until initializeEngine() has succeeded, and null again once the page is deleted.
    QWidget *pageSurface() const override { return m_page; }

protected:
    bool initializeEngine() override
    {
        // Failing here leaves no page at all, which is how the waiting entry gets its look.
        if (!m_ready)
            return false;
        m_page = new StandInPage;
        return true;
    }
    void navigate(const QUrl &url) override
    {
        // Reports the address and then loading, with no finished state after it, so the page
        // around it stays in the middle of a load.
        reportUrl(url.toString());
        reportLoadingState(WebLoadingState::loading);
    }

private:
    bool m_ready;
    QPointer<QWidget> m_page;
};

// Runs make() while the app's web view factory hands out StandInController. The factory is global,
// so the page has to create its controller inside make(); one that did so later would find the
// factory already reset.
template <typename Make>
QWidget *withEngine(bool ready, Make make)
{
    setPlatformWebViewControllerFactory([ready](QObject *parent) { return new StandInController(ready, parent); });
    QWidget *made = make();
    // An empty factory takes the override away, so pages built by other entries do not get this
    // controller.
    setPlatformWebViewControllerFactory({});
    return made;
}

// Returns the host and not the dialog, so the dialog is seen over the page it covers. Both
// callbacks finish at once without doing anything, so neither answer leads anywhere.
QWidget *consent(bool ticked)
{
    auto *host = new QWidget;
    host->setAutoFillBackground(true);
    auto *dialog = new PrivacyPolicyDialog([]() -> QCoro::Task<> { co_return; }, []() -> QCoro::Task<> { co_return; }, host);
    dialog->setTicked(ticked);
    return host;
}

const bool added = [] {
    gallery::add("webviews", "consent_unticked", {800, 600}, [] { return consent(false); });
    gallery::add("webviews", "consent_ticked", {800, 600}, [] { return consent(true); });
    gallery::add("webviews", "consent_narrow", {360, 640}, [] { return consent(false); });
    gallery::add("webviews", "wechat_auth_page", {824, 560}, [] {
        return withEngine(true, [] { return new app::WechatAuthPage(QStringLiteral("https://open.example/connect/qrconnect")); });
    });
    // The same page as above with an engine that does not start, so just the frame is left to see.
    gallery::add("webviews", "wechat_auth_waiting", {824, 560}, [] {
        return withEngine(false, [] { return new app::WechatAuthPage(QStringLiteral("https://open.example/connect/qrconnect")); });
    });
    gallery::add("webviews", "desktop_page_back_long_chinese", {824, 560}, [] {
        return withEngine(true, [] {
            // The default QColor is an invalid colour, so no colour is chosen here. It has to be
            // passed because the callback comes after it; the entry without a back button leaves
            // both out.
            return new CustomDesktopWebViewPage(QStringLiteral("https://www.example/pay"), gallery::longChinese(), QColor(), [] {});
        });
    });
    gallery::add("webviews", "desktop_page_no_back_english", {824, 560}, [] {
        return withEngine(true, [] {
            return new CustomDesktopWebViewPage(QStringLiteral("https://www.example/help"), gallery::longEnglish());
        });
    });
    gallery::add("webviews", "custom_webview_page", {390, 700}, [] {
        return withEngine(true, [] { return new CustomWebViewPage(QStringLiteral("https://www.example/terms"), QStringLiteral("用户协议")); });
    });
    return true;
}();

}  // namespace
