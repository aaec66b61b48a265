// The phone-sized window over the sample service: a pushed chat keeps the window's width
// (the input's toggles shorten, a long group title is cut), and every dialog and sheet
// the phone reaches lies inside the window, as a sheet along its bottom, a whole-window
// page or a box no wider than the window.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/core/config/app_layout.h"
#include "app/core/utils/page_dialog.h"
#include "app/my_app.h"
#include "app/presentation/avatar_home/home_navigation.h"
#include "app/presentation/chat/chat_page.h"
#include "app/presentation/dating/dating_screen.h"
#include "app/presentation/folder_contents/folder_contents_views.h"
#include "app/presentation/group/create_group_screen.h"
#include "app/presentation/group_chat/group_chat_screen.h"
#include "app/presentation/tabs/main_screen.h"
#include "app/presentation/voice/add_voice_sheet.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/privacy_policy_dialog.h"
#include "fakeservice/fake_service.h"
#include "tests/chatpage/signed_in_app.h"


#include <functional>
#include <memory>

using namespace app;

namespace {

// Runs the phone-sized application window against an in-process service and measures where its
// widgets end up. Setup starts the service, renames the sample group, and only then builds the
// window, so the pages it pushes read the long name from the service. One test pushes chat pages
// through the router and the other opens dialogs from a table; both turn widget rectangles into
// window coordinates and collect mismatches as text, so one run can report several. The window and
// service are shared by the tests, so dialogs are closed and the router popped back to its first
// page between cases.
const QString kGroupId = QStringLiteral("group-long-name");

QString chatLocation()
{
    return routeLocation(QStringLiteral("/chat"), {{QStringLiteral("avatarCode"), QStringLiteral("AV1001")}});
}

QString groupLocation()
{
    return routeLocation(QStringLiteral("/group/chat"), {{QStringLiteral("groupId"), kGroupId}});
}

// `widget`'s rectangle in `window`'s coordinates.
QRect inWindow(const QWidget *widget, const QWidget *window)
{
    // mapTo needs `window` to be an ancestor of `widget`. The result is comparable with
    // window->rect(), which starts at (0,0).
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The walk begins at the parent, so a scroll area does not excuse itself, and it ends before
// `until`, so a scroll area that holds the examined root does not excuse the controls under it.
bool insideScrollArea(const QWidget *widget, const QWidget *until)
{
    for (const QWidget *w = widget->parentWidget(); w && w != until; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(w))
            return true;
    }
    return false;
}

// The controls under `root` (a scroll area's rows aside: they are clipped to it) that lie
// partly outside `area`, named for the failure message.
QStringList controlsOutside(QWidget *root, const QRect &area, const QWidget *window)
{
    QStringList outside;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        // The mask keeps widgets that Tab can reach: TabFocus, StrongFocus and WheelFocus carry
        // the bit, ClickFocus and NoFocus do not, so plain labels and containers are skipped.
        // isVisible() stays true for a shown widget that is pushed out of bounds, which is what
        // lets such a widget be caught here.
        if (!w->isVisible() || !(w->focusPolicy() & Qt::TabFocus) || insideScrollArea(w, root))
            continue;
        // The whole rectangle must be inside, though edges may touch. With an area 400 wide from
        // 0, a control 50 wide passes at x 350 (its last column is 399) and is reported at x 360
        // (its last column is 409).
        if (!area.contains(inWindow(w, window))) {
            const QString name = !w->accessibleName().isEmpty() ? w->accessibleName() : w->objectName();
            outside << QStringLiteral("%1 %2 at (%3,%4 %5x%6)")
                           .arg(QString::fromLatin1(w->metaObject()->className()), name)
                           .arg(inWindow(w, window).x())
                           .arg(inWindow(w, window).y())
                           .arg(w->width())
                           .arg(w->height());
        }
    }
    return outside;
}

}  // namespace

// The slots share one window and one service, so a slot must leave the router at its first page
// with no dialog shown. Members are destroyed in reverse order, which puts the window's end before
// that of the directory and the service it runs on.
class PhoneFitTest : public QObject {
    Q_OBJECT
    fakeservice::FakeService service;
    QTemporaryDir dir;
    std::unique_ptr<MyApp> window;
    const QSize phone = layoutWindow(AppLayout::phone).size;

    AppRouter *router() const { return window->router(); }

