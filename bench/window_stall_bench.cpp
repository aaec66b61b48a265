// The real window over the loopback service: how long its thread goes without answering
// while a screen that brings a library of its own opens. Each case runs in a process of its
// own on a virtual display of its own (xvfb-run), so the web engine, the media library and
// the window's native window are all met for the first time:
//   help (signed out)   desktop 设置 while signed out, which opens on 帮助中心 (a web page)
//   privacy (phone)     我的 → 隐私协议
//   user terms          desktop 设置 → 条款协议 → 用户协议
//   member terms        desktop avatar page → member card → 《使用条款》
//   scanner             the desktop's scanner ("/qr_scan")
//   settings            desktop 设置, signed in
//   decoration          分身装扮 ("/avatar_decoration")
// For each: the window thread's longest stall (the longest gap between beats of a 5 ms timer
// on it) from the press until the screen has settled, when the window first painted after
// the press, and whether the window's native window was made anew. Busy loops beside it are
// the caller's (see the note in the report).
//
//   window_stall_bench [--runs N] [--case NAME]
// STALL_BENCH_LOG=FILE appends the cases' own output there: each stall over 100 ms, the
// window's frames and its new native windows, with their times.
#include "app/core/config/app_layout.h"
#include "app/core/config/app_settings.h"
#include "app/my_app.h"
#include "app/presentation/avatar_management/avatar_decoration_cubit.h"
#include "app/presentation/avatar_management/avatar_decoration_screen.h"
#include "app/core/services/media/video_view.h"
#include "app/presentation/avatar_management/video_card.h"
#include "app/presentation/avatar_page/avatar_page.h"
#include "app/presentation/frame/main_page.h"
#include "app/presentation/frame/setting_page.h"
#include "app/presentation/mine/mine_screen.h"
#include "app/presentation/paying/member_screen.h"
#include "app/presentation/paying/qr_scan_cubit.h"
#include "app/presentation/paying/qr_scan_screen.h"
#include "app/presentation/tabs/bottom_app_bar_view.h"
#include "app/presentation/tabs/main_screen.h"
#include "app/presentation/account/terms_page.h"
#include "app/presentation/account/account_widgets.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/frame/frame_neighbours.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/webview/custom_desktop_web_view.h"
#include "app/ui/webview/custom_web_view_page.h"
#include "bench/bench_support.h"
#include "fakeservice/fake_service.h"
#include "tests/chatpage/signed_in_app.h"
#include "tests/keys/app_window.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>

using namespace app;
using namespace benchsupport;

namespace {

// The longest gap between beats of a 5 ms timer on the window's thread since the last reset.
class Ping {
public:
    // Must be built on the thread it measures: a blocked event loop cannot deliver the timer, so
    // the gap shows at the first beat afterwards. Beats at 1000, 1005 and 1240 ms give gaps of 5
    // and 235, and longest() then returns 235.
    Ping()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = nowMs();
            if (now - m_beat > 100 && m_log)
                std::fprintf(stderr, "stall %.0f ms ending at %.0f\n", now - m_beat, now);
            // The first beat has none before it. Without this check the whole time since the
            // clock's start would count as a stall.
            if (m_beat > 0)
                m_longest = std::max(m_longest, now - m_beat);
            m_beat = now;
        });
        m_timer.start(5);
    }
    // Starts the gap at this moment instead of at the last beat, so a press that blocks straight
    // away is charged from the press and nothing earlier is.
    void reset()
    {
        m_longest = 0;
        m_beat = nowMs();
    }
    double longest() const { return m_longest; }

private:
    QTimer m_timer;
    double m_beat = 0;
    double m_longest = 0;
    bool m_log = qEnvironmentVariableIsSet("STALL_BENCH_LOG");
};

// When the window's native window was last made anew (with STALL_BENCH_LOG, also each
// time, and its frames).
class NativeWindowLog : public QObject {
public:
    // Time of a change that still waits for its first frame, or -1. The filter sets it and the
    // frame callback in runCase clears it; a second change before a frame overwrites the first.
    double remadeAt = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WinIdChange)
            remadeAt = nowMs();
        if (m_log && (event->type() == QEvent::WinIdChange || event->type() == QEvent::UpdateRequest))
            std::fprintf(stderr, "%s at %.0f\n", event->type() == QEvent::WinIdChange ? "new native window" : "frame", nowMs());
        // False lets the event go on to the window; the filter only watches.
        return false;
    }

