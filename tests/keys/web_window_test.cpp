// The real window with the real web engine on a virtual display (see CMakeLists.txt), keys
// and clicks sent through the window system by xdotool. A window's first web page makes Qt
// replace the window's native window, which nothing there activates: the window must stay
// active, with the keyboard on the new page, on both layouts. A page leaves on its back keys
// wherever its keyboard is, and the cashier shows where Tab put the keyboard; every Tab stop,
// the page itself among them, shows its ring.
#include "app/core/config/app_layout.h"
#include "app/core/config/app_settings.h"
#include "app/my_app.h"
#include "app/core/services/media/video_view.h"
#include "app/presentation/avatar_management/avatar_decoration_cubit.h"
#include "app/presentation/avatar_management/avatar_decoration_screen.h"
#include "app/presentation/avatar_management/video_card.h"
#include "app/presentation/avatar_page/avatar_page.h"
#include "app/presentation/frame/main_page.h"
#include "app/presentation/login/login_widgets.h"
#include "app/presentation/mine/mine_screen.h"
#include "app/presentation/paying/member_screen.h"
#include "app/presentation/paying/pay_view.h"
#include "app/presentation/tabs/bottom_app_bar_view.h"
#include "app/presentation/tabs/main_screen.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/webview/custom_desktop_web_view.h"
#include "app/ui/webview/custom_web_view_page.h"
#include "fakeservice/fake_service.h"
#include "tests/chatpage/signed_in_app.h"
#include "tests/keys/app_window.h"
#include "tests/keys/xdo_input.h"
#include "tests/support/focus_walk.h"

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QScreen>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QLibrary>

#include <memory>

using namespace app;

namespace {

using keystest::click;
using keystest::clickWith;
using keystest::keys;
using keystest::named;
using keystest::xdo;
using keystest::shown;

// What the page in the engine's `view` answers to `script`, once it has answered.
QVariant ask(QWidget *view, const QString &script)
{
    using RunScript = void (*)(QWidget *, const QString &, std::function<void(const QVariant &)>);
    static const auto run = reinterpret_cast<RunScript>(
        QLibrary::resolve(QString::fromUtf8(MIRELO_PAGE_SCRIPT), "mirelo_test_run_page_script"));
    if (!run || !view)
        return {};
    auto answer = std::make_shared<std::optional<QVariant>>();
    run(view, script, [answer](const QVariant &value) { *answer = value; });
    return QTest::qWaitFor([&] { return answer->has_value(); }) ? answer->value() : QVariant();
}

// The engine's view inside `page`.
QWidget *engineViewOf(QWidget *page)
{
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (w->inherits("QWebEngineView"))
            return w;
    }
    return nullptr;
}

// The window's native windows: itself and every widget under it that has one of its own.
int nativeWindowsOf(QWidget *window)
{
    int count = window->internalWinId() ? 1 : 0;
    for (const QWidget *w : window->findChildren<QWidget *>())
        count += w->internalWinId() ? 1 : 0;
    return count;
}

// The share of the window's pixels where what the screen shows differs from what its widgets
// paint: a native window left painting over the window shows here.
double shownApartFromPainted(QWidget *window)
{
    const QImage painted = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    const QImage shown = window->screen()
                             ->grabWindow(0, origin.x(), origin.y(), window->width(), window->height())
                             .toImage()
                             .scaled(painted.size())
                             .convertToFormat(QImage::Format_RGB32);
    qsizetype apart = 0;
    for (int y = 0; y < painted.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(painted.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
        for (int x = 0; x < painted.width(); ++x) {
            const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                    std::abs(qBlue(a[x]) - qBlue(b[x]))});
            apart += d > 48;
        }
    }
    return double(apart) / (double(painted.width()) * painted.height());
}

// How often the keyboard moved to something inside the document in the engine's `view`,
// counted from the first ask on.
int focusMovesIn(QWidget *view)
{
    return ask(view, QStringLiteral("if (window.focusMoves === undefined) { window.focusMoves = 0;"
                                    " document.addEventListener('focusin', () => ++window.focusMoves, true); }"
                                    " window.focusMoves"))
        .toInt();
}