    // Dialogs are looked up as descendants of the window, visible ones only, since closed ones may
    // still exist as children. If several are visible the last one found is returned; null means
    // none is shown.
    PageDialog *shownDialog() const
    {
        PageDialog *shown = nullptr;
        for (PageDialog *d : window->findChildren<PageDialog *>()) {
            if (d->isVisible())
                shown = d;
        }
        return shown;
    }

    // Returns the page only once it is current, of the type asked for and visible. The wait runs
    // the event loop, so a page that appears after push() returns is still found; a refused
    // location, another page type or a timeout gives null, which callers must check.
    template <typename Page>
    Page *push(const QString &location)
    {
        if (!router()->push(location))
            return nullptr;
        Page *page = nullptr;
        if (!QTest::qWaitFor([&] { return (page = qobject_cast<Page *>(router()->currentPage())) && page->isVisible(); }))
            return nullptr;
        return page;
    }

    // Dialogs are finished with no result before pages are popped, so no dialog is still shown
    // when the page that opened it goes. Popping stops at depth 1, leaving the tabs. If a dialog
    // stays visible, QTRY_VERIFY records the failure and returns before the pops.
    void backToTabs()
    {
        for (PageDialog *d : window->findChildren<PageDialog *>())
            d->finish(std::nullopt);
        QTRY_VERIFY(!shownDialog());
        while (router()->depth() > 1)
            router()->pop();
    }