private:
    bool m_log = qEnvironmentVariableIsSet("STALL_BENCH_LOG");
};

// The layout picks both the window to open and the home widget that runCase waits for.
struct Case {
    const char *name;
    AppLayout layout;
    bool signedIn;
};

// Each name is a key as well as a label: --case, --one and stepsFor compare against it, so a new
// row needs a branch of the same name in stepsFor. Names are read as Latin-1 and printed in a
// column 18 wide.
const Case kCases[] = {
    {"help (signed out)", AppLayout::desktop, false},
    {"privacy (phone)", AppLayout::phone, true},
    {"user terms", AppLayout::desktop, true},
    {"member terms", AppLayout::desktop, true},
    {"scanner", AppLayout::desktop, true},
    {"settings", AppLayout::desktop, true},
    {"decoration", AppLayout::desktop, true},
};

template <typename T>
T *shownIn(QWidget *root)
{
    return keystest::shown<T>(root);
}

// Asks the condition once more after the wait and returns that answer. A condition that also
// stores what it found must therefore give the same result when it is called again.
bool waitFor(const std::function<bool()> &done, int timeoutMs = 30000)
{
    waitUntil(done, timeoutMs);
    return done();
}

// A web page of either kind under `root` that has drawn its document.
bool webPageLoaded(QWidget *root)
{
    // findChildren also returns hidden pages and pages without a controller yet, so each of these
    // is ruled out before the progress is read.
    for (auto *page : root->findChildren<ui::CustomWebViewPage *>()) {
        if (page->isVisible() && page->controller() && page->controller()->isInitialized() && page->progress() >= 1)
            return true;
    }
    // This kind of view is judged by its loading flag. The last address is asked for too, so a
    // view that is merely idle, with nothing loaded, does not pass.
    for (auto *view : root->findChildren<ui::CustomDesktopWebView *>()) {
        if (view->isVisible() && view->controller() && view->controller()->isInitialized() && !view->isLoading()
            && view->controller()->lastUrl())
            return true;
    }
    return false;
}

QWidget *namedIn(QWidget *root, const QString &name) { return root ? keystest::named(root, name) : nullptr; }

// Brings the window to where the press that opens the case is next; the press itself.
struct Steps {
    // Not timed. Returns false when the way to the press could not be walked, which ends the case
    // without a result.
    std::function<bool()> prepare;
    // Run once, with the clock started just before it.
    std::function<void()> press;
    // Polled again and again after the press, so it should only look and not change the screen.
    std::function<bool()> settled;
};