bool holdsKeyboard(const QWidget *widget)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

// A web page of the app and where the keyboard was before it.
struct WebPage {
    QPointer<QWidget> page;
    QPointer<QWidget> before;
    QPointer<QWidget> view;
};

enum class PageKind { desktopTerms, desktopCashier, phoneHelp };
// Where the keyboard is when the way back comes: on the page's back arrow (where opening it
// by the mouse leaves it), on nothing, or inside the page (clicked or tabbed into).
enum class Start { onArrow, nowhere, clickInText, tabIn };
enum class BackKey { escape, altLeft, backButton };

}  // namespace

Q_DECLARE_METATYPE(PageKind)
Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(BackKey)
Q_DECLARE_METATYPE(app::AppLayout)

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

    // Desktop: avatar page → member card; the member screen.
    MemberScreen *openMemberScreen()
    {
        return keystest::reopenAppWindow(window, AppLayout::desktop) ? memberScreenFromHome() : nullptr;
    }

    MemberScreen *memberScreenFromHome()
    {
        MainPage *frame = nullptr;
        if (!QTest::qWaitFor([&] { return (frame = window->findChild<MainPage *>()) && frame->isVisible(); }))
            return nullptr;
        QTest::mouseClick(frame->userWidget()->avatarButton(), Qt::LeftButton);
        AvatarPage *avatars = nullptr;
        if (!QTest::qWaitFor([&] { return (avatars = shown<AvatarPage>(window.get())) && !avatars->sidebar()->avatarButtons().isEmpty(); }))
            return nullptr;
        QTest::mouseClick(avatars->sidebar()->memberCard(), Qt::LeftButton);
        MemberScreen *member = nullptr;
        return QTest::qWaitFor([&] { return (member = shown<MemberScreen>(window.get())); }) ? member : nullptr;
    }

    // The cashier over the pay sheet, the sheet opened in `layout`'s window by what opens it
    // there (the member screen's plan on the desktop).
    WebPage openCashier(AppLayout layout)
    {
        if (layout == AppLayout::desktop) {
            MemberScreen *member = openMemberScreen();
            if (!member)
                return {};
            QTest::mouseClick(member->planButton(), Qt::LeftButton);
        } else {
            if (!keystest::reopenAppWindow(window, layout) || !keystest::seeTodaysPoem(window.get()))
                return {};
            PayView::open({.type = PaymentType::memberSubscription, .avatarCode = QStringLiteral("AV1001")});
        }
        PayView *pay = nullptr;
        if (!QTest::qWaitFor([&] { return (pay = shown<PayView>(window.get())); }))
            return {};
        QTest::mouseClick(pay->payButton(), Qt::LeftButton);
        ui::CustomDesktopWebViewPage *page = nullptr;
        if (!QTest::qWaitFor([&] { return (page = shown<ui::CustomDesktopWebViewPage>(window.get())); }, 30000))
            return {};
        return {page, pay, nullptr};
    }

    WebPage openPage(PageKind kind)
    {
        switch (kind) {
        case PageKind::desktopTerms: {
            MemberScreen *member = openMemberScreen();
            return termsFrom(member);
        }
        case PageKind::desktopCashier:
            return openCashier(AppLayout::desktop);
        case PageKind::phoneHelp: {
            if (!keystest::reopenAppWindow(window, AppLayout::phone) || !keystest::seeTodaysPoem(window.get()))
                return {};
            auto *tabs = window->findChild<MainScreen *>();
            QTest::mouseClick(tabs->bottomBar()->childAt(tabs->bottomBar()->itemRect(3).center()), Qt::LeftButton);
            MineScreen *mine = nullptr;
            QWidget *help = nullptr;
            if (!QTest::qWaitFor([&] { return (mine = shown<MineScreen>(window.get())) && (help = named(mine, QStringLiteral("使用帮助"))); }))
                return {};
            QTest::mouseClick(help, Qt::LeftButton);
            return shownRoutePage(mine);
        }
        }
        return {};
    }

    WebPage termsFrom(MemberScreen *member)
    {
        QWidget *terms = nullptr;
        if (!member || !QTest::qWaitFor([&] { return (terms = named(member, QStringLiteral("使用条款"))); }))
            return {};
        QTest::mouseClick(terms, Qt::LeftButton);
        return shownRoutePage(member);
    }

    WebPage shownRoutePage(QWidget *before)
    {
        ui::CustomWebViewPage *page = nullptr;
        if (!QTest::qWaitFor([&] { return (page = qobject_cast<ui::CustomWebViewPage *>(router()->currentPage())) && page->isVisible(); }))
            return {};
        return {page, before, nullptr};
    }

    // The page has drawn its document and the window has its keyboard.
    bool loaded(WebPage &web)
    {
        return QTest::qWaitFor([&] {
            if (!web.view && web.page)
                web.view = engineViewOf(web.page);
            return web.view && web.view->isVisible() && window->isActiveWindow()
                   && ask(web.view, QStringLiteral("document.readyState")).toString() == QLatin1String("complete");
        }, 30000);
    }

    // Tab from where the page put the keyboard until it is in the page's content.
    bool tabInto(const WebPage &web)
    {
        for (int i = 0; i < 6 && !holdsKeyboard(web.view); ++i) {
            QWidget *from = QApplication::focusWidget();
            if (!keys(window.get(), {QStringLiteral("Tab")}))
                return false;
            if (!QTest::qWaitFor([&] { return QApplication::focusWidget() != from; }))
                return false;
        }
        return holdsKeyboard(web.view);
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

    // Whatever holds the keyboard on a web page (nothing, its back arrow, the page itself after
    // a click in its text or a Tab into it), each way back leaves it: Esc, Alt+Left and the
    // mouse's back button. The keyboard comes back where it was before the page.
    void aWebPageLeavesOnItsBackKeys_data()
    {
        QTest::addColumn<PageKind>("kind");
        QTest::addColumn<Start>("start");
        QTest::addColumn<BackKey>("key");
        const QList<std::pair<const char *, PageKind>> pages{{"terms", PageKind::desktopTerms},
                                                             {"cashier", PageKind::desktopCashier},
                                                             {"phone help", PageKind::phoneHelp}};
        const QList<std::pair<const char *, Start>> starts{{"on the arrow", Start::onArrow},
                                                           {"nowhere", Start::nowhere},
                                                           {"click", Start::clickInText},
                                                           {"Tab", Start::tabIn}};
        const QList<std::pair<const char *, BackKey>> backKeys{
            {"Esc", BackKey::escape}, {"Alt+Left", BackKey::altLeft}, {"back button", BackKey::backButton}};
        for (const auto &[pageName, kind] : pages) {
            for (const auto &[startName, start] : starts) {
                for (const auto &[keyName, key] : backKeys) {
                    // Left out as adding nothing: the phone's page with the keyboard outside its
                    // content (the phone's back is the same there), Esc on a desktop page's arrow
                    // (the first web page's walk) and the back button after Tab (as after a click).
                    const bool inPage = start == Start::clickInText || start == Start::tabIn;
                    if (kind == PageKind::phoneHelp ? !inPage
                                                    : (start == Start::onArrow && key == BackKey::escape)
                                                          || (start == Start::tabIn && key == BackKey::backButton))
                        continue;
                    QTest::addRow("%s, %s, %s", pageName, startName, keyName) << kind << start << key;
                }
            }
        }
    }

    void aWebPageLeavesOnItsBackKeys()
    {
        QFETCH(PageKind, kind);
        QFETCH(Start, start);
        QFETCH(BackKey, key);
        WebPage web = openPage(kind);
        QVERIFY(web.page);
        QVERIFY(loaded(web));
        auto *arrow = web.page->findChild<ui::BackButton *>();
        QVERIFY(arrow);
        switch (start) {
        case Start::onArrow:
            window->setAttribute(Qt::WA_KeyboardFocusChange);
            arrow->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(arrow->hasFocus());
            break;
        case Start::nowhere:
            if (QWidget *focus = QApplication::focusWidget())
                focus->clearFocus();
            QTRY_VERIFY(!QApplication::focusWidget());
            break;
        case Start::clickInText:
            QVERIFY(click(web.view));
            QTRY_VERIFY(holdsKeyboard(web.view));
            break;
        case Start::tabIn:
            QVERIFY(tabInto(web));
            QTRY_VERIFY(holdsKeyboard(web.view));
            break;
        }

        if (key == BackKey::escape)
            QVERIFY(keys(window.get(), {QStringLiteral("Escape")}));
        else if (key == BackKey::altLeft)
            QVERIFY(keys(window.get(), {QStringLiteral("alt+Left")}));
        else
            QVERIFY(clickWith(web.view, 8));
        QTRY_VERIFY(!web.page || !web.page->isVisible());
        QTRY_VERIFY(web.before && web.before->isVisible() && holdsKeyboard(web.before));
        QVERIFY(window->isActiveWindow());
    }

    // Tab from the back arrow on, as a user does: every stop shows where the keyboard is, the
    // page itself with a ring around its view (a document with nothing to focus, or before
    // Tab reached a control in it).
    void everyTabStopShowsItsRing_data()
    {
        QTest::addColumn<PageKind>("kind");
        QTest::newRow("terms") << PageKind::desktopTerms;
        QTest::newRow("cashier") << PageKind::desktopCashier;
        QTest::newRow("phone help") << PageKind::phoneHelp;
    }

    void everyTabStopShowsItsRing()
    {
        QFETCH(PageKind, kind);
        WebPage web = openPage(kind);
        QVERIFY(web.page);
        QVERIFY(loaded(web));
        QStringList faults;
        bool inPage = false;
        for (int i = 0; i < 4; ++i) {
            QWidget *from = QApplication::focusWidget();
            const int movesInPage = inPage ? focusMovesIn(web.view) : 0;
            QVERIFY(keys(window.get(), {QStringLiteral("Tab")}));
            // Within the page Tab moves inside the engine, where no widget's focus changes, or
            // out of it, which the window hears after the engine: either is waited for.
            static_cast<void>(QTest::qWaitFor([&] {
                return QApplication::focusWidget() != from || (inPage && focusMovesIn(web.view) != movesInPage);
            }, 5000));
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            inPage = holdsKeyboard(web.view);
            if (!inPage) {
                if (!testing_support::showsItsRingNow(focus))
                    faults << QStringLiteral("Tab %1: %2 shows no ring").arg(i + 1).arg(testing_support::describeWidget(focus));
                continue;
            }
            QWidget *ring = nullptr;
            // On the screen, over the engine's view: what shows there with the rings up and with
            // them put away differs along the view's edge. A loaded machine may take a while to
            // put a new picture of the window on the screen.
            const auto onScreen = [&] {
                const QPoint at = web.view->mapTo(window.get(), QPoint());
                return window->screen()->grabWindow(window->winId(), at.x(), at.y(), web.view->width(), web.view->height()).toImage();
            };
            const auto screenWith = [&](bool rings) {
                window->setAttribute(Qt::WA_KeyboardFocusChange, rings);
                ring->update();
                QTest::qWait(300);
                return onScreen();
            };
            bool painted = false;
            for (int attempt = 0; attempt < 8 && !painted && holdsKeyboard(web.view); ++attempt) {
                ring = nullptr;
                for (QWidget *w : web.page->findChildren<QWidget *>(QStringLiteral("pageFocusRing"))) {
                    if (w->isVisible() && w->geometry() == web.view->geometry())
                        ring = w;
                }
                if (!ring) {
                    QTest::qWait(300);
                    continue;
                }
                const QImage bare = screenWith(false);
                painted = testing_support::ringPixels(screenWith(true), bare) >= 8;
            }
            if (!painted)
                faults << QStringLiteral("Tab %1: the page holds the keyboard with no ring around it").arg(i + 1);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The cashier taken by Tab shows where its keyboard is, as it does after a click: Tab
    // moves over its buttons with their focus shown.
    void theCashierShowsWhereTabPutTheKeyboard_data()
    {
        QTest::addColumn<AppLayout>("layout");
        QTest::newRow("desktop") << AppLayout::desktop;
        QTest::newRow("phone") << AppLayout::phone;
    }

    void theCashierShowsWhereTabPutTheKeyboard()
    {
        QFETCH(AppLayout, layout);
        WebPage web = openCashier(layout);
        QVERIFY(web.page);
        QVERIFY(loaded(web));
        QVERIFY(tabInto(web));
        // Tab on, as a user does, until one of the page's buttons has the keyboard.
        const QString focused = QStringLiteral(
            "(function(){var e=document.activeElement;return e&&e.tagName==='BUTTON'?e.id+':'+e.matches(':focus-visible'):'';})()");
        QString at;
        for (int i = 0; i < 5 && at.isEmpty(); ++i) {
            QVERIFY(keys(window.get(), {QStringLiteral("Tab")}));
            static_cast<void>(QTest::qWaitFor([&] { return !(at = ask(web.view, focused).toString()).isEmpty(); }, 2000));
        }
        QCOMPARE(at, QStringLiteral("success:true"));
        QVERIFY(keys(window.get(), {QStringLiteral("Tab")}));
        QTRY_COMPARE(ask(web.view, focused).toString(), QStringLiteral("fail:true"));
    }

    // 分身装扮 plays its moments' videos in tiles. The window keeps the native windows it had,
    // so the page takes clicks and typing on its first open, and a web page opened after it
    // leaves the screen when it goes.
    void theDecorationsVideosLeaveTheWindowWhole()
    {
        QVERIFY(keystest::reopenAppWindow(window, AppLayout::desktop));
        MainPage *frame = nullptr;
        QTRY_VERIFY((frame = window->findChild<MainPage *>()) && frame->isVisible());
        const int natives = nativeWindowsOf(window.get());
        QWidget *home = router()->currentPage();
        QVERIFY(router()->push(routeLocation(QStringLiteral("/avatar_decoration"), {{QStringLiteral("avatarCode"), QStringLiteral("AV1001")}})));
        AvatarDecorationScreen *decoration = nullptr;
        QTRY_VERIFY((decoration = qobject_cast<AvatarDecorationScreen *>(router()->currentPage())) && decoration->isVisible()
                    && !decoration->cubit()->state().isLoading);
        QTRY_VERIFY(!decoration->findChildren<VideoCard *>().isEmpty());
        // One plays, one stalls until its start limit.
        for (VideoCard *tile : decoration->findChildren<VideoCard *>())
            QTRY_VERIFY_WITH_TIMEOUT(tile->phase() != VideoCard::Phase::starting, 15000);
        QVERIFY(!decoration->findChildren<VideoView *>().isEmpty());
        QCOMPARE(nativeWindowsOf(window.get()), natives);

        QVERIFY(click(decoration->detailField()));
        QTRY_VERIFY(holdsKeyboard(decoration->detailField()));
        QVERIFY(xdo({QStringLiteral("type"), QStringLiteral("--window"), QString::number(window->winId()), QStringLiteral("abc")}));
        QTRY_VERIFY(decoration->detailField()->toPlainText().endsWith(QStringLiteral("abc")));
        const auto *bar = decoration->findChild<ui::CustomNavigationBar *>();
        QVERIFY(bar && bar->backButton());
        QVERIFY(click(bar->backButton()));
        QTRY_COMPARE(router()->currentPage(), home);

        WebPage web = termsFrom(memberScreenFromHome());
        QVERIFY(web.page);
        QVERIFY(loaded(web));
        QVERIFY(keys(window.get(), {QStringLiteral("Escape")}));
        QTRY_VERIFY(!web.page || !web.page->isVisible());
        QTRY_VERIFY(web.before && web.before->isVisible());
        // What the screen shows settles once the engine's last frame is gone.
        QTRY_VERIFY2(shownApartFromPainted(window.get()) < 0.02,
                     qPrintable(QStringLiteral("the screen shows something else than the window paints over %1 of it")
                                    .arg(shownApartFromPainted(window.get()))));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    WebWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "web_window_test.moc"
