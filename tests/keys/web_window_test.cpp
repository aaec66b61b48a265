// The real window with the real web engine on a virtual display (see CMakeLists.txt), keys
// sent through the window system by xdotool. A window's first web page makes Qt replace the
// window's native window, which nothing there activates: the window must stay active, with
// the keyboard on the new page, on both layouts.
#include "app/core/config/app_layout.h"
#include "app/core/config/app_settings.h"
#include "app/my_app.h"
#include "app/presentation/avatar_page/avatar_page.h"
#include "app/presentation/frame/main_page.h"
#include "app/presentation/mine/mine_screen.h"
#include "app/presentation/paying/member_screen.h"
#include "app/presentation/tabs/bottom_app_bar_view.h"
#include "app/presentation/tabs/main_screen.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/webview/custom_web_view_page.h"
#include "fakeservice/fake_service.h"
#include "tests/chatpage/signed_in_app.h"
#include "tests/keys/app_window.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace app;

namespace {

using keystest::named;
using keystest::shown;

// Keys sent to the window through the window system; false when xdotool failed.
bool keys(QWidget *window, const QStringList &names)
{
    QProcess tool;
    tool.start(qEnvironmentVariable("MIRELO_XDOTOOL", QStringLiteral("xdotool")),
               QStringList{QStringLiteral("key"), QStringLiteral("--window"), QString::number(window->winId())} + names);
    return tool.waitForFinished(60000) && tool.exitCode() == 0;
}

}  // namespace

class WebWindowTest : public QObject {
    Q_OBJECT
    fakeservice::FakeService service;
    QTemporaryDir dir;
    std::unique_ptr<MyApp> window;

    AppRouter *router() const { return window->router(); }

    // Presses `control`, which opens the window's first web page, and waits for the page in a
    // new native window.
    ui::CustomWebViewPage *openFirstWebPage(QWidget *control)
    {
        const WId before = window->internalWinId();
        QTest::mouseClick(control, Qt::LeftButton);
        ui::CustomWebViewPage *page = nullptr;
        if (!QTest::qWaitFor([&] { return (page = qobject_cast<ui::CustomWebViewPage *>(router()->currentPage())) && page->isVisible(); }))
            return nullptr;
        // What the fault needs: without a new native window this walk proves nothing.
        if (!QTest::qWaitFor([&] { return window->internalWinId() != before; }))
            return nullptr;
        return page;
    }

    // The new native window is active with the keyboard on the page's back arrow.
    static bool hasTheKeyboard(QWidget *window, ui::CustomWebViewPage *page)
    {
        return QTest::qWaitFor([&] {
            const auto *bar = page->findChild<ui::CustomNavigationBar *>();
            return window->isActiveWindow() && bar && QApplication::focusWidget() == bar->backButton();
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(chatpagetest::startSamplesSignedIn(service, dir.path()));
        qputenv("MIRELO_WEB_HOST", service.baseUrl().toString().toUtf8());
        AppSettings::reload();
        QVERIFY(keystest::startPastTheConsent());
    }

    void cleanupTestCase() { keystest::closeAppWindow(window); }

    // Desktop: avatar page → member card → 《使用条款》. Tab moves the keyboard on, back to
    // the arrow, and Esc brings the member card back with the keyboard.
    void theDesktopsFirstWebPageTakesTheKeys()
    {
        QVERIFY(keystest::reopenAppWindow(window, AppLayout::desktop));
        MainPage *frame = nullptr;
        QTRY_VERIFY((frame = window->findChild<MainPage *>()) && frame->isVisible());
        QTest::mouseClick(frame->userWidget()->avatarButton(), Qt::LeftButton);
        AvatarPage *avatars = nullptr;
        QTRY_VERIFY((avatars = shown<AvatarPage>(window.get())) && !avatars->sidebar()->avatarButtons().isEmpty());
        QTest::mouseClick(avatars->sidebar()->memberCard(), Qt::LeftButton);
        MemberScreen *member = nullptr;
        QTRY_VERIFY((member = shown<MemberScreen>(window.get())));
        QWidget *terms = nullptr;
        QTRY_VERIFY((terms = named(member, QStringLiteral("使用条款"))));

        ui::CustomWebViewPage *page = openFirstWebPage(terms);
        QVERIFY(page);
        QVERIFY(hasTheKeyboard(window.get(), page));
        QWidget *arrow = QApplication::focusWidget();
        QVERIFY(keys(window.get(), {QStringLiteral("Tab")}));
        QTRY_VERIFY(QApplication::focusWidget() != arrow);
        QVERIFY(keys(window.get(), {QStringLiteral("shift+Tab")}));
        QTRY_COMPARE(QApplication::focusWidget(), arrow);
        QVERIFY(keys(window.get(), {QStringLiteral("Escape")}));
        QTRY_VERIFY(router()->currentPage() != page);
        QTRY_VERIFY(member->isVisible() && member->isAncestorOf(QApplication::focusWidget()));
    }

    // Phone: 我的 → 使用帮助; Esc, the phone's back, leaves it for the tab.
    void thePhonesFirstWebPageTakesEsc()
    {
        QVERIFY(keystest::reopenAppWindow(window, AppLayout::phone));
        MainScreen *tabs = nullptr;
        QTRY_VERIFY((tabs = window->findChild<MainScreen *>()) && tabs->isVisible());
        QWidget *mineTab = nullptr;
        QTRY_VERIFY((mineTab = tabs->bottomBar()->childAt(tabs->bottomBar()->itemRect(3).center())));
        QTest::mouseClick(mineTab, Qt::LeftButton);
        MineScreen *mine = nullptr;
        QWidget *help = nullptr;
        QTRY_VERIFY((mine = shown<MineScreen>(window.get())) && (help = named(mine, QStringLiteral("使用帮助"))));

        ui::CustomWebViewPage *page = openFirstWebPage(help);
        QVERIFY(page);
        QVERIFY(hasTheKeyboard(window.get(), page));
        QVERIFY(keys(window.get(), {QStringLiteral("Escape")}));
        QTRY_COMPARE(router()->currentPage(), static_cast<QWidget *>(tabs));
        QTRY_VERIFY(mine->isVisible());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    WebWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "web_window_test.moc"