// Builds the three steps for one case. The lambdas outlive this call, so they capture the window
// and frame pointers by value, and a widget that prepare finds for press travels in a shared
// QPointer.
Steps stepsFor(const QString &name, MyApp *window)
{
    // Null in the phone layout, where runCase waits for a MainScreen instead; only the desktop
    // cases use it.
    MainPage *frame = window->findChild<MainPage *>();
    const auto openSettings = [window] {
        MainPage *frame = window->findChild<MainPage *>();
        QTest::mouseClick(frame->userWidget()->moreButton(), Qt::LeftButton);
    };
    const auto web = [window] { return webPageLoaded(window); };
    if (name == QLatin1String("help (signed out)"))
        return {[frame] { return frame != nullptr; }, openSettings, web};
    if (name == QLatin1String("settings")) {
        return {[frame] { return frame != nullptr; }, openSettings, [window] {
                    SettingPage *page = shownIn<SettingPage>(window);
                    return page && page->isVisible();
                }};
    }
    if (name == QLatin1String("user terms")) {
        // Written by prepare and read by press. Both lambdas hold the same shared pointer, and the
        // QPointer turns null if the page is deleted in the pause between them.
        auto terms = std::make_shared<QPointer<account::TermsPage>>();
        return {[window, openSettings, terms] {
                    openSettings();
                    SettingPage *page = nullptr;
                    if (!waitFor([&] { return (page = shownIn<SettingPage>(window)); }))
                        return false;
                    // Opening the settings and choosing the menu item belong to the preparation,
                    // so their cost stays out of the figures; only the click on the first row is
                    // timed.
                    page->sidebar()->selectMenuItem(SettingMenuItem::terms);
                    return waitFor([&] { return (*terms = shownIn<account::TermsPage>(window)) && !(*terms)->rows().isEmpty(); });
                },
                [terms] { QTest::mouseClick((*terms)->rows().at(0), Qt::LeftButton); }, web};
    }
    if (name == QLatin1String("member terms")) {
        auto link = std::make_shared<QPointer<QWidget>>();
        return {[window, frame, link] {
                    QTest::mouseClick(frame->userWidget()->avatarButton(), Qt::LeftButton);
                    AvatarPage *avatars = nullptr;
                    // Waits for the sidebar's avatar buttons as well as the page, so that the
                    // click on the member card comes after the sidebar has been filled.
                    if (!waitFor([&] { return (avatars = shownIn<AvatarPage>(window)) && !avatars->sidebar()->avatarButtons().isEmpty(); }))
                        return false;
                    QTest::mouseClick(avatars->sidebar()->memberCard(), Qt::LeftButton);
                    return waitFor([&] {
                        MemberScreen *member = shownIn<MemberScreen>(window);
                        // Stores the widget while testing for it: the condition holds only once
                        // the link with this text exists, and press then clicks that same widget.
                        return member && (*link = namedIn(member, QStringLiteral("使用条款")));
                    });
                },
                [link] { QTest::mouseClick(*link, Qt::LeftButton); }, web};
    }
    if (name == QLatin1String("privacy (phone)")) {
        auto row = std::make_shared<QPointer<QWidget>>();
        return {[window, row] {
                    if (!keystest::seeTodaysPoem(window))
                        return false;
                    auto *tabs = window->findChild<MainScreen *>();
                    // Item 3 is the fourth, counting from 0. The click has to go to the child
                    // widget under the middle of that item, because mouseClick sends its events
                    // straight to the widget it is given.
                    QTest::mouseClick(tabs->bottomBar()->childAt(tabs->bottomBar()->itemRect(3).center()), Qt::LeftButton);
                    return waitFor([&] {
                        MineScreen *mine = shownIn<MineScreen>(window);
                        return mine && (*row = namedIn(mine, QStringLiteral("隐私协议")));
                    });
                },
                [row] { QTest::mouseClick(*row, Qt::LeftButton); }, web};
    }
    if (name == QLatin1String("scanner")) {
        return {[frame] { return frame != nullptr; },
                [] {
                    // When no page is built for the route nothing is shown, and the case ends
                    // unsettled once its wait runs out.
                    if (QWidget *scanner = buildRoutePage(routeLocation(QStringLiteral("/qr_scan"))))
                        PlatformUtils::showPage(scanner, 400, 560);
                },
                [window] {
                    QRScanScreen *scanner = shownIn<QRScanScreen>(window);
                    // Asked for the camera and for cameras: the hint no longer says it is getting ready.
                    return scanner && scanner->cubit() && !scanner->cubit()->state().isCheckingPermission
                        && scanner->cubit()->state().status != QRScanStatus::initial
                        && scanner->hintText() != QStringLiteral("准备中...");
                }};
    }
    if (name == QLatin1String("decoration")) {
        return {[frame] { return frame != nullptr; },
                [window] {
                    window->router()->push(routeLocation(QStringLiteral("/avatar_decoration"),
                                                         {{QStringLiteral("avatarCode"), QStringLiteral("AV1001")}}));
                },
                [window] {
                    // The cast gives null while another page is current, which reads as not
                    // settled yet.
                    auto *page = qobject_cast<AvatarDecorationScreen *>(window->router()->currentPage());
                    if (!page || !page->isVisible() || page->cubit()->state().isLoading)
                        return false;
                    const QList<VideoCard *> tiles = page->findChildren<VideoCard *>();
                    // all_of is true for an empty list, so without the first test the screen would
                    // count as settled before its tiles exist. A tile counts as done in whatever
                    // phase follows starting.
                    return !tiles.isEmpty() && std::all_of(tiles.begin(), tiles.end(), [](VideoCard *tile) {
                        return tile->phase() != VideoCard::Phase::starting;
                    });
                }};
    }
    // An unknown name gives empty functions; runCase tests prepare before calling it.
    return {};
}