    // Names the sample group with a name far longer than the phone's header.
    bool nameGroupLong()
    {
        QNetworkAccessManager net;
        QNetworkRequest request(service.baseUrl().resolved(QUrl(QStringLiteral("/api/v2/zego/group-chat/group/update"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject body{{"groupId", kGroupId},
                               {"groupName", QStringLiteral("小镜的分身、林老师、周同学、陈师傅与他们的朋友们的长长的群聊")}};
        QNetworkReply *reply = net.post(request, QJsonDocument(body).toJson());
        // The post is asynchronous and `net` is local, so the event loop has to run here until the
        // reply is finished; returning earlier would destroy the manager and the request with it.
        const bool finished = QTest::qWaitFor([reply] { return reply->isFinished(); });
        // `finished` is needed as well as the error code, because a reply still under way also
        // reports NoError. The result is read before the reply is handed to deleteLater().
        const bool ok = finished && reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
        return ok;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The service has to be running first, since the rename that follows posts to its base
        // URL.
        QVERIFY(chatpagetest::startSamplesSignedIn(service, dir.path()));
        QVERIFY(nameGroupLong());
        ui::PrivacyPolicyDialog::hooks().initializeApp = nullptr;
        // The dialog's exit hook is replaced by one that does nothing, so that path cannot end the
        // test process.
        ui::PrivacyPolicyDialog::hooks().exitProcess = [](int) {};
        // The layout is chosen before MyApp is constructed, so the widgets are built for the phone
        // from the start.
        setCurrentLayout(AppLayout::phone);
        window = std::make_unique<MyApp>();
        window->resize(phone);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<MainScreen *>() && window->findChild<MainScreen *>()->isVisible(), 10000);
        // A visible consent dialog is ticked and agreed to as a user would do it. Left open, it
        // would be returned by shownDialog() in place of the dialog a case is waiting for.
        for (auto *consent : window->findChildren<ui::PrivacyPolicyDialog *>()) {
            if (!consent->isVisible())
                continue;
            consent->setTicked(true);
            consent->agreeButton()->click();
            QTRY_VERIFY(!consent->isVisible());
        }
        QTRY_VERIFY(!shownDialog());
        // Qt enlarges a top-level window whose layout needs more room than it was given, so an
        // exact match shows that the tabs themselves fit before any page is pushed.
        QCOMPARE(window->size(), phone);
    }

    void cleanupTestCase()
    {
        // The window goes first, while the phone layout and the replaced hooks are still in force;
        // then both global settings are put back.
        window.reset();
        setCurrentLayout(AppLayout::desktop);
        ui::PrivacyPolicyDialog::resetHooks();
    }

    // QtTest calls this after each test function, including one that returned early on a failed
    // check, so the next starts from the tabs.
    void cleanup() { backToTabs(); }

    // A chat pushed over the tabs asks for no more than the phone's width: the window keeps
    // it, every control of the page lies inside it, the input's toggles keep room for at
    // least an ellipsis and the group's title stops short of its header buttons.
    void aPushedChatKeepsThePhoneWidth()
    {
        QStringList faults;
        // Faults are gathered instead of failing at once, so a width problem in one page does not
        // hide those in the next.
        auto check = [&](const QString &what, QWidget *page) {
            // A page's layouts ask the window for their size through posted requests.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            if (window->width() != phone.width())
                faults << QStringLiteral("%1: the window is %2 wide").arg(what).arg(window->width());
            for (const QString &c : controlsOutside(page, window->rect(), window.get()))
                faults << what + QStringLiteral(": outside the window: ") + c;
        };

        ChatPage *chat = push<ChatPage>(chatLocation());
        QVERIFY(chat);
        check(QStringLiteral("chat"), chat);
        for (const char *name : {"toggleThinking", "toggleNetwork", "toggleAgent"}) {
            auto *pill = chat->findChild<QAbstractButton *>(QLatin1String(name));
            QVERIFY2(pill && pill->isVisible(), name);
            // A layout short of room can squeeze a button below its own minimum hint, so the
            // actual width is compared with the hint.
            if (pill->width() < pill->minimumSizeHint().width())
                faults << QStringLiteral("%1 is %2 wide, less than its ellipsis needs").arg(QLatin1String(name)).arg(pill->width());
        }
        // The first chat is removed so that the group chat is also measured directly over the
        // tabs.
        router()->pop();

        auto *group = push<GroupChatScreen>(groupLocation());
        QVERIFY(group);
        // The title is awaited because the group's name comes from the service. Only its beginning
        // is compared, which holds whether or not the label's text has been cut.
        QTRY_VERIFY(group->titleLabel()->text().startsWith(QStringLiteral("小镜的分身")));
        check(QStringLiteral("group chat"), group);
        QWidget *firstButton = nullptr;
        for (QWidget *w : group->findChildren<QWidget *>()) {
            if (w->isVisible() && w->accessibleName() == QStringLiteral("主播模式"))
                firstButton = w;
        }
        QVERIFY(firstButton);
        const QRect title = inWindow(group->titleLabel(), window.get());
        // QRect::right() is the last column inside the rectangle, so strict less-than lets the two
        // touch without overlapping. A title 60 wide at x 50 ends at 109: a button starting at 110
        // passes, one starting at 109 fails.
        QVERIFY2(title.right() < inWindow(firstButton, window.get()).left(),
                 qPrintable(QStringLiteral("the title ends at %1, the header's buttons start at %2")
                                .arg(title.right())
                                .arg(inWindow(firstButton, window.get()).left())));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // Each dialog and sheet the phone opens, through its own entry: it lies inside the
    // window in the form the phone shows it in, its page fits its box and no control of
    // it lies outside the box.
    void everyDialogFitsThePhoneWindow()
    {
        // One row of the table: `open` must lead to a PageDialog shown under the window, and
        // `form` is the form it is expected to take there. A new dialog is covered by adding a
        // row.
        struct Case {
            QString name;
            std::function<void()> open;
            PageDialogForm form;
        };
        // Gives null when the page does not appear. The openers then do nothing, and the loop
        // reports the case as one where nothing opened.
        auto edit = [this](bool voice) -> EditResourceScreen * {
            const QString path = voice ? QStringLiteral("/edit_voice_resource") : QStringLiteral("/edit_resource");
            return push<EditResourceScreen>(routeLocation(path, {{QStringLiteral("resourceId"), QStringLiteral("1")},
                                                                 {QStringLiteral("name"), QStringLiteral("资料")},
                                                                 {QStringLiteral("parentId"), QStringLiteral("1")},
                                                                 {QStringLiteral("userId"), QStringLiteral("1")}}));
        };
        // Held outside the openers because the dialog is measured after `open` has returned, and
        // the screen that opened it has to live until then. This screen is never pushed on the
        // router, so backToTabs() does not remove it.
        std::unique_ptr<DatingScreen> dating;
        const std::vector<Case> cases{
            {QStringLiteral("one-to-one history"),
             [this] {
                 if (auto *chat = push<ChatPage>(chatLocation()))
                     chat->handleHistoryTap();
             },
             PageDialogForm::sheet},
            {QStringLiteral("group history"),
             [this] {
                 if (auto *group = push<GroupChatScreen>(groupLocation()))
                     group->openHistory();
             },
             PageDialogForm::sheet},
            {QStringLiteral("dating form"),
             [&] {
                 dating = std::make_unique<DatingScreen>();
                 dating->content()->openInformation();
             },
             PageDialogForm::page},
            {QStringLiteral("match"),
             [&] {
                 dating = std::make_unique<DatingScreen>();
                 dating->content()->openMatch();
             },
             PageDialogForm::page},
            {QStringLiteral("member picker"),
             [this] {
                 if (auto *create = push<CreateGroupScreen>(QStringLiteral("/group/create")))
                     create->content()->addMembers();
             },
             PageDialogForm::box},
            {QStringLiteral("add-resource menu"), [] { showAddResourceMenu([](AddResourceOption) {}); }, PageDialogForm::sheet},
            {QStringLiteral("text sheet"),
             [&] {
                 if (auto *screen = edit(false))
                     screen->handleOption(AddResourceOption::addText);
             },
             PageDialogForm::sheet},
            {QStringLiteral("link sheet"),
             [&] {
                 if (auto *screen = edit(false))
                     screen->handleOption(AddResourceOption::pasteLink);
             },
             PageDialogForm::sheet},
            {QStringLiteral("voice note sheet"),
             [&] {
                 if (auto *screen = edit(true))
                     screen->openAdd();
             },
             PageDialogForm::sheet},
            {QStringLiteral("folder creation"),
             [] { HomeNavigation::current().pushForResult(QStringLiteral("/create_resource")); }, PageDialogForm::page},
            {QStringLiteral("add-voice sheet"),
             [] { voice::showAddVoiceSheet([](QString) -> QCoro::Task<bool> { co_return false; }); },
             PageDialogForm::sheet},
        };

        QStringList faults;
        // Taken once, before any dialog opens, so a case that widens the window is still measured
        // against the starting size.
        const QRect windowRect = window->rect();
        for (const Case &c : cases) {
            c.open();
            PageDialog *dialog = nullptr;
            // Opening may finish after the call returns, so the dialog is awaited. On a timeout
            // the case is recorded, its pages are popped and the remaining cases still run.
            if (!QTest::qWaitFor([&] { return (dialog = shownDialog()) != nullptr; })) {
                faults << c.name + QStringLiteral(": nothing opened");
                backToTabs();
                continue;
            }
            QCoreApplication::processEvents();
            const QRect box = inWindow(dialog->box(), window.get());
            const auto where = [](const QRect &r) {
                return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            };
            if (dialog->form() != c.form)
                faults << c.name + QStringLiteral(": shown in another form");
            if (!windowRect.contains(box))
                faults << c.name + QStringLiteral(": the box ") + where(box) + QStringLiteral(" leaves the window");
            // A sheet must share the window's last row and full width, while its height is free.
            // In a window 400 by 800, a sheet 300 high has to start at y 500, so that both
            // rectangles have 799 as their bottom.
            if (c.form == PageDialogForm::sheet
                && (box.bottom() != windowRect.bottom() || box.width() != windowRect.width()))
                faults << c.name + QStringLiteral(": the sheet ") + where(box) + QStringLiteral(" is not along the bottom");
            if (c.form == PageDialogForm::page && box != windowRect)
                faults << c.name + QStringLiteral(": the page ") + where(box) + QStringLiteral(" does not cover the window");
            // geometry() is relative to the page's parent, so filling the box means starting at
            // (0,0) with the box's size, wherever the box lies in the window.
            if (dialog->page()->geometry() != QRect(QPoint(0, 0), dialog->box()->size()))
                faults << c.name + QStringLiteral(": the page ") + where(dialog->page()->geometry())
                              + QStringLiteral(" does not fill its box");

            // The area here is the box, not the window, so a control that spills out of a small
            // box is reported even when it is still within the window.
            for (const QString &control : controlsOutside(dialog->page(), box, window.get()))
                faults << c.name + QStringLiteral(": outside the box: ") + control;
            if (window->width() != phone.width())
                faults << c.name + QStringLiteral(": the window widened to %1").arg(window->width());
            // The dialog is finished before the dating screen that opened it is destroyed; the
            // next case then starts with neither.
            backToTabs();
            dating.reset();
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

int main(int argc, char **argv)
{
    // The application object has to exist before any widget does and is declared first, so it also
    // outlives the test object.
    QApplication app(argc, argv);
    PhoneFitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "phone_fit_test.moc"