// One case in this process; prints "RESULT <stall> <first frame> <settled> <remade>".
int runCase(int argc, char **argv, const QString &name)
{
    FrameClockApp application(argc, argv);
    const Case *chosen = nullptr;
    for (const Case &c : kCases) {
        if (name == QLatin1String(c.name))
            chosen = &c;
    }
    if (!chosen) {
        std::fprintf(stderr, "no case named %s\n", qPrintable(name));
        return 2;
    }
    // The directory and the service are declared before the window, so they are destroyed after
    // it.
    QTemporaryDir dir;
    fakeservice::FakeService service;
    if (!chatpagetest::startSamplesSignedIn(service, dir.path(), chosen->signedIn)) {
        std::fprintf(stderr, "the sample service or the sign-in did not start\n");
        return 1;
    }
    // Set before the settings are reloaded and the window is made, so whatever reads the variable
    // from then on gets the loopback address.
    qputenv("MIRELO_WEB_HOST", service.baseUrl().toString().toUtf8());
    AppSettings::reload();
    if (!keystest::startPastTheConsent())
        return 1;
    std::unique_ptr<MyApp> window;
    if (!keystest::reopenAppWindow(window, chosen->layout)) {
        std::fprintf(stderr, "the window never became active\n");
        return 1;
    }
    const bool home = waitFor([&] {
        return chosen->layout == AppLayout::phone ? window->findChild<MainScreen *>() != nullptr
                                                  : window->findChild<MainPage *>() != nullptr;
    });
    if (!home)
        return 1;
    // The condition never holds, so this waits out the full time. The shorter waits below work the
    // same way.
    waitUntil([] { return false; }, 1500);  // the start's own work ends

    Steps steps = stepsFor(name, window.get());
    if (!steps.prepare || !steps.prepare()) {
        std::fprintf(stderr, "%s: the way to the press failed\n", qPrintable(name));
        return 1;
    }
    // Lets the work that prepare set off die down, so that it is not charged to the press.
    waitUntil([] { return false; }, 1000);

    Ping ping;
    double firstFrame = -1;
    double pressedAt = 0;
    // internalWinId only reads the handle; winId would create a native window where there is none
    // and so alter what is being measured.
    const WId nativeBefore = window->internalWinId();
    NativeWindowLog nativeLog;
    window->installEventFilter(&nativeLog);
    // The new native window shows nothing (black on a plain X server) until its first frame.
    double unpainted = 0;
    application.watched = window.get();
    // Frames before the press are skipped because pressedAt is still 0. A change at 500 ms with
    // the next frame at 620 makes unpainted at least 120, and clearing remadeAt keeps later frames
    // from stretching that gap.
    application.onFrame = [&](double at) {
        if (firstFrame < 0 && pressedAt > 0)
            firstFrame = at - pressedAt;
        if (nativeLog.remadeAt > 0) {
            unpainted = std::max(unpainted, at - nativeLog.remadeAt);
            nativeLog.remadeAt = -1;
        }
    };
    waitUntil([] { return false; }, 200);
    // The reset and the press time stand right before the press, after the timer has had 200 ms to
    // get going.
    ping.reset();
    pressedAt = nowMs();
    steps.press();
    const bool settled = waitFor(steps.settled, 60000);
    // Taken before the extra second below, which is therefore not part of the settled time.
    const double settledMs = nowMs() - pressedAt;
    // The ping goes on counting here. A block that ends just as the screen settles is only seen at
    // the next beat, which needs the event loop to run again.
    waitUntil([] { return false; }, 1000);
    // Six fields, in the order of the members of Figures; runInOwnProcess reads them by position.
    // An unsettled case still prints, with -1 as its time and 0 in the fifth field.
    std::printf("RESULT %.1f %.1f %.1f %d %d %.1f\n", ping.longest(), firstFrame, settled ? settledMs : -1.0,
                window->internalWinId() != nativeBefore ? 1 : 0, settled ? 1 : 0, unpainted);
    std::fflush(stdout);
    // The callback refers to locals of this function and must not run while the window closes.
    application.onFrame = nullptr;
    keystest::closeAppWindow(window);
    return 0;
}

// Filled by position from the RESULT line, so the order of the members matters.
struct Figures {
    double stall = 0;
    double frame = 0;
    double settled = 0;
    bool remade = false;
    bool ok = false;
    double unpainted = 0;
};

// Gives nothing when the child does not start, runs past 180 seconds or prints no full RESULT
// line. The exit code is not looked at.
std::optional<Figures> runInOwnProcess(const QString &name, int display)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Replaces any platform the caller set, since an offscreen run would have no X server's native
    // windows to measure.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // The engine's sandbox cannot start as root.
    if (::geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    if (qEnvironmentVariableIsSet("STALL_BENCH_LOG"))
        child.setStandardErrorFile(qEnvironmentVariable("STALL_BENCH_LOG"), QIODevice::Append);
    else
        child.setStandardErrorFile(QProcess::nullDevice());
    // Starts this same program again. The path, --one and the name make exactly the three
    // arguments main looks for, and a name with spaces stays one argument.
    child.start(QStringLiteral("xvfb-run"),
                {QStringLiteral("-a"), QStringLiteral("-n"), QString::number(display), QStringLiteral("-s"),
                 QStringLiteral("-screen 0 1280x1000x24 -nolisten tcp"), QCoreApplication::applicationFilePath(),
                 QStringLiteral("--one"), name});
    if (!child.waitForFinished(180000)) {
        child.kill();
        child.waitForFinished();
        return std::nullopt;
    }
    // Other lines the child prints are passed over. "RESULT 180.0 16.2 950.4 1 1 40.0" loses its
    // first 7 characters and splits into six fields: a stall of 180.0, window remade, settled.
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        const QList<QByteArray> f = line.mid(7).split(' ');
        if (f.size() < 6)
            return std::nullopt;
        return Figures{f[0].toDouble(), f[1].toDouble(), f[2].toDouble(), f[3] == "1", f[4] == "1", f[5].toDouble()};
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Comes before the QCoreApplication below because a process can have only one application
    // object, and runCase makes its own.
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--one"))
        return runCase(argc, argv, arguments[2]);

    QCoreApplication application(argc, argv);
    int runs = 3;
    QString only;
    // Options are read in pairs, so a last option without a value is ignored. A count that is not
    // a number becomes 0 and is raised to 1.
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--runs"))
            runs = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == QLatin1String("--case"))
            only = arguments[i + 1];
    }
    std::printf("window_stall_bench: %d runs per case, each in a new process; load %s\n", runs, qPrintable(loadavg()));
    std::printf("%-18s %10s %10s %10s %10s %8s %10s\n", "case", "stall max", "median", "1st frame", "settled", "re-made",
                "unpainted");
    // Spreads benches running side by side over different display numbers: process 12345 gives 45,
    // so it starts at 600. Each run then takes the next number, and -a lets xvfb-run move on from
    // one in use.
    int display = 150 + int(QCoreApplication::applicationPid() % 50) * 10;
    bool failed = false;
    for (const Case &c : kCases) {
        if (!only.isEmpty() && only != QLatin1String(c.name))
            continue;
        std::vector<double> stalls, frames, settles, unpainted;
        int remade = 0;
        for (int run = 0; run < runs; ++run) {
            const std::optional<Figures> f = runInOwnProcess(QString::fromLatin1(c.name), display++);
            // A failed run adds no figures but marks the whole bench as failed; the other runs
            // still go ahead.
            if (!f || !f->ok) {
                std::fprintf(stderr, "%s: run %d failed\n", c.name, run + 1);
                failed = true;
                continue;
            }
            stalls.push_back(f->stall);
            frames.push_back(f->frame);
            settles.push_back(f->settled);
            remade += f->remade;
            unpainted.push_back(f->unpainted);
        }
        // With no good run there is no row to print, and max_element below would have nothing to
        // point at.
        if (stalls.empty())
            continue;
        // The re-made column counts over the good runs only: three runs with one failed and one
        // remade print 1/2.
        std::printf("%-18s %10.1f %10.1f %10.1f %10.1f %5d/%d %10.1f\n", c.name, *std::max_element(stalls.begin(), stalls.end()),
                    percentile(stalls, 0.5), percentile(frames, 0.5), percentile(settles, 0.5), remade, int(stalls.size()),
                    *std::max_element(unpainted.begin(), unpainted.end()));
        std::fflush(stdout);
    }
    std::printf("(ms; stall: the window thread's longest gap from the press to the settled screen; 1st frame: the "
                "window's first paint after the press; re-made: the window's native window was replaced; unpainted: "
                "the longest a new native window went without a frame, black meanwhile)\n");
    return failed ? 1 : 0;
}
