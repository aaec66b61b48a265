// The real window over the sample service where pages, dialogs and tabs meet: a login kept
// without its user record still names the user in the footer; pages pushed from inside page
// dialogs go over them, and the dialogs come back with the keyboard when the page goes, by its
// back arrow or by Esc from wherever its keyboard is; a refused form keeps the keyboard; on the
// phone's tabs the keyboard follows the current tab, a held Esc is one press, and the exit
// hint lets presses through; today's poem over them holds the keys until closed.
#include "app/core/config/app_layout.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/utils/platform_utils.h"
#include "app/my_app.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/account/feedback_cubit.h"
#include "app/presentation/account/feedback_views.h"
#include "app/presentation/account/profile_cubit.h"
#include "app/presentation/account/profile_views.h"
#include "app/presentation/avatar_home/avatar_home_drawer.h"
#include "app/presentation/avatar_home/edit_avatar_base_screen.h"
#include "app/presentation/avatar_management/avatar_decoration_cubit.h"
#include "app/presentation/avatar_management/avatar_decoration_screen.h"
#include "app/presentation/avatar_management/charge_mode_cubit.h"
#include "app/presentation/avatar_management/charge_mode_screen.h"
#include "app/presentation/avatar_page/edit_avatar_page.h"
#include "app/presentation/edit_avatar/edit_avatar_screen.h"
#include "app/presentation/chat/chat_page.h"
#include "app/presentation/create_avatar/create_avatar_screen.h"
#include "app/presentation/group/group_info_edit_screen.h"
#include "app/presentation/explore/avatar_world_page.h"
#include "app/presentation/explore/desktop_follow_sidebar.h"
#include "app/presentation/explore/explore_avatar_search_screen.h"
#include "app/presentation/explore/explore_screen.h"
#include "app/presentation/explore/explore_search_screen.h"
#include "app/presentation/explore/explore_widgets.h"
#include "app/presentation/frame/frame_button.h"
#include "app/presentation/frame/setting_page.h"
#include "app/presentation/history/history_views.h"
#include "app/presentation/message/message_screen.h"
#include "app/presentation/mine/mine_screen.h"
#include "app/presentation/avatar_page/avatar_page.h"
#include "app/presentation/conversation/conversation_cubit.h"
#include "app/presentation/dating/dating_match_screen.h"
#include "app/presentation/dating/dating_screen.h"
#include "app/presentation/dating/dating_widgets.h"
#include "app/presentation/dating/universe_widget.h"
#include "app/presentation/chat/chat_page.h"
#include "app/presentation/dialogue/chat_message_cubit.h"
#include "app/presentation/chat/reward/reward_cubit.h"
#include "app/presentation/chat/reward/reward_popup.h"
#include "app/presentation/chat/share/chat_share_cubit.h"
#include "app/presentation/chat/share/chat_share_view.h"
#include "app/presentation/chat/share/export_menu_view.h"
#include "app/presentation/frame/main_page.h"
#include "app/presentation/group/group_info_edit_screen.h"
#include "app/presentation/group/group_setting_screen.h"
#include "app/presentation/login/login_screen.h"
#include "app/presentation/message/message_screen.h"
#include "app/presentation/login/login_widgets.h"
#include "app/presentation/paying/create_empty_avatar_screen.h"
#include "app/presentation/paying/member_screen.h"
#include "app/presentation/paying/pay_view.h"
#include "app/presentation/poem/daily_poem_widget.h"
#include "app/presentation/tabs/bottom_app_bar_view.h"
#include "app/presentation/tabs/main_screen.h"
#include "app/presentation/tabs/tab_cubit.h"
#include "app/di/service_locator.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/custom_tab_bar.h"
#include "app/ui/kit/desktop_bars.h"
#include "app/ui/kit/desktop_input_bar.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/image_preview.h"
#include "app/ui/kit/loading_dialog.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/snack_bar.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/account.h"
#include "fakeservice/samples/samples.h"
#include "tests/chatpage/signed_in_app.h"
#include "tests/keys/app_window.h"
#include "tests/support/focus_walk.h"
#include "tests/support/toast_support.h"
#include "tests/webviews/fake_web_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace app;
using testing_support::describeWidget;

namespace {

using keystest::named;
using keystest::shown;

// A way through the window to a control inside a page dialog whose press pushes a page.
// `open` brings the dialogs up as a user does and gives that control, null when it fails.
struct PushCase {
    // Starts each fault line of the case, followed by the way back in use, so a joined failure
    // message tells which of the rounds broke.
    QString name;
    // Runs anew for every way back, from a window with no dialog open, since the round before it
    // ends in closeDialogs(). A null result is recorded as "did not open" and the remaining ways
    // still run.
    std::function<QWidget *()> open;
    // Called by pushAndBack() with the control that `open` gave. A case whose control needs
    // something other than a left click can replace it; pushAndBack() expects exactly one page
    // more on the router afterwards.
    std::function<void(QWidget *)> press = [](QWidget *w) { QTest::mouseClick(w, Qt::LeftButton); };
};

// A page opened through the window; `open` does it and gives the text field its keyboard
// belongs in, null when the page never came.
struct OpenCase {
    QString name;
    AppLayout layout;
    // Called after homeOf(layout), so it starts from the bare home page. A null result ends that
    // case alone with "did not open".
    std::function<QWidget *()> open;
};

// The two kinds of text field have no common getter for their text, so both are tried. Null or
// another kind of widget gives an empty string, which typedInto() then reports as a fault, because
// an empty result cannot equal the old text plus "abc".
QString fieldText(const QWidget *field)
{
    if (auto *line = qobject_cast<const QLineEdit *>(field))
        return line->text();
    auto *block = qobject_cast<const QPlainTextEdit *>(field);
    return block ? block->toPlainText() : QString();
}

// What a user does beside an open menu; `act` gives what went wrong.
struct BesideCase {
    QString name;
    AppLayout layout;
    // Runs with a chat on screen and its attach menu open, the menu holding the keyboard. An empty
    // list means all went well; the caller puts the case's name before each line and checks by
    // itself that the menu has gone.
    std::function<QStringList()> act;
};

// A form whose submit can fail: `open` shows it with something to send and gives its submit;
// `holder` and `sending` tell when a send is out.
struct SubmitCase {
    QString name;
    AppLayout layout;
    // Besides giving the submit, it must leave something changed in the form and set the test's
    // shared `page`, because `holder` and `sending` cast that pointer back to their own page type.
    // A null submit or an unset `page` counts as a form that did not open.
    std::function<QAbstractButton *()> open;
    // Asked once per case, after `open`, for the object whose changed() signal is counted. Calling
    // it before `open` would read a `page` that is null or belongs to the case before.
    std::function<StateHolder *()> holder;
    // Read on every change of the holder. A send is counted where this turns from false to true,
    // so it has to stay true for the whole time that one send is out.
    std::function<bool()> sending;
    // With it set, a failure is looked for in the progress card first, and Esc must close that
    // card before the submit is expected to have the keyboard back.
    bool hasCard = false;  // the failure shows in the progress card, over the window
    // Shown only while no send runs: meanwhile the keyboard is on no control, and a send that
    // went through leaves it there.
    bool hiddenWhileSending = false;
};

}  // namespace

// All tests share one sample service and one window, and Qt Test runs the slots in the order they
// are declared, so a test may start with the window another one left. A test that depends on a
// fresh window calls openWindow(); the others go through homeOf() or closeDialogs(). Most helpers
// return lines of faults instead of failing at once, so that one broken case does not hide the
// rest of a table; the test joins the lines and fails at its end.
class WindowKeysTest : public QObject {
    Q_OBJECT
    fakeservice::FakeService service;
    // Holds the data folder of the signed-in samples and removes it when destroyed. It is declared
    // before `window`, and members are destroyed in reverse order, so the folder outlives the
    // window.
    QTemporaryDir dir;
    // In place from initTestCase(), before any window opens, until cleanupTestCase() has closed
    // the last one, so web pages opened in between show the fake surface that pageContent() looks
    // for.
    std::unique_ptr<FakeWebViewScope> webViews;
    // Null until the first openWindow(), and replaced by each later one. Widgets, pages and the
    // router taken from it belong to that window, so pointers kept across a reopening are stale.
    std::unique_ptr<MyApp> window;

    // Asks the present window each time, so the result follows a reopening. The window must exist.
    AppRouter *router() const { return window->router(); }
    // Looked up in the widget tree on each call, so it follows a reopening too. It is null when
    // the window holds no such page, which is why tests wait for frame() itself before asking
    // whether it is visible.
    MainPage *frame() const { return window->findChild<MainPage *>(); }

    // A page pushed over dialogs hides them without ending them, so being in the tree is not
    // enough: only visible ones count. The list keeps the order of the tree search, and callers
    // take last() as the dialog on top.
    QList<PageDialog *> shownDialogs() const
    {
        QList<PageDialog *> dialogs;
        for (PageDialog *d : window->findChildren<PageDialog *>()) {
            if (d->isVisible())
                dialogs << d;
        }
        return dialogs;
    }

    // The check returns from this helper alone: the test is marked as failed but its body goes on.
    // Callers therefore wait for the page they need before using it.
    void openWindow(AppLayout layout) { QVERIFY(keystest::reopenAppWindow(window, layout)); }

    // Brings the window back to its home page whatever state a case left, including one that
    // stopped halfway. With nothing open it changes nothing, so it can be called both before and
    // after a case.
    void closeDialogs()
    {
        // Hidden dialogs are ended as well as visible ones, without an answer. They go before the
        // pages, because a page that leaves brings the dialogs beneath it back into view.
        for (PageDialog *d : window->findChildren<PageDialog *>())
            d->finish(std::nullopt);
        // The home page is the first entry and stays: from depth 3, two pops lead to depth 1 and
        // the loop ends. Popping goes through the router directly, without the keys or arrows
        // under test.
        while (router()->depth() > 1)
            router()->pop();
        // Ending a dialog need not hide it at once, so the event loop runs until none is visible;
        // the next case would otherwise count leftovers as its own.
        QTRY_VERIFY(shownDialogs().isEmpty());
    }

    // The footer's avatar, the avatar page and its member card: the dialogs a user opens on the
    // way to the membership's documents.
    QWidget *openMemberCard()
    {
        QTest::mouseClick(frame()->userWidget()->avatarButton(), Qt::LeftButton);
        AvatarPage *page = nullptr;
        // Waits for the sidebar to have its avatar buttons and not just for the page to show, so
        // the click on the member card falls on a filled sidebar.
        if (!QTest::qWaitFor([&] { return (page = shown<AvatarPage>(window.get())) && !page->sidebar()->avatarButtons().isEmpty(); }))
            return nullptr;
        QTest::mouseClick(page->sidebar()->memberCard(), Qt::LeftButton);
        MemberScreen *member = nullptr;
        if (!QTest::qWaitFor([&] { return (member = shown<MemberScreen>(window.get())) != nullptr; }))
            return nullptr;
        // Returned as a plain widget: callers just search it for a named control. Both dialogs are
        // still open now, the avatar page with the member card over it.
        return member;
    }

    // Pushes with `press` from inside `below`, then goes back with `back`; `below` must come back
    // shown, with the keyboard. Returns what went wrong.
    QStringList pushAndBack(const QString &what, QWidget *below, QWidget *control, const std::function<void(QWidget *)> &press,
                            const std::function<void()> &back)
    {
        // Checks both halves of the trip. While the page is up, no dialog may be visible, no layer
        // may hold the keys and the focus must be out of `below`; after `back`, the depth must be
        // the old one and `below` visible with the keyboard. Faults are gathered as long as the
        // next check still makes sense; it returns early when nothing was pushed or `below` is
        // gone.
        QStringList faults;
        // Going back may destroy what lay beneath. A guarded pointer turns null then, so that
        // outcome is reported as a fault instead of reading a dead widget.
        const QPointer<QWidget> shownBelow(below);
        const int depth = router()->depth();
        press(control);
        // One page more is required, and it has to be visible: pushing from depth 1 must give
        // depth 2. The depth alone could change before the page is on screen.
        if (!QTest::qWaitFor([&] { return router()->depth() == depth + 1 && router()->currentPage()->isVisible(); }))
            return {what + QStringLiteral(": nothing was pushed")};
        // Kept for comparing addresses after going back, not for use: the page may be destroyed by
        // then.
        QWidget *pushed = router()->currentPage();
        if (!shownDialogs().isEmpty())
            faults << what + QStringLiteral(": a dialog still shows over the pushed page");
        // A dialog hidden under the page could still claim the keys although nobody sees it. No
        // layer may be the holder while the pushed page is on top.
        if (QWidget *holder = ui::focusHolderOf(window.get()))
            faults << what + QStringLiteral(": the keyboard is held by ") + describeWidget(holder);
        if (shownBelow && shownBelow->isAncestorOf(QApplication::focusWidget()))
            faults << what + QStringLiteral(": what lies beneath has the focus");
        back();
        // If the way back did not work, the fault is noted and the page popped by hand, so that
        // the checks below and the next round start from the right depth.
        if (!QTest::qWaitFor([&] { return router()->depth() == depth; }, 5000)) {
            faults << what + QStringLiteral(": back left the pushed page on top");
            while (router()->depth() > depth)
                router()->pop();
        }
        // The depth could be right while the wrong page was taken away, so the current page is
        // compared as well.
        if (router()->currentPage() == pushed)
            faults << what + QStringLiteral(": the pushed page is still current");
        // The last check reads `below`, so it is pointless once that is gone or still hidden after
        // two seconds. The guard is tested again inside the wait because the widget can be
        // destroyed while events run.
        if (!shownBelow || !QTest::qWaitFor([&] { return shownBelow && shownBelow->isVisible(); }, 2000))
            return faults << what + QStringLiteral(": what it was pushed from did not come back");
        QWidget *focus = QApplication::focusWidget();
        // Two places are accepted: a control inside `below`, or the dialog that carries `below`,
        // which takes the keyboard when none of its controls does. A null focus is in neither and
        // is reported.
        if (!shownBelow->isAncestorOf(focus) && (!PageDialog::of(shownBelow) || focus != PageDialog::of(shownBelow)))
            faults << what + QStringLiteral(": it came back without the keyboard, which is at ") + describeWidget(focus);
        return faults;
    }

    // Esc closes the dialogs one by one, from the top.
    QStringList escapeDialogs(const QString &what)
    {
        // The number of dialogs is fixed before the first key, and each Esc must take away exactly
        // one. With two open, the first must leave 1 and the second 0; one Esc that closed both
        // would be a fault.
        QStringList faults;
        for (int i = 0, n = int(shownDialogs().size()); i < n; ++i) {
            QWidget *focus = QApplication::focusWidget();
            // The key goes where a real one would: to the focused control, or to the window when
            // nothing has the focus. Sending it straight to a dialog would hide a lost focus.
            QTest::keyClick(focus ? focus : window.get(), Qt::Key_Escape);
            if (!QTest::qWaitFor([&] { return int(shownDialogs().size()) == n - i - 1; }, 5000)) {
                faults << what + QStringLiteral(": Esc did not close the dialog at ") + describeWidget(focus);
                // Once one dialog resists, the expected counts of the later rounds no longer fit,
                // and each would add a fault that says nothing new.
                break;
            }
        }
        return faults;
    }

    // A click on a conversation, one into the chat input and typed keys reach that input.
    QStringList typeIntoChat(const QString &what)
    {
        // Used after dialogs have closed, to prove that nothing unseen still holds the keys. It
        // clicks and types just as a user would, then leaves the field empty for the next round.
        ConversationCubit *list = frame()->conversationCubit();
        if (!QTest::qWaitFor([&] { return !list->state().conversations.isEmpty(); }))
            return {what + QStringLiteral(": no conversations")};
        ui::ConversationListView *rows = frame()->conversationBar()->listView();
        // An item view takes its mouse events in the viewport, and visualRect() is in the
        // viewport's coordinates, so the click goes there and not to the view itself.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
        QPlainTextEdit *field = nullptr;
        // The pane is asked for again on each round of the wait, since opening a conversation can
        // replace its widget. Until there is a pane with a visible field, the result stays null or
        // hidden and the wait goes on.
        if (!QTest::qWaitFor([&] {
                field = frame()->paneWidget() ? frame()->paneWidget()->findChild<QPlainTextEdit *>(QStringLiteral("inputField"))
                                              : nullptr;
                return field && field->isVisible();
            }))
            return {what + QStringLiteral(": the conversation's chat has no input")};
        // Text already in the field would make the exact comparison with "hello" fail although the
        // keys arrived.
        field->clear();
        QTest::mouseClick(field->viewport(), Qt::LeftButton);
        // The letters go to whatever holds the focus, not to `field`. Sent to the field directly
        // they would arrive even when the click had failed to give it the keyboard, and the test
        // would prove nothing.
        QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), QStringLiteral("hello"));
        if (field->toPlainText() != QLatin1String("hello"))
            return {what + QStringLiteral(": the chat input holds \"") + field->toPlainText() + QStringLiteral("\"; focus at ")
                    + describeWidget(QApplication::focusWidget())};
        field->clear();
        return {};
    }

    // The back arrow of the page on top: the kit's arrow, or a round navigation button named so.
    QWidget *backArrow() const
    {
        // Hidden arrows are passed over, as a page can hold more than one. The kit's own arrow is
        // looked for first, and a navigation item is accepted just when its accessible name says
        // it goes back.
        for (ui::BackButton *b : router()->currentPage()->findChildren<ui::BackButton *>()) {
            if (b->isVisible())
                return b;
        }
        for (ui::NavigationItem *b : router()->currentPage()->findChildren<ui::NavigationItem *>()) {
            if (b->isVisible() && b->accessibleName() == QStringLiteral("返回"))
                return b;
        }
        // The warning gives the reason in the log. The callers do without the arrow, and the fault
        // then shows as a page that was not left.
        qWarning() << "no back arrow on" << router()->currentLocation();
        return nullptr;
    }

    // Without an arrow no press happens, and pushAndBack() reports that the page is still on top.
    void pressBackArrow()
    {
        if (QWidget *arrow = backArrow())
            QTest::mouseClick(arrow, Qt::LeftButton);
    }

    // What the page on top shows: its web page, else its last text field.
    QWidget *pageContent() const
    {
        QWidget *page = router()->currentPage();
        // The fake web view's surface stands for the content of a web page. It is preferred when
        // visible; otherwise the page is taken to be a form and its fields are searched.
        if (auto *surface = page->findChild<QWidget *>(QStringLiteral("fakeSurface")); surface && surface->isVisible())
            return surface;
        QWidget *field = nullptr;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            // Each visible match overwrites the one before, so the last in the search order stays.
            // A page without a surface or a field gives null, and the callers then leave the focus
            // where it was.
            if ((qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)) && w->isVisible())
                field = w;
        }
        return field;
    }

    // A press on the page on top where no control is: on its first line of text.
    void clickBackground()
    {
        for (QLabel *label : router()->currentPage()->findChildren<QLabel *>()) {
            if (label->isVisible() && !label->text().isEmpty()) {
                // The point is 2 pixels in from the left edge and halfway down: for a label 20
                // high, (2, 10). It is where the label begins, and so away from any control
                // further along the row.
                QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, label->height() / 2));
                return;
            }
        }
        // With no visible text nothing is pressed; the Esc that follows is still sent, from where
        // the keyboard already is.
        qWarning() << "no text on" << router()->currentLocation();
    }

    // Esc where the keyboard is: the focused control, else the window itself.
    static void pressEscape(QWidget *window)
    {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window, Qt::Key_Escape);
    }

    // The ways back from a page pushed full-window on the desktop: its back arrow, and Esc
    // wherever its keyboard is.
    std::vector<std::pair<QString, std::function<void()>>> desktopBacks()
    {
        // The lambdas keep this plain pointer, so the list is valid for the present window and has
        // to be built again after a reopening. Each entry puts the keyboard in a different place
        // first; the second half of the pair is what pushAndBack() calls as `back`.
        QWidget *w = window.get();
        return {
            {QStringLiteral("its back arrow"), [this] { pressBackArrow(); }},
            {QStringLiteral("Esc on its back arrow"),
             [this, w] {
                 // The reason given is Tab, as if the user had walked there, so the arrow is
                 // treated as reached from the keyboard.
                 if (QWidget *arrow = backArrow())
                     arrow->setFocus(Qt::TabFocusReason);
                 pressEscape(w);
             }},
            {QStringLiteral("Esc in the page"),
             [this, w] {
                 if (QWidget *content = pageContent())
                     content->setFocus(Qt::MouseFocusReason);
                 pressEscape(w);
             }},
            {QStringLiteral("Esc after a click on its background"),
             [this, w] {
                 // The content gets the focus first so that the press on the background has
                 // something to take it from. Esc must then work whether the press moved the focus
                 // or left it.
                 if (QWidget *content = pageContent())
                     content->setFocus(Qt::MouseFocusReason);
                 clickBackground();
                 pressEscape(w);
             }},
            {QStringLiteral("Esc with the keyboard nowhere"),
             [w] {
                 // Leaves the window with no focused control, the state in which a key event
                 // reaches the window and no page widget.
                 if (QWidget *focus = QApplication::focusWidget())
                     focus->clearFocus();
                 // Sent to the window outright, since there is no focused control to ask for.
                 QTest::keyClick(w, Qt::Key_Escape);
             }},
        };
    }

    // The dating screen's match, through the screen's own entry; the match screen once it has a partner.
    DatingMatchScreen *openMatch()
    {
        // Pushed as an ordinary page, so the match screen ends up above it on the router: closing
        // the match must lead back to this dating screen.
        auto *dating = new DatingScreen;
        // Any step that fails gives null, and pages already pushed stay until the next
        // closeDialogs() or openWindow().
        if (!router()->pushPage(dating))
            return nullptr;
        DatingMatchScreen *match = nullptr;
        if (!QTest::qWaitFor([&] { return dating->isVisible(); }))
            return nullptr;
        dating->content()->openMatch();
        // The screen can show before it has a partner. Its chat button being both visible and
        // enabled is taken as the sign that there is one to talk to.
        if (!QTest::qWaitFor([&] {
                return (match = shown<DatingMatchScreen>(window.get())) && match->chatButton()->isVisible()
                       && match->chatButton()->isEnabled();
            }))
            return nullptr;
        return match;
    }

    // The window of `layout`, past today's poem on the phone, with nothing open over its home.
    void homeOf(AppLayout layout)
    {
        const bool phone = layout == AppLayout::phone;
        // The kind of the present window is read from its tree: a MainScreen means phone. With a
        // desktop window and phone asked for, false differs from true and the window is reopened;
        // when both agree it is kept, which saves a start per case.
        if (!window || (window->findChild<MainScreen *>() != nullptr) != phone) {
            openWindow(layout);
            if (phone)
                QVERIFY(keystest::seeTodaysPoem(window.get()));
        }
        // Needed for a kept window, where the case before may have left pages or dialogs, and
        // harmless on a new one.
        closeDialogs();
        if (!phone)
            QTRY_VERIFY(frame() && frame()->isVisible());
    }

    // The page on top once shown, when it is a T.
    template <typename T>
    T *pageOnTop()
    {
        T *page = nullptr;
        // Asks for the current page on every round, because a push may still be settling. A page
        // of another type casts to null and the wait goes on until it times out, which gives null.
        return QTest::qWaitFor([&] { return (page = qobject_cast<T *>(router()->currentPage())) && page->isVisible(); })
                   ? page
                   : nullptr;
    }

    // A click on the phone's tab at `index`; its page once shown.
    template <typename T>
    T *phoneTab(int index)
    {
        // The window has to be a phone one, as the MainScreen is used without a check.
        BottomAppBarView *bar = window->findChild<MainScreen *>()->bottomBar();
        // The rectangle comes from the bar, but the press has to reach the tab's own widget, so
        // the child at the middle of that rectangle is clicked. The indexes used here are 1 for
        // ExploreScreen, 2 for MessageView and 3 for MineScreen.
        QTest::mouseClick(bar->childAt(bar->itemRect(index).center()), Qt::LeftButton);
        T *page = nullptr;
        return QTest::qWaitFor([&] { return (page = shown<T>(window.get())) != nullptr; }) ? page : nullptr;
    }

    // A click on `control` once it shows; false when it never does.
    static bool clickOnceShown(QWidget *control)
    {
        // Null is accepted and answered with false, so a caller can pass on the result of a lookup
        // that may have failed without testing it first.
        if (!control || !QTest::qWaitFor([&] { return control->isVisible(); }))
            return false;
        QTest::mouseClick(control, Qt::LeftButton);
        return true;
    }

    // The phone's 发现 on its 精选分身, by clicks.
    ExploreScreen *featuredTab()
    {
        auto *explore = phoneTab<ExploreScreen>(1);
        QWidget *tab = nullptr;
        // The tab bar may not exist yet when the screen first shows, so bar, tab and visibility
        // are all asked again on each round before the tab at index 1 is clicked.
        if (!explore || !QTest::qWaitFor([&] {
                ui::CustomTabBar *bar = explore->content()->tabBar();
                return bar && (tab = bar->tab(1)) && tab->isVisible();
            }))
            return nullptr;
        QTest::mouseClick(tab, Qt::LeftButton);
        // Reached when the page's type has changed, not when the tab was clicked: the content
        // behind the tab may come later than the press.
        return QTest::qWaitFor([&] { return qobject_cast<ExploreFeaturedTab *>(explore->content()->currentPage()); }) ? explore
                                                                                                                      : nullptr;
    }

    // The first conversation's chat, opened by a click: in the desktop's pane, or pushed from
    // the phone's 消息.
    ChatPage *openFirstChat(AppLayout layout)
    {
        // Both layouts show the same kind of list, so just the way to it differs; from there the
        // click and the wait are shared.
        ui::ConversationListView *rows = nullptr;
        if (layout == AppLayout::phone) {
            auto *messages = phoneTab<MessageView>(2);
            rows = messages ? messages->listView() : nullptr;
        } else {
            rows = frame()->conversationBar()->listView();
        }
        // An empty model has no row 0 to click, so the rows have to arrive first. On the phone
        // `rows` is null when the message tab did not come.
        if (!rows || !QTest::qWaitFor([&] { return rows->model() && rows->model()->rowCount() > 0; }))
            return nullptr;
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
        ChatPage *chat = nullptr;
        // The chat counts as open once its history control can be found by name, so the callers
        // can press things in its header right away.
        return QTest::qWaitFor([&] { return (chat = shown<ChatPage>(window.get())) && named(chat, QStringLiteral("对话历史")); })
                   ? chat
                   : nullptr;
    }

    // More than one menu of this name can be in the tree, for instance from chats opened earlier,
    // so the visible one is picked instead of the first. Null means no menu is open.
    QWidget *shownAttachMenu() const
    {
        for (QWidget *w : window->findChildren<QWidget *>(QStringLiteral("attachMenu"))) {
            if (w->isVisible())
                return w;
        }
        return nullptr;
    }

    // Where the keyboard is: the focused control, else the window.
    QWidget *keyTarget() const
    {
        QWidget *focus = QApplication::focusWidget();
        return focus ? focus : window.get();
    }

    // "abc" typed at once where the keyboard is lands at the end of `field`.
    QStringList typedInto(const QString &what, QWidget *field) const
    {
        // The old text is taken first so that fields with a starting value can be checked too. A
        // field holding "群" must end as "群abc"; "abc群" would mean that the keyboard came with the
        // cursor at the wrong end, and an unchanged "群" that the letters went elsewhere.
        const QString before = fieldText(field);
        QTest::keyClicks(keyTarget(), QStringLiteral("abc"));
        if (fieldText(field) == before + QStringLiteral("abc"))
            return {};
        return {what + QStringLiteral(": the field holds \"") + fieldText(field) + QStringLiteral("\"; the keyboard is at ")
                + describeWidget(QApplication::focusWidget())};
    }

private Q_SLOTS:
    // The service and the sample sign-in come first, as the window reads both when it starts; then
    // the fake web views, and last the step past the consent. A failure here makes Qt Test skip
    // the tests.
    void initTestCase()
    {
        QVERIFY(chatpagetest::startSamplesSignedIn(service, dir.path()));
        webViews = std::make_unique<FakeWebViewScope>();
        QVERIFY(keystest::startPastTheConsent());
    }

    // The window goes before the fake web views, since pages in it may still be showing one.
    void cleanupTestCase()
    {
        keystest::closeAppWindow(window);
        webViews.reset();
    }

    // The sample sign-in kept the login but no user record, as a new data folder does: the
    // footer still names the signed-in user.
    void theFooterNamesAKeptLogin()
    {
        openWindow(AppLayout::desktop);
        QTRY_VERIFY(frame() && frame()->isVisible());
        // Retried rather than read once, as the name can arrive after the footer is already
        // visible.
        QTRY_COMPARE(frame()->userWidget()->displayedName(), QStringLiteral("小镜"));
    }

    // Desktop: every page pushed from inside a dialog goes over it; its back arrow brings the
    // dialogs back with the keyboard; closed with Esc, they leave the frame's chat to the keys.
    void theDesktopDialogsComeBackUnderAPushedPage()
    {
        // Three cases times five ways back make fifteen rounds. Each opens its dialogs again from
        // the footer, since the round before has closed them.
        openWindow(AppLayout::desktop);
        QTRY_VERIFY(frame() && frame()->isVisible());
        const std::vector<PushCase> cases{
            {QStringLiteral("会员卡, 《使用条款》"),
             [&]() -> QWidget * {
                 QWidget *member = openMemberCard();
                 return member ? named(member, QStringLiteral("使用条款")) : nullptr;
             }},
            {QStringLiteral("会员续费, 《使用条款》"),
             [&]() -> QWidget * {
                 // Goes one dialog deeper than the case above: the renewal is pressed in the
                 // member card and the link looked for in the payment view that follows. Each step
                 // that fails gives null, so the round is reported as not opened.
                 QWidget *member = openMemberCard();
                 QWidget *renew = member ? named(member, QStringLiteral("会员续费")) : nullptr;
                 if (!renew)
                     return nullptr;
                 QTest::mouseClick(renew, Qt::LeftButton);
                 PayView *pay = nullptr;
                 if (!QTest::qWaitFor([&] { return (pay = shown<PayView>(window.get())) != nullptr; }))
                     return nullptr;
                 return named(pay, QStringLiteral("使用条款"));
             }},
            {QStringLiteral("分身页, \"+\""),
             [&]() -> QWidget * {
                 QTest::mouseClick(frame()->userWidget()->avatarButton(), Qt::LeftButton);
                 AvatarPage *page = nullptr;
                 if (!QTest::qWaitFor([&] { return (page = shown<AvatarPage>(window.get())) != nullptr; }))
                     return nullptr;
                 // The control is the sidebar's own add button, so here one dialog, the avatar
                 // page, is what must hide and come back.
                 return page->sidebar()->addButton();
             }},
        };
        QStringList faults;
        for (const PushCase &c : cases) {
            for (const auto &[way, back] : desktopBacks()) {
                const QString what = c.name + QStringLiteral(", back with ") + way;
                QWidget *control = c.open();
                if (!control) {
                    faults << what + QStringLiteral(": did not open");
                    // The failed opening may have stopped with a dialog already up, which has to
                    // go before the next way is tried.
                    closeDialogs();
                    continue;
                }
                // A control was found but no dialog shows, so there is nothing whose return could
                // be checked.
                if (shownDialogs().isEmpty()) {
                    faults << what + QStringLiteral(": no dialog open");
                    continue;
                }
                // The page of the top dialog is what must come back with the keyboard, since the
                // press was made inside it.
                faults << pushAndBack(what, shownDialogs().last()->page(), control, c.press, back);
                // The dialogs have to be able to close from the keyboard after their return, which
                // would fail if the page had left the focus outside them.
                faults << escapeDialogs(what);
                closeDialogs();
                // The last part of the round, with everything closed: a dialog that still held the
                // keys unseen would swallow the letters.
                faults << typeIntoChat(what);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // Desktop: "创建并支付" refused (no invite code, or one the service refuses) leaves the
    // keyboard in the form, on the button pressed, and Esc from there leaves the page.
    void theCreationPageKeepsTheKeyboardAfterARefusal()
    {
        // A desktop window left by the test before is used again, provided its frame is on screen;
        // the pages left in it are closed below.
        if (!window || !frame() || !frame()->isVisible())
            openWindow(AppLayout::desktop);
        closeDialogs();
        QTRY_VERIFY(frame() && frame()->isVisible());
        const std::vector<std::pair<QString, std::function<void(QWidget *)>>> presses{
            {QStringLiteral("a click"), [](QWidget *b) { QTest::mouseClick(b, Qt::LeftButton); }},
            {QStringLiteral("Space"),
             [](QWidget *b) {
                 // The description field has the focus at this moment, and a key acts on a focused
                 // button, so the focus is moved as Tab would move it. The click above needs no
                 // such step.
                 b->setFocus(Qt::TabFocusReason);
                 QTest::keyClick(b, Qt::Key_Space);
             }},
        };
        QStringList faults;
        // Two codes times two ways to press give four rounds, each on a newly pushed page.
        for (const QString &code : {QString(), QStringLiteral("WRONG1")}) {
            for (const auto &[how, press] : presses) {
                const QString what = (code.isEmpty() ? QStringLiteral("no invite code") : code) + QStringLiteral(", ") + how;
                // Without a code the parameter is left out altogether instead of being sent as an
                // empty one.
                QVERIFY(router()->push(code.isEmpty() ? routeLocation(QStringLiteral("/create_empty_avatar"))
                                                      : routeLocation(QStringLiteral("/create_empty_avatar"),
                                                                      {{QStringLiteral("code"), code}})));
                CreateEmptyAvatarScreen *page = nullptr;
                QTRY_VERIFY((page = qobject_cast<CreateEmptyAvatarScreen *>(router()->currentPage())) && page->isVisible());
                window->activateWindow();
                // The hasFocus() check that follows needs an active window: a widget in an
                // inactive one cannot have the application's focus.
                QVERIFY(QTest::qWaitForWindowActive(window.get()));
                QTRY_VERIFY(page->nameField()->hasFocus());  // where the page starts
                page->nameField()->setText(QStringLiteral("小橘"));
                page->descriptionField()->setPlainText(QStringLiteral("傲娇的橘猫"));
                // Moves the focus off the field the page starts in and away from the button, so
                // finding it on the button later is the result of the press.
                page->descriptionField()->setFocus(Qt::TabFocusReason);
                ToastOverlayHost *toasts = ToastOverlayHost::current();
                // Earlier rounds raised the same message, and their toasts may still be listed.
                // The number before the press is what has to be exceeded: with 1 there already,
                // the wait is for 2.
                const qsizetype refusals = testing_support::toastMessages(toasts).count(QStringLiteral("邀请码无效"));
                press(page->submitButton());
                // The message alone is not the end: the button must have stopped being busy too,
                // because where the focus goes is settled when the attempt is over.
                if (!QTest::qWaitFor([&] {
                        return testing_support::toastMessages(toasts).count(QStringLiteral("邀请码无效")) > refusals
                               && !page->submitButton()->isBusy();
                    })) {
                    faults << what + QStringLiteral(": not refused");
                }
                if (QApplication::focusWidget() != page->submitButton())
                    faults << what + QStringLiteral(": the keyboard went to ")
                                  + (QApplication::focusWidget() ? describeWidget(QApplication::focusWidget())
                                                                 : QStringLiteral("nothing"));
                // Sent from where the focus is now, so a keyboard lost in the refusal would show
                // here as well, as a page that Esc does not leave.
                pressEscape(window.get());
                if (!QTest::qWaitFor([&] { return router()->depth() == 1; }, 3000)) {
                    faults << what + QStringLiteral(": Esc left the page on top");
                    // Leaves by hand after a fault, so the next round pushes its page from the
                    // home page again.
                    while (router()->depth() > 1)
                        router()->pop();
                }
                QTRY_VERIFY(frame()->isVisible());
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // Phone: today's poem covers the tabs with the keyboard on its "✕": Tab stays there and
    // Return closes it; nothing beneath took a key, and the exit hint never armed.
    void thePhonePoemClosesOnReturn()
    {
        openWindow(AppLayout::phone);
        auto *tabs = window->findChild<MainScreen *>();
        QTRY_VERIFY(tabs && tabs->isVisible());
        DailyPoemWidget *poem = nullptr;
        // The card comes some time after the tabs, and it is given ten seconds in place of the
        // usual five. Both the pointer and its visibility are asked for, as the card may exist
        // before it shows.
        QTRY_VERIFY_WITH_TIMEOUT((poem = tabs->poemCard()) && poem->isVisible(), 10000);
        QWidget *close = poem->closeButton();
        QTRY_COMPARE(QApplication::focusWidget(), close);
        // With a single stop in the card, forward and backward Tab must both lead to that same
        // button. Any other result would mean the tabs beneath are in the chain.
        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab}) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QCOMPARE(QApplication::focusWidget(), close);
        }
        QTest::keyClick(close, Qt::Key_Return);
        // The card has to be gone from the screen's own record, not just hidden.
        QTRY_VERIFY(!tabs->poemCard());
        // Return pressed the close button and nothing else: had it also reached the tabs beneath,
        // this drawer could have opened.
        QVERIFY(!shown<AvatarDrawerOverlay>(window.get()));
        // The cubit's config is set while the exit hint is armed, so an empty one shows that no
        // key got through to the tabs.
        QVERIFY(!serviceLocator().get<TabCubit>()->state().config);
    }

    // Phone: in the base editor Tab goes from the back arrow to 保存 beside it, then into the form.
    void thePhoneBaseEditorTabsAlongItsTopBar()
    {
        openWindow(AppLayout::phone);
        QVERIFY(keystest::seeTodaysPoem(window.get()));
        QVERIFY(router()->push(routeLocation(QStringLiteral("/edit_avatar_base"), {{QStringLiteral("avatarCode"), QStringLiteral("AV2004")}})));
        EditAvatarBaseScreen *screen = nullptr;
        // The form fills itself after it shows. Typing before its data is in and the loading is
        // over could be overwritten by the values that arrive.
        QTRY_VERIFY((screen = qobject_cast<EditAvatarBaseScreen *>(router()->currentPage())) && screen->isVisible()
                    && screen->form()->cubit()->state().isDataInitialized && !screen->form()->cubit()->state().isLoading);
        QLineEdit *greeting = screen->form()->greetingField();
        // End first, so the character is added to the text. One changed character is enough for
        // the form to have something to save, and the save button waited for next depends on that.
        QTest::keyClick(greeting, Qt::Key_End);
        QTest::keyClicks(greeting, QStringLiteral("!"));
        QTRY_VERIFY(screen->saveButton()->isVisible());
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QWidget *back = screen->findChild<ui::CustomNavigationBar *>()->backButton();
        back->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(back->hasFocus());
        // Two steps on from the back arrow: first the save button in the same bar, then the
        // greeting field. Without the save button visible the walk would have gone straight into
        // the form.
        QCOMPARE(testing_support::walkTabChain(2), (QList<QWidget *>{screen->saveButton(), greeting}));
        // The same border crossed backward, so both directions agree on where the button stands.
        QTest::keyClick(greeting, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), screen->saveButton());
        // Down the form: 语音介绍, then the voice tiles under it.
        QPlainTextEdit *brief = nullptr;
        for (QPlainTextEdit *field : screen->form()->findChildren<QPlainTextEdit *>())
            if (field->accessibleName() == QStringLiteral("语音介绍"))
                brief = field;
        QVERIFY(brief);
        // The tiles are built from data that arrives later; an empty list would make the walk zero
        // steps long and the comparison pass without proving anything.
        QTRY_VERIFY(!screen->form()->voiceTiles().isEmpty() && screen->form()->voiceTiles().first()->isVisible());
        brief->setFocus(Qt::TabFocusReason);
        // Copied into a list of plain widgets so that it can be compared with the walk, which
        // returns that type. The walk takes as many steps as there are tiles, so order and
        // completeness are checked together.
        QList<QWidget *> tiles(screen->form()->voiceTiles().cbegin(), screen->form()->voiceTiles().cend());
        const QList<QWidget *> walked = testing_support::walkTabChain(int(tiles.size()));
        QStringList names;
        for (QWidget *w : walked) names << describeWidget(w);
        QVERIFY2(walked == tiles, qPrintable(names.join(QStringLiteral(", "))));
        closeDialogs();
    }

    // Each form whose submit can fail, the service unreachable: Return on the focused submit
    // (a second press while it is out sends nothing) reports the failure, and the keyboard is
    // on the submit again with its ring (where a card tells the failure, on the card's default
    // first, and back on the submit once the card is closed); a second Return sends once more.
    // A submit shown only while nothing is out hides meanwhile with the keyboard on no control,
    // and a send that goes through leaves it there. The card stays centred as it grows.
    void aFailedSubmitKeepsTheKeyboardOnItsSubmit()
    {
        // The checks return from this lambda alone, so the `open` functions still test the state
        // of their page after calling it.
        const auto pushed = [this](QWidget *page) {
            QVERIFY(router()->pushPage(page));
            QTRY_VERIFY(page->isVisible());
        };
        // Shared by all cases: each `open` stores its page here, and the other two functions cast
        // it back. It turns null when the page is destroyed, which the counting below relies on to
        // ignore late changes.
        QPointer<QWidget> page;
        // The two layouts differ in the class of the page but have one view type in common, so one
        // function builds both cases. The layout is captured by value because the argument is gone
        // by the time the case runs.
        const auto feedback = [&](AppLayout layout) {
            return SubmitCase{
                QStringLiteral("问题反馈 ") + (layout == AppLayout::desktop ? QStringLiteral("desktop") : QStringLiteral("phone")),
                layout,
                [&, layout]() -> QAbstractButton * {
                    // Both branches of the choice need one type, hence the cast of the first to
                    // the common view.
                    account::FeedbackView *view = layout == AppLayout::desktop
                                                      ? static_cast<account::FeedbackView *>(new account::FeedbackPage)
                                                      : new account::FeedbackScreen;
                    page = view;
                    pushed(view);
                    view->descriptionField()->setPlainText(QStringLiteral("按钮点不动"));
                    return view->submitButton();
                },
                [&] { return static_cast<StateHolder *>(static_cast<account::FeedbackView *>(page.data())->cubit()); },
                [&] { return static_cast<account::FeedbackView *>(page.data())->cubit()->state().isLoading; }};
        };
        const std::vector<SubmitCase> cases{
            feedback(AppLayout::desktop),
            feedback(AppLayout::phone),
            {QStringLiteral("分身基础编辑 phone"), AppLayout::phone,
             [&]() -> QAbstractButton * {
                 if (!router()->push(routeLocation(QStringLiteral("/edit_avatar_base"), {{QStringLiteral("avatarCode"), QStringLiteral("AV2004")}})))
                     return nullptr;
                 EditAvatarBaseScreen *screen = nullptr;
                 if (!QTest::qWaitFor([&] {
                         screen = qobject_cast<EditAvatarBaseScreen *>(router()->currentPage());
                         return screen && screen->isVisible() && screen->form()->cubit()->state().isDataInitialized
                                && !screen->form()->cubit()->state().isLoading;
                     }))
                     return nullptr;
                 page = screen;
                 // Makes the form differ from what was loaded; without a change the button would
                 // not be there to press.
                 QTest::keyClick(screen->form()->greetingField(), Qt::Key_End);
                 QTest::keyClicks(screen->form()->greetingField(), QStringLiteral("!"));
                 return qobject_cast<QAbstractButton *>(screen->saveButton());
             },
             [&] { return static_cast<StateHolder *>(static_cast<EditAvatarBaseScreen *>(page.data())->form()->cubit()); },
             [&] { return static_cast<EditAvatarBaseScreen *>(page.data())->form()->cubit()->state().isLoading; }, true, true},
            {QStringLiteral("编辑分身"), AppLayout::desktop,
             [&]() -> QAbstractButton * {
                 if (!router()->push(routeLocation(QStringLiteral("/edit_avatar"), {{QStringLiteral("avatarCode"), QStringLiteral("AV2004")}})))
                     return nullptr;
                 edit_avatar::EditAvatarScreen *screen = nullptr;
                 if (!QTest::qWaitFor([&] {
                         screen = qobject_cast<edit_avatar::EditAvatarScreen *>(router()->currentPage());
                         return screen && screen->isVisible() && screen->editor()->state().isDataInitialized;
                     }))
                     return nullptr;
                 page = screen;
                 QTest::keyClick(screen->titleField(), Qt::Key_End);
                 QTest::keyClicks(screen->titleField(), QStringLiteral(" plus"));
                 return screen->saveButton();
             },
             [&] { return static_cast<StateHolder *>(static_cast<edit_avatar::EditAvatarScreen *>(page.data())->editor()); },
             [&] { return static_cast<edit_avatar::EditAvatarScreen *>(page.data())->editor()->state().isLoading; }, true},
            {QStringLiteral("分身基础编辑"), AppLayout::desktop,
             [&]() -> QAbstractButton * {
                 auto *editor = new EditAvatarPage(QStringLiteral("AV2004"));
                 page = editor;
                 pushed(editor);
                 if (!QTest::qWaitFor([&] { return editor->cubit()->state().isDataInitialized && !editor->cubit()->state().isLoading; }))
                     return nullptr;
                 QTest::keyClick(editor->greetingField(), Qt::Key_End);
                 QTest::keyClicks(editor->greetingField(), QStringLiteral("!"));
                 return editor->saveButton();
             },
             [&] { return static_cast<StateHolder *>(static_cast<EditAvatarPage *>(page.data())->cubit()); },
             [&] { return static_cast<EditAvatarPage *>(page.data())->cubit()->state().isLoading; }, true, true},
            {QStringLiteral("个人资料"), AppLayout::desktop,
             [&]() -> QAbstractButton * {
                 auto *profile = new account::ProfilePage;
                 page = profile;
                 pushed(profile);
                 if (!QTest::qWaitFor([&] { return profile->cubit()->state().userInfo.has_value(); }))
                     return nullptr;
                 // A new name is put in directly, which gives the page something to save. It waits
                 // for the user's data first, as filling that in later could undo the change.
                 profile->nicknameField()->setText(QStringLiteral("小镜二号"));
                 return profile->saveButton();
             },
             [&] { return static_cast<StateHolder *>(static_cast<account::ProfilePage *>(page.data())->cubit()); },
             [&] { return static_cast<account::ProfilePage *>(page.data())->cubit()->state().isSubmitting; }, false, true},
            {QStringLiteral("收费模式"), AppLayout::desktop,
             [&]() -> QAbstractButton * {
                 auto *charge = new ChargeModeScreen(QStringLiteral("AV1001"));
                 page = charge;
                 pushed(charge);
                 if (!QTest::qWaitFor([&] { return charge->cubit()->state().status == ChargeModeStatus::success; }))
                     return nullptr;
                 // Another mode is chosen and then its points typed, so the form holds a complete
                 // and changed setting: the field is emptied first, so it reads "30" and not the
                 // old number followed by it.
                 charge->tapMode(1);
                 charge->pointsField()->clear();
                 QTest::keyClicks(charge->pointsField(), QStringLiteral("30"));
                 return qobject_cast<QAbstractButton *>(charge->saveButton());
             },
             [&] { return static_cast<StateHolder *>(static_cast<ChargeModeScreen *>(page.data())->cubit()); },
             [&] { return static_cast<ChargeModeScreen *>(page.data())->cubit()->state().status == ChargeModeStatus::submitting; }},
            {QStringLiteral("分身装扮"), AppLayout::desktop,
             [&]() -> QAbstractButton * {
                 auto *decoration = new AvatarDecorationScreen(QStringLiteral("AV2001"));
                 page = decoration;
                 pushed(decoration);
                 if (!QTest::qWaitFor([&] { return !decoration->cubit()->state().isLoading; }))
                     return nullptr;
                 decoration->detailField()->setFocus();
                 // The text is inserted at the cursor, so whatever was loaded into the field stays
                 // and the content still changes.
                 decoration->detailField()->insertPlainText(QStringLiteral("简介"));
                 return decoration->saveButton();
             },
             [&] { return static_cast<StateHolder *>(static_cast<AvatarDecorationScreen *>(page.data())->cubit()); },
             [&] { return static_cast<AvatarDecorationScreen *>(page.data())->cubit()->state().isSaving; }},
        };
        QStringList faults;
        for (const SubmitCase &c : cases) {
            // The table keeps cases of one layout next to each other, so the window is reopened
            // just where the layout changes. The service must be running for this and for `open`,
            // which is why it is started again at the end of each case.
            if (!window || currentLayout() != c.layout) {
                openWindow(c.layout);
                if (c.layout == AppLayout::phone)
                    QVERIFY(keystest::seeTodaysPoem(window.get()));
            }
            closeDialogs();
            QAbstractButton *submit = c.open();
            if (!submit || !page) {
                faults << c.name + QStringLiteral(": the form did not open");
                closeDialogs();
                continue;
            }
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            // Reached from the keyboard, as after Tab.
            if (!QTest::qWaitFor([&] { return submit->isVisible() && submit->isEnabled(); })) {
                faults << c.name + QStringLiteral(": the submit is not there to press");
                closeDialogs();
                continue;
            }
            submit->setFocus(Qt::TabFocusReason);
            // Marks the window as last used from the keyboard, as a real Tab leaves it, so the
            // ring is expected from the first press on.
            window->setAttribute(Qt::WA_KeyboardFocusChange);
            // `sends` counts the sends begun so far in this case, and `out` remembers whether one
            // was running at the last change. Together they turn a stream of state changes into a
            // number.
            int sends = 0;
            bool out = false;
            // A key on a control while the submit is hidden would act unseen.
            // The saving card's own close is in sight, over the page.
            const auto inCard = [](const QWidget *w) {
                for (; w; w = w->parentWidget())
                    if (qobject_cast<const ui::ProgressDialog *>(w))
                        return true;
                return false;
            };
            // Asks the page's window for its own focus widget instead of the application's: while
            // a card is active the application's focus is in the card, but what the page's window
            // would return to still matters. A widget that takes no focus is not a control.
            const auto onAControl = [&] {
                const QWidget *focus = submit->window()->focusWidget();
                return focus && focus->focusPolicy() != Qt::NoFocus && !inCard(focus);
            };
            QString whileOut;
            // Follows the form from before the first press, so that sends too short for a polling
            // wait to notice are counted as well. It also looks at the page at the very moment a
            // send begins.
            const QMetaObject::Connection counting = connect(c.holder(), &StateHolder::changed, this, [&] {
                if (!page)
                    return;
                const bool now = c.sending();
                // Adds one where a send starts and nothing while it goes on. Values of false,
                // true, true, false, true over five changes give two sends, not three.
                sends += now && !out;
                out = now;
                // The first wrong state is kept and later ones do not replace it. Visibility is
                // tested first, as the keyboard's place matters once the button is hidden.
                if (now && c.hiddenWhileSending && whileOut.isEmpty()) {
                    if (submit->isVisible())
                        whileOut = QStringLiteral("the submit shows while its send is out");
                    else if (onAControl())
                        whileOut = QStringLiteral("while the send is out the keyboard is at ") + describeWidget(submit->window()->focusWidget());
                }
            });
            // Remembered before stopping, because the window goes on using this address and the
            // service must come back at the same one.
            const quint16 port = service.port();
            // Stopped after `open` has finished, since opening the form needs its data. From here
            // each send has to fail.
            service.stop();
            const auto where = [] { return QApplication::focusWidget() ? describeWidget(QApplication::focusWidget()) : QStringLiteral("nothing"); };
            // Gives false so that a check can note its text and end with one statement. Calls that
            // ignore the result note the fault and go on.
            const auto fault = [&](const QString &text) {
                faults << c.name + QStringLiteral(": ") + text;
                return false;
            };
            // `sent` is the total since the case began, not the number for this call: 1 after the
            // first press and 2 after the second. It checks in the order a user meets things: the
            // send ends, the card if there is one, then the keyboard on the submit and its ring.
            const auto failedOnce = [&](int sent) {
                if (!QTest::qWaitFor([&] { return sends >= sent && !out; }, 10000))
                    return fault(QStringLiteral("send ") + QString::number(sent) + QStringLiteral(" never ended"));
                // More sends than asked for means that one of the extra presses got through while
                // the first was out.
                if (sends != sent)
                    return fault(QString::number(sends) + QStringLiteral(" sends for ") + QString::number(sent));
                if (c.hasCard) {
                    ui::ProgressDialog *card = nullptr;
                    QPushButton *retry = nullptr;
                    // The retry button is there once the card tells of a failure; the card must be
                    // the active window too, or its focus could not be the application's. Both
                    // pointers are looked up afresh each time, as the card changes while it shows.
                    if (!QTest::qWaitFor([&] {
                            card = keystest::shown<ui::ProgressDialog>(window.get());
                            retry = card ? card->findChild<QPushButton *>(QStringLiteral("retryButton")) : nullptr;
                            return retry && retry->isVisible() && card->isActiveWindow();
                        }))
                        return fault(QStringLiteral("no failure card with the keyboard"));
                    // Grown to tell the failure, it is still centred over the window.
                    const QPoint off = card->mapToGlobal(card->rect().center()) - window->mapToGlobal(window->rect().center());
                    // The distance is the sum of both offsets, and up to 2 is left for rounding
                    // when sizes are odd: 1 and 1 pass, 2 and 1 do not. The fault is noted without
                    // ending the check, because the keyboard is still worth testing.
                    if (off.manhattanLength() > 2)
                        fault(QStringLiteral("the card is off the window's centre by %1, %2").arg(off.x()).arg(off.y()));
                    if (QApplication::focusWidget() != retry || !ui::showsFocusRing(retry))
                        fault(QStringLiteral("the card opened with the keyboard at ") + where()
                              + (ui::showsFocusRing(retry) ? QString() : QStringLiteral(", 重试 without its ring")));
                    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : card, Qt::Key_Escape);
                    // The window has to be active again as well as the card gone: until then no
                    // control in the page can hold the application's focus.
                    if (!QTest::qWaitFor([&] { return !keystest::shown<ui::ProgressDialog>(window.get()) && window->isActiveWindow(); }))
                        return fault(QStringLiteral("Esc left the card open"));
                }
                if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == submit; }, 2000))
                    return fault(QStringLiteral("after failure ") + QString::number(sent) + QStringLiteral(" the keyboard is at ") + where());
                // Two questions about the ring: first whether the control is in the state that
                // calls for it, then whether it can be seen in what is painted on the button's
                // fill.
                if (!ui::showsFocusRing(submit))
                    return fault(QStringLiteral("the submit shows no ring"));
                if (!testing_support::showsItsRingNow(submit))
                    return fault(QStringLiteral("the submit's ring does not show on its fill"));
                return true;
            };
            QTest::keyClick(submit, Qt::Key_Return);
            // Pressed again while the first is out (before the event loop runs on), where the
            // keyboard is: nothing more is sent. A saving card holds the keyboard then, and a key
            // there is the user closing it, not a second send.
            QWidget *focus = QApplication::focusWidget();
            // No event loop has run between the first press and this line, so the answer cannot
            // have arrived yet. In a card the extra keys are left out.
            if (!focus || !inCard(focus)) {
                // They go to the submit when it is visible or nothing has the focus. If it is
                // hidden and another control took the focus, they go there, since that is where a
                // user's keys would land.
                QWidget *again = submit->isVisible() || !focus ? submit : focus;
                QTest::keyClick(again, Qt::Key_Space);
                QTest::keyClick(again, Qt::Key_Return);
            }
            bool failedTwice = false;
            // The second round is tried after a sound first one; otherwise the counts would be off
            // and the submit might not have the keyboard at all.
            if (failedOnce(1)) {
                QTest::keyClick(submit, Qt::Key_Return);
                failedTwice = failedOnce(2);
            }
            if (!whileOut.isEmpty())
                faults << c.name + QStringLiteral(": ") + whileOut;
            // The same port, so the open window reaches the service again without being told. It
            // also serves the cases still to come.
            QVERIFY(service.start(port));
            // Needs both failures to have gone as expected, as the count of three below builds on
            // them.
            if (c.hiddenWhileSending && failedTwice) {
                // Through this time: nothing is left to save, and the keyboard is on no control.
                QTest::keyClick(submit, Qt::Key_Return);
                // Two failed sends and this one make three. The card stays a while to tell of the
                // success before it closes by itself, so that delay is added to the ten seconds
                // for the send.
                if (!QTest::qWaitFor([&] { return sends == 3 && !out && !submit->isVisible() && !keystest::shown<ui::ProgressDialog>(window.get()); },
                                     10000 + ui::ProgressDialog::autoCloseDelayMs))
                    faults << c.name + QStringLiteral(": the send that went through left the submit or its card (%1 sends%2%3%4)")
                                             .arg(sends)
                                             .arg(out ? QStringLiteral(", out") : QString())
                                             .arg(submit->isVisible() ? QStringLiteral(", shown") : QString())
                                             .arg(keystest::shown<ui::ProgressDialog>(window.get()) ? QStringLiteral(", card") : QString());
                else if (onAControl())
                    faults << c.name + QStringLiteral(": after the save the keyboard is at ") + describeWidget(submit->window()->focusWidget());
            }
            // The connected function refers to variables of this round of the loop, so it must not
            // outlive the round.
            disconnect(counting);
            // A card left by a fault is closed before the pages are, so the next case does not
            // find it and take it for its own.
            if (QWidget *card = keystest::shown<ui::ProgressDialog>(window.get()))
                card->close();
            closeDialogs();
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // Phone: the match screen stays below the chats it opens ("立即聊天", a sphere); Esc and
    // Alt+Left leave such a chat and give the match screen back with the keyboard.
    void thePhoneMatchScreenStaysBelowItsChats()
    {
        openWindow(AppLayout::phone);
        QTRY_VERIFY(window->findChild<MainScreen *>() && window->findChild<MainScreen *>()->isVisible());
        // Falls back on the active window, as these two functions are made without a hold on the
        // test's window.
        const auto esc = [] {
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : QApplication::activeWindow(), Qt::Key_Escape);
        };
        const auto altLeft = [] {
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : QApplication::activeWindow(), Qt::Key_Left, Qt::AltModifier);
        };
        const std::vector<std::pair<QString, std::function<void()>>> backs{{QStringLiteral("Esc"), esc},
                                                                            {QStringLiteral("Alt+Left"), altLeft}};
        DatingMatchScreen *match = openMatch();
        QVERIFY(match);
        // The match screen could be destroyed together with a chat over it. The guard makes that
        // visible after each trip, before the screen is used again.
        const QPointer<DatingMatchScreen> guard(match);
        QStringList faults;
        for (const auto &[key, back] : backs) {
            // The match screen is the `below` of the trip, so it must be visible again with the
            // keyboard inside it after each key.
            faults << pushAndBack(QStringLiteral("立即聊天, ") + key, match, match->chatButton(),
                                  [](QWidget *w) { QTest::mouseClick(w, Qt::LeftButton); }, back);
            // The following steps all use this screen, so there is nothing left to test without
            // it.
            if (!guard)
                QFAIL("the match screen went with the chat");
            PlazaProfileVO profile;
            profile.avatarCode = QStringLiteral("AV1001");
            profile.avatarName = QStringLiteral("小镜的分身");
            // The signal is sent as the widget would send it for a tapped profile, so the test
            // does not have to find a sphere by its place on the screen. The profile is captured
            // by value and carries just the code and the name.
            faults << pushAndBack(QStringLiteral("a sphere, ") + key, match, match->universe(),
                                  [profile](QWidget *w) { Q_EMIT static_cast<CustomUniverseWidget *>(w)->profileTapped(profile); },
                                  back);
            if (!guard)
                QFAIL("the match screen went with the chat");
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        // Esc closes the match screen itself, back to the dating screen.
        esc();
        // Either outcome is fine: the screen may be destroyed or merely hidden. What counts is the
        // next line, that the dating screen is on top again.
        QTRY_VERIFY(!guard || !guard->isVisible());
        QVERIFY(qobject_cast<DatingScreen *>(router()->currentPage()));
        closeDialogs();
    }

    // A picture opened full-window from inside a dialog takes the keys over it: Esc closes
    // the picture, and the dialog has the keyboard again.
    void aPictureOverADialogTakesTheKeys()
    {
        closeDialogs();
        // A single button is the whole page, so there is just one place in the dialog where the
        // keyboard can be, before and after the picture.
        auto *page = new QPushButton(QStringLiteral("图片"));
        PlatformUtils::showPage(page, 300, 200);
        QTRY_VERIFY(page->isVisible());
        QVERIFY(page->hasFocus());
        // The picture is destroyed when it closes, so the guard turning null is the sign that it
        // is gone.
        QPointer<ui::ImagePreviewRoute> preview = ui::ImagePreviewRoute::push(page, {QStringLiteral("/files/p.png")});
        QTRY_VERIFY(preview && preview->isVisible());
        // Being visible over the dialog is not enough: the picture has to be the layer that holds
        // the keys, or Esc would go to the dialog beneath.
        QCOMPARE(ui::focusHolderOf(window.get()), preview.data());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!preview);
        // The dialog must have survived: an Esc that went on past the picture would have closed it
        // too.
        QVERIFY(page->isVisible());
        QTRY_VERIFY(page->hasFocus());
        closeDialogs();
    }

    // A layer closed by a key (Esc, Alt+Left, the mouse's back button) hands the keyboard on
    // with its ring shown, so the next Space acts where the user sees it: on the control that
    // opened the layer, or in the layer it uncovers. Opened by the mouse, as a user does.
    void aLayerClosedByAKeyShowsWhereTheKeyboardWent()
    {
        // What an `open` function gives. A default one, with both pointers null, means that some
        // step failed; both are guarded because closing may destroy either.
        struct Opened {
            QPointer<QWidget> layer;
            QPointer<QWidget> back;  // what holds the keyboard once it closes (it or a control in it)
        };
        struct Case {
            QString name;
            AppLayout layout;
            std::function<Opened()> open;
            std::function<void()> close;
        };
        const auto esc = [this] { pressEscape(window.get()); };
        const auto altLeft = [this] {
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : window.get(), Qt::Key_Left, Qt::AltModifier);
        };
        const auto backButton = [this] {
            QWidget *focus = QApplication::focusWidget();
            QTest::mouseClick(focus ? focus : window.get(), Qt::BackButton);
        };
        // The editor's text changed, Tab to its 保存 and Space: the save goes through and it closes.
        const auto saveByKeys = [this] {
            // Returns without a key when the editor or its button is missing; the caller then
            // reports that the layer did not close.
            auto *editor = shown<GroupInfoEditScreen>(window.get());
            QWidget *save = editor ? editor->findChild<QWidget *>(QStringLiteral("groupInfoSave")) : nullptr;
            if (!save)
                return;
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
            // At most six steps, so a chain that misses the button ends the loop. Space is then
            // pressed on whatever holds the focus, and the editor staying open shows the fault.
            for (int i = 0; i < 6 && QApplication::focusWidget() != save; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        };
        const auto plusMenu = [this]() -> Opened {
            auto *tabs = window->findChild<MainScreen *>();
            BottomAppBarView *bar = tabs ? tabs->bottomBar() : nullptr;
            if (!bar)
                return {};
            QTest::mouseClick(bar->childAt(bar->itemRect(2).center()), Qt::LeftButton);
            QWidget *plus = nullptr;
            if (!QTest::qWaitFor([&] {
                    plus = window->findChild<QWidget *>(QStringLiteral("messagePlusButton"));
                    return plus && plus->isVisible();
                }))
                return {};
            QTest::mouseClick(plus, Qt::LeftButton);
            MenuCardLayer *menu = nullptr;
            // Waits until the menu holds the keys, not just until it shows, since a key sent
            // earlier would go to the page beneath.
            if (!QTest::qWaitFor([&] { return (menu = shown<MenuCardLayer>(window.get())) && ui::focusHolderOf(window.get()) == menu; }))
                return {};
            // The button that opened the menu is what should have the keyboard afterwards.
            return {menu, plus};
        };
        const auto attachUnderReward = [this]() -> Opened {
            ConversationCubit *list = frame()->conversationCubit();
            if (!QTest::qWaitFor([&] { return !list->state().conversations.isEmpty(); }))
                return {};
            ui::ConversationListView *rows = frame()->conversationBar()->listView();
            QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
            ChatPage *chat = nullptr;
            QWidget *attach = nullptr;
            if (!QTest::qWaitFor([&] {
                    chat = qobject_cast<ChatPage *>(frame()->paneWidget());
                    // The pane and its input bar can come one after the other, so each step is
                    // tested before the next is used, and the wait ends when the attach button is
                    // found.
                    attach = chat && chat->inputBar() ? named(chat->inputBar(), QStringLiteral("添加附件")) : nullptr;
                    return attach != nullptr;
                }))
                return {};
            QTest::mouseClick(attach, Qt::LeftButton);
            QWidget *menu = nullptr;
            if (!QTest::qWaitFor([&] { return (menu = window->findChild<QWidget *>(QStringLiteral("attachMenu"))) && menu->isVisible(); }))
                return {};
            // The reward popup comes over it (as the header's gift does) and holds the keyboard.
            chat->rewardCubit()->setReward(true);
            RewardPopup *popup = nullptr;
            if (!QTest::qWaitFor([&] { return (popup = shown<RewardPopup>(window.get())) && ui::focusHolderOf(window.get()) == popup; }))
                return {};
            // Two layers are open now. Closing the popup uncovers the menu, so the keyboard is
            // expected in the menu and not on a button of the page.
            return {popup, menu};
        };
        // Makes an `open` function for one of the two edit icons. The name is captured by value
        // because the inner function is called long after this one has returned.
        const auto groupEditor = [this](const QString &edit) {
            return [this, edit]() -> Opened {
                if (!router()->push(routeLocation(QStringLiteral("/group/setting"), {{QStringLiteral("groupId"), QStringLiteral("ring-group")}})))
                    return {};
                QWidget *icon = nullptr;
                if (!QTest::qWaitFor([&] { return (icon = named(router()->currentPage(), edit)) != nullptr; }))
                    return {};
                QTest::mouseClick(icon, Qt::LeftButton);
                GroupInfoEditScreen *editor = nullptr;
                if (!QTest::qWaitFor([&] { return (editor = shown<GroupInfoEditScreen>(window.get())) && ui::focusHolderOf(window.get()); }))
                    return {};
                // The layer is whatever holds the keys, which may be a dialog around the editor
                // and not the editor itself. The keyboard should return to the icon pressed.
                return {ui::focusHolderOf(window.get()), icon};
            };
        };
        const std::vector<Case> cases{
            {QStringLiteral("消息 \"+\", Esc"), AppLayout::phone, plusMenu, esc},
            {QStringLiteral("消息 \"+\", Alt+Left"), AppLayout::phone, plusMenu, altLeft},
            {QStringLiteral("消息 \"+\", back button"), AppLayout::phone, plusMenu, backButton},
            {QStringLiteral("the attach menu under the reward popup, Esc"), AppLayout::desktop, attachUnderReward, esc},
            {QStringLiteral("修改群名称, Esc"), AppLayout::desktop, groupEditor(QStringLiteral("修改群名称")), esc},
            {QStringLiteral("修改群介绍, Esc"), AppLayout::desktop, groupEditor(QStringLiteral("修改群介绍")), esc},
            {QStringLiteral("修改群名称, Space on 保存"), AppLayout::desktop, groupEditor(QStringLiteral("修改群名称")), saveByKeys},
            {QStringLiteral("修改群名称 phone, Esc"), AppLayout::phone, groupEditor(QStringLiteral("修改群名称")), esc},
            {QStringLiteral("修改群介绍 phone, Space on 保存"), AppLayout::phone, groupEditor(QStringLiteral("修改群介绍")), saveByKeys},
            {QStringLiteral("修改群介绍, Space on 保存"), AppLayout::desktop, groupEditor(QStringLiteral("修改群介绍")), saveByKeys},
        };
        QStringList faults;
        for (const Case &c : cases) {
            // A new window for each case, so no ring or keyboard use of the case before can
            // influence whether the next one shows its ring.
            openWindow(c.layout);
            if (c.layout == AppLayout::phone)
                QVERIFY(keystest::seeTodaysPoem(window.get()));
            const Opened opened = c.open();
            if (!opened.layer || !opened.back) {
                faults << c.name + QStringLiteral(": did not open");
                continue;
            }
            c.close();
            // A closed layer may be destroyed or hidden, and both count. Until then the focus may
            // still be on its way.
            if (!QTest::qWaitFor([&] { return !opened.layer || !opened.layer->isVisible(); })) {
                faults << c.name + QStringLiteral(": did not close");
                continue;
            }
            QWidget *focus = nullptr;
            // The focus may be on the control itself or on something within it, as with a menu
            // that has its own items. If that control was destroyed with the layer, the guard is
            // null and the wait ends as a fault.
            if (!QTest::qWaitFor([&] {
                    focus = QApplication::focusWidget();
                    return opened.back && focus && (focus == opened.back || opened.back->isAncestorOf(focus));
                }, 2000)) {
                faults << c.name + QStringLiteral(": the keyboard went to ") + (focus ? describeWidget(focus) : QStringLiteral("nothing"));
                continue;
            }
            // Having the focus is not enough here: the ring must be seen in what is painted, since
            // a user about to press Space has nothing else to go by.
            if (!testing_support::showsItsRingNow(focus))
                faults << c.name + QStringLiteral(": ") + describeWidget(focus) + QStringLiteral(" has the keyboard without its ring");
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // A layer that opens with the keyboard on one of its controls shows the ring there, and
    // every Tab stop in it paints its ring: the sign-in's agreement card on "同意", the save's
    // progress card on its "关闭" while it waits, the export sheet's six stops.
    void aLayerOpenedByTheMouseShowsWhereItsKeyboardIs()
    {
        QStringList faults;
        const auto where = [](QWidget *focus) { return focus ? describeWidget(focus) : QStringLiteral("nothing"); };

        // Sign-in without the agreement ticked: the code typed in full asks for it first.
        openWindow(AppLayout::desktop);
        // Pushed directly over the signed-in window, so the sign-in page is reached without
        // signing out first.
        auto *login = new LoginScreen;
        QVERIFY(router()->pushPage(login));
        QTRY_VERIFY(login->isVisible());
        auto *phone = login->findChild<QLineEdit *>(QStringLiteral("phoneField"));
        QVERIFY(phone);
        QTest::mouseClick(phone, Qt::LeftButton);
        QTest::keyClicks(phone, QStringLiteral("13800138000"));
        // The code field comes after this press, once the number has been accepted, which is why
        // it is waited for below.
        QTest::mouseClick(login->findChild<QWidget *>(QStringLiteral("mainButton")), Qt::LeftButton);
        QWidget *code = nullptr;
        QTRY_VERIFY((code = login->findChild<QWidget *>(QStringLiteral("codeField"))) && code->isVisible());
        QTest::mouseClick(code, Qt::LeftButton);
        QTest::keyClicks(code, QString::fromLatin1(fakeservice::samples::account::kSmsCode));
        QWidget *agree = nullptr;
        QTRY_VERIFY((agree = login->findChild<QWidget *>(QStringLiteral("agreementAgree"))) && agree->isVisible());
        // The ring is asked about when the focus is right, so one mistake gives one line and not
        // two.
        if (QApplication::focusWidget() != agree)
            faults << QStringLiteral("the agreement card opened with the keyboard at ") + where(QApplication::focusWidget());
        else if (!testing_support::showsItsRingNow(agree))
            faults << QStringLiteral("the agreement card's 同意 shows no ring");
        closeDialogs();

        // The phone's base editor saving, its answer held back: the card holds its one control.
        openWindow(AppLayout::phone);
        QVERIFY(keystest::seeTodaysPoem(window.get()));
        const QString savePath = fakeservice::samples::api("/personality/user-avatar/update-v2");
        // Kept so that the real answer can still be given from inside the wrapper and the route be
        // put back afterwards.
        const fakeservice::Handler saved = service.handler("POST", savePath);
        QVERIFY(saved);
        // Gives the same answer three seconds late, which keeps the send out long enough to look
        // at the card while it waits. The old handler is captured by value, as the service goes on
        // holding this function.
        service.route("POST", savePath, [saved](const fakeservice::Request &request) {
            fakeservice::Response answer = saved(request);
            answer.delayMs = 3000;
            return answer;
        });
        QVERIFY(router()->push(routeLocation(QStringLiteral("/edit_avatar_base"), {{QStringLiteral("avatarCode"), QStringLiteral("AV2004")}})));
        EditAvatarBaseScreen *editor = nullptr;
        QTRY_VERIFY((editor = qobject_cast<EditAvatarBaseScreen *>(router()->currentPage())) && editor->isVisible()
                    && editor->form()->cubit()->state().isDataInitialized && !editor->form()->cubit()->state().isLoading);
        QTest::mouseClick(editor->form()->greetingField(), Qt::LeftButton);
        QTest::keyClick(editor->form()->greetingField(), Qt::Key_End);
        QTest::keyClicks(editor->form()->greetingField(), QStringLiteral("!"));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        ui::ProgressDialog *card = nullptr;
        QWidget *close = nullptr;
        // The card must be the active window before its focus is read; until then the
        // application's focus is still in the page.
        QTRY_VERIFY((card = shown<ui::ProgressDialog>(window.get())) && (close = card->findChild<QWidget *>(QStringLiteral("closeButton")))
                    && close->isVisible() && card->isActiveWindow());
        QWidget *focus = QApplication::focusWidget();
        if (focus != close)
            faults << QStringLiteral("the saving card holds the keyboard at ") + where(focus);
        else if (!testing_support::showsItsRingNow(close))
            faults << QStringLiteral("the saving card's 关闭 shows no ring");
        // The held answer takes three seconds, within the five that this wait allows by default.
        // Waiting it out keeps a late answer from reaching a page that is already closed.
        QTRY_VERIFY(!editor->form()->cubit()->state().isLoading);
        // Puts the plain handler back, as later tests use the same service.
        service.route("POST", savePath, saved);
        if (QWidget *shownCard = shown<ui::ProgressDialog>(window.get()))
            shownCard->close();
        closeDialogs();

        // The phone's chat in share mode, one message ticked: 导出 opens the sheet.
        QVERIFY(router()->push(routeLocation(QStringLiteral("/chat"), {{QStringLiteral("avatarCode"), QStringLiteral("AV1001")},
                                                                     {QStringLiteral("sessionId"), QStringLiteral("demo-session")}})));
        ChatPage *chat = nullptr;
        QTRY_VERIFY((chat = qobject_cast<ChatPage *>(router()->currentPage())) && chat->isVisible()
                    && !chat->chatCubit()->state().messages.isEmpty());
        // Share mode is switched on through its cubit and the first message ticked there, so the
        // test does not depend on how a user gets into that mode. A selection is needed before
        // exporting.
        chat->shareCubit()->toggleShare();
        chat->shareCubit()->toggleMessageSelection(chat->chatCubit()->state().messages.first());
        ChatShareView *share = nullptr;
        QTRY_VERIFY((share = shown<ChatShareView>(window.get())) && share->exportButton()->isVisible());
        QTest::mouseClick(share->exportButton(), Qt::LeftButton);
        ExportMenuView *sheet = nullptr;
        // The sheet has to have the focus inside it, not merely be visible, because the walk below
        // starts from the focused control.
        QTRY_VERIFY((sheet = shown<ExportMenuView>(window.get())) && sheet->isAncestorOf(QApplication::focusWidget()));
        // Opened by the mouse, its first stop holds the keyboard; Tab goes round all its stops
        // (关闭, the tiles, 导出), each with its ring.
        QList<QWidget *> expected;
        // The expected number comes from the sheet itself, so adding or removing a stop does not
        // break the walk.
        for (QWidget *w : sheet->findChildren<QWidget *>()) {
            if (testing_support::isTabStop(w))
                expected << w;
        }
        QList<QWidget *> stops;
        // As many Tabs as there are stops, beginning on the first: with six the walk goes 2, 3, 4,
        // 5, 6 and back to 1, six different controls.
        for (int i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *at = QApplication::focusWidget();
            // Leaving the sheet or meeting a stop twice before the round is complete ends the
            // walk, as every later step would be wrong as well.
            if (!sheet->isAncestorOf(at) || stops.contains(at)) {
                faults << QStringLiteral("the export sheet's Tab went to ") + where(at) + QStringLiteral(" after %1 stops").arg(i);
                break;
            }
            stops << at;
            if (!testing_support::showsItsRingNow(at))
                faults << QStringLiteral("the export sheet's ") + describeWidget(at) + QStringLiteral(" \"")
                              + testing_support::accessibleNameOf(at) + QStringLiteral("\" shows no ring");
        }
        // A sheet with no stops would pass the loop without a single step, so a least number is
        // asked for.
        if (expected.size() < 5)
            faults << QStringLiteral("the export sheet has %1 stops").arg(expected.size());
        closeDialogs();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // After a click on another tab the keyboard is on that tab, so Space and Return act on
    // what is shown; a held Esc gives the exit hint once and never quits; the hint takes no
    // presses.
    void thePhoneTabsKeysFollowTheCurrentTab()
    {
        // A phone window left by the test before is kept; any other is replaced.
        if (!window->findChild<MainScreen *>())
            openWindow(AppLayout::phone);
        closeDialogs();
        QVERIFY(keystest::seeTodaysPoem(window.get()));
        auto *tabs = window->findChild<MainScreen *>();
        QVERIFY(tabs && tabs->isVisible());
        BottomAppBarView *bar = tabs->bottomBar();
        // Gives the widget of a tab from its place in the bar, asked for again at each use.
        auto stop = [bar](int index) { return bar->childAt(bar->itemRect(index).center()); };
        QTest::mouseClick(stop(0), Qt::LeftButton);
        QTRY_COMPARE(bar->selectedIndex(), 0);
        // The keyboard is put on the first tab on purpose. If a click changed the page without
        // moving the focus, it would still be here, and Space would lead back to tab 0.
        stop(0)->setFocus(Qt::TabFocusReason);
        QTest::mouseClick(stop(3), Qt::LeftButton);
        QTRY_COMPARE(bar->selectedIndex(), 3);
        QCOMPARE(QApplication::focusWidget(), stop(3));
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
            // A press on the tab that is already current must change nothing: with the focus on
            // tab 3 both keys leave the index at 3.
            QTest::keyClick(QApplication::focusWidget(), key);
            QCOMPARE(bar->selectedIndex(), 3);
        }

        std::shared_ptr<TabCubit> cubit = serviceLocator().find<TabCubit>();
        QVERIFY(cubit);
        // Counts the changes that leave a hint set. One for the whole held key is right; a second
        // would mean that a repeat was taken for another press.
        int hints = 0;
        connect(cubit.get(), &StateHolder::changed, this, [&] { hints += cubit->state().config ? 1 : 0; });
        QTest::keyPress(QApplication::focusWidget(), Qt::Key_Escape);
        for (int i = 0; i < 3; ++i) {
            // The last argument marks the event as an automatic repeat, as Qt does for a key held
            // down.
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(QApplication::focusWidget(), &repeat);
        }
        // The window system's repeat may come unmarked: a release and a press at one time.
        for (int i = 0; i < 2; ++i) {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // Release and press of a pair carry the same time, 5000 and then 5001, which no finger
            // can do: that is how such a pair can be told from a real second press.
            release.setTimestamp(5000 + i);
            press.setTimestamp(5000 + i);
            QApplication::sendEvent(QApplication::focusWidget(), &release);
            QApplication::sendEvent(QApplication::focusWidget(), &press);
        }
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Escape);
        // The connected function refers to the local counter, so it has to go before the test
        // ends. The null removes whatever this object had connected to that signal.
        disconnect(cubit.get(), &StateHolder::changed, this, nullptr);
        QCOMPARE(hints, 1);
        // A second Esc while the hint is up is what would leave the app, so a window still visible
        // shows that the repeats did not count as one.
        QVERIFY(window->isVisible());

        ui::SnackBar *hint = ui::SnackBar::of(tabs);
        QVERIFY(hint && hint->isVisible());
        const QPoint at = hint->mapTo(window.get(), hint->rect().center());
        // childAt() passes over widgets that are transparent for the mouse, so it names what a
        // press at the middle of the hint would really reach.
        QWidget *under = window->childAt(at);
        QVERIFY(under);
        QVERIFY2(under != hint && !hint->isAncestorOf(under), qPrintable(describeWidget(under)));
    }
    // A page for typing opens with the keyboard in its field, however the window opens it:
    // letters typed at once land there, and Space does not leave the page.
    void aPageForTypingOpensWithTheKeyboardInItsField()
    {
        // Works for any screen with a search box, whatever its class, and passes null on, so a
        // page that did not come gives a null field.
        const auto fieldOf = [](auto *screen) -> QLineEdit * { return screen ? screen->searchBox()->field() : nullptr; };
        const auto pushed = [this](const QString &location) { return router()->push(location); };
        const std::vector<OpenCase> cases{
            {QStringLiteral("分身世界 → 关注更多"), AppLayout::desktop,
             [&]() -> QWidget * {
                 QTest::mouseClick(frame()->worldButton(), Qt::LeftButton);
                 AvatarWorldPage *world = nullptr;
                 if (!QTest::qWaitFor([&] {
                         return (world = shown<AvatarWorldPage>(window.get())) && world->sidebar()->followMoreButton()->isVisible();
                     }))
                     return nullptr;
                 QTest::mouseClick(world->sidebar()->followMoreButton(), Qt::LeftButton);
                 ExploreAvatarSearchScreen *screen = nullptr;
                 return QTest::qWaitFor([&] { return (screen = shown<ExploreAvatarSearchScreen>(window.get())) != nullptr; })
                            ? fieldOf(screen)
                            : nullptr;
             }},
            {QStringLiteral("发现 → 精选分身 → 搜索"), AppLayout::phone,
             [&]() -> QWidget * {
                 auto *explore = featuredTab();
                 return clickOnceShown(explore ? explore->content()->searchButton() : nullptr)
                            ? fieldOf(pageOnTop<ExploreAvatarSearchScreen>())
                            : nullptr;
             }},
            {QStringLiteral("发现 → 精选分身 → 关注更多"), AppLayout::phone,
             [&]() -> QWidget * {
                 auto *explore = featuredTab();
                 ExploreFeaturedTab *featured = nullptr;
                 if (!explore || !QTest::qWaitFor([&] {
                         featured = shown<ExploreFeaturedTab>(explore);
                         return featured && featured->favoriteRow()->isVisible() && featured->favoriteRow()->count() > 0;
                     }))
                     return nullptr;
                 // The row's last item is the one that leads to more avatars: with five items,
                 // index 4 is tapped.
                 featured->favoriteRow()->tap(featured->favoriteRow()->count() - 1);
                 return fieldOf(pageOnTop<ExploreAvatarSearchScreen>());
             }},
            {QStringLiteral("消息 → 搜索分身"), AppLayout::phone,
             [&]() -> QWidget * {
                 auto *messages = phoneTab<MessageView>(2);
                 return clickOnceShown(messages ? messages->findChild<QWidget *>(QStringLiteral("messageSearchEntry")) : nullptr)
                            ? fieldOf(pageOnTop<ExploreSearchScreen>())
                            : nullptr;
             }},
            {QStringLiteral("创建分身"), AppLayout::phone,
             [&]() -> QWidget * {
                 auto *page = pushed(QStringLiteral("/create_avatar")) ? pageOnTop<CreateAvatarScreen>() : nullptr;
                 return page ? page->intentField() : nullptr;
             }},
            {QStringLiteral("创建空白分身"), AppLayout::desktop,
             [&]() -> QWidget * {
                 auto *page = pushed(QStringLiteral("/create_empty_avatar")) ? pageOnTop<CreateEmptyAvatarScreen>() : nullptr;
                 return page ? page->nameField() : nullptr;
             }},
            {QStringLiteral("修改群名称"), AppLayout::phone,
             [&]() -> QWidget * {
                 // The starting value matters: the letters must come after it, so this case checks
                 // the place of the cursor as well as the focus.
                 const QString location = routeLocation(QStringLiteral("/group/edit_info"),
                                                        {{QStringLiteral("title"), QStringLiteral("修改群名称")},
                                                         {QStringLiteral("initialValue"), QStringLiteral("群")}});
                 auto *page = pushed(location) ? pageOnTop<GroupInfoEditScreen>() : nullptr;
                 return page ? page->field() : nullptr;
             }},
        };
        QStringList faults;
        for (const OpenCase &c : cases) {
            homeOf(c.layout);
            QWidget *field = c.open();
            if (!field) {
                faults << c.name + QStringLiteral(": did not open");
                continue;
            }
            QWidget *page = router()->currentPage();
            faults << typedInto(c.name, field);
            // Space is the key that would press a back arrow holding the focus. In the field it is
            // just one more character.
            QTest::keyClick(keyTarget(), Qt::Key_Space);
            // Both are asked, as the page could stay current with its field hidden, or change
            // while the field is still on screen.
            if (!field->isVisible() || router()->currentPage() != page)
                faults << c.name + QStringLiteral(": Space left the page");
            closeDialogs();
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // A page opened by a click that names no control for the keyboard leaves it on none: Space
    // does not press a back arrow the user cannot see holds it.
    void aPageOpenedByAClickHoldsNoHiddenKeyboard()
    {
        homeOf(AppLayout::phone);
        QWidget *mine = phoneTab<MineScreen>(3);
        QVERIFY(mine);
        QWidget *row = nullptr;
        QTRY_VERIFY((row = named(window.get(), QStringLiteral("账号管理"))));
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_COMPARE(router()->currentLocation(), QStringLiteral("/account-setting"));
        QWidget *page = router()->currentPage();
        QTRY_VERIFY(page->isVisible());
        QWidget *focus = QApplication::focusWidget();
        // Three states are accepted: nothing has the focus, the focused control shows its ring, or
        // it takes text input and so has a cursor to be seen by.
        QVERIFY2(!focus || ui::showsFocusRing(focus) || focus->testAttribute(Qt::WA_InputMethodEnabled),
                 qPrintable(describeWidget(focus)));
        QTest::keyClick(keyTarget(), Qt::Key_Space);
        // This wait is meant to run out: the page has half a second in which to change, and must
        // not.
        QVERIFY(!QTest::qWaitFor([&] { return router()->currentPage() != page; }, 500));
        closeDialogs();
    }

    // With the chat's 📎 menu open, a press beside it closes it and then acts: what it opened
    // holds the keyboard, typed text lands there, and Return on a card answers the card.
    void aPressBesideTheAttachMenuClosesItFirst()
    {
        // A null field becomes a fault line here, so the callers can hand over a lookup without
        // testing it.
        const auto clickAndType = [this](const QString &what, QLineEdit *field) -> QStringList {
            if (!field)
                return {what + QStringLiteral(": no field")};
            QTest::mouseClick(field, Qt::LeftButton);
            return typedInto(what, field);
        };
        const std::vector<BesideCase> cases{
            {QStringLiteral("搜索 in the side bar"), AppLayout::desktop,
             [&] {
                 QLineEdit *field = frame()->searchBar()->field();
                 QStringList faults = clickAndType(QStringLiteral("搜索"), field);
                 // The side bar stays for the whole life of the window, so the typed text would
                 // still be there in the cases that follow.
                 field->clear();
                 return faults;
             }},
            {QStringLiteral("the settings dialog's 问题反馈"), AppLayout::desktop,
             [&]() -> QStringList {
                 QTest::mouseClick(frame()->userWidget()->moreButton(), Qt::LeftButton);
                 SettingPage *settings = nullptr;
                 if (!QTest::qWaitFor([&] { return (settings = shown<SettingPage>(window.get())) != nullptr; }))
                     return {QStringLiteral("no settings")};
                 PageDialog *dialog = PageDialog::of(settings);
                 // The dialog itself or anything inside it may have the focus. It was opened by a
                 // click beside the attach menu, so a focus left in the menu would show here.
                 if (QWidget *focus = QApplication::focusWidget(); focus != dialog && !dialog->isAncestorOf(focus))
                     return {QStringLiteral("the settings opened without the keyboard, at ") + describeWidget(focus)};
                 FrameButton *feedback = nullptr;
                 for (FrameButton *b : settings->entryButtons())
                     if (b->text() == QStringLiteral("问题反馈"))
                         feedback = b;
                 if (!feedback)
                     return {QStringLiteral("no 问题反馈")};
                 QTest::mouseClick(feedback, Qt::LeftButton);
                 account::FeedbackView *form = nullptr;
                 // Searched for inside the settings and not in the whole window, so a form shown
                 // elsewhere is not mistaken for it.
                 if (!QTest::qWaitFor([&] { return (form = shown<account::FeedbackView>(settings)) != nullptr; }))
                     return {QStringLiteral("no feedback form")};
                 // Loading the form can leave the window inactive, with no window manager to
                 // give the activation back: the user's next click on it would.
                 window->activateWindow();
                 if (!QTest::qWaitForWindowActive(window.get()))
                     return {QStringLiteral("the window never came back")};
                 QPlainTextEdit *text = form->descriptionField();
                 // A text area takes its mouse events in the viewport, so the click that places
                 // the cursor goes there.
                 QTest::mouseClick(text->viewport(), Qt::LeftButton);
                 QTest::keyClicks(keyTarget(), QStringLiteral("abc"));
                 if (text->toPlainText() != QLatin1String("abc"))
                     return {QStringLiteral("问题反馈 holds \"") + text->toPlainText() + QStringLiteral("\"")};
                 return {};
             }},
            {QStringLiteral("Return on the 删除对话 card"), AppLayout::desktop,
             [&]() -> QStringList {
                 ChatPage *chat = shown<ChatPage>(window.get());
                 QTest::mouseClick(named(chat, QStringLiteral("删除")), Qt::LeftButton);
                 if (!QTest::qWaitFor([&] { return !shownDialogs().isEmpty(); }))
                     return {QStringLiteral("no card")};
                 // Sent where the focus is and not to the card, so it answers the card just when
                 // the card took the keyboard from the menu.
                 QTest::keyClick(keyTarget(), Qt::Key_Return);
                 if (!QTest::qWaitFor([&] { return shownDialogs().isEmpty(); }))
                     return {QStringLiteral("Return left a dialog open")};
                 return {};
             }},
            {QStringLiteral("the phone's 对话历史"), AppLayout::phone,
             [&]() -> QStringList {
                 ChatPage *chat = shown<ChatPage>(window.get());
                 QTest::mouseClick(named(chat, QStringLiteral("对话历史")), Qt::LeftButton);
                 QWidget *pill = nullptr;
                 if (!QTest::qWaitFor([&] { return (pill = named(window.get(), QStringLiteral("搜索历史对话"))) != nullptr; }))
                     return {QStringLiteral("no 对话历史")};
                 QTest::mouseClick(pill, Qt::LeftButton);
                 HistoryChatSearchScreen *search = nullptr;
                 if (!QTest::qWaitFor([&] { return (search = shown<HistoryChatSearchScreen>(window.get())) != nullptr; }))
                     return {QStringLiteral("no search of 对话历史")};
                 // The first visible line field inside the search screen is its search field. It
                 // is clicked first, so this checks that the click gets through, not where the
                 // screen starts.
                 return clickAndType(QStringLiteral("对话历史's search"), shown<QLineEdit>(search));
             }},
        };
        QStringList faults;
        for (const BesideCase &c : cases) {
            homeOf(c.layout);
            ChatPage *chat = openFirstChat(c.layout);
            if (!chat) {
                faults << c.name + QStringLiteral(": no chat");
                continue;
            }
            QTest::mouseClick(chat->findChild<QWidget *>(QStringLiteral("attachButton")), Qt::LeftButton);
            QWidget *menu = nullptr;
            // Waits for the focus to be inside the menu, so that each case really has to take the
            // keyboard away from it.
            if (!QTest::qWaitFor([&] { return (menu = shownAttachMenu()) && menu->isAncestorOf(QApplication::focusWidget()); })) {
                faults << c.name + QStringLiteral(": the menu did not open with the keyboard") << describeWidget(QApplication::focusWidget()) << describeWidget(shownAttachMenu()) << describeWidget(chat->findChild<QWidget *>(QStringLiteral("attachButton")));
                continue;
            }
            for (const QString &fault : c.act())
                faults << c.name + QStringLiteral(": ") + fault;
            // Checked after the action whatever it returned: the press beside the menu must have
            // closed it even when what it opened went wrong.
            if (menu->isVisible())
                faults << c.name + QStringLiteral(": the menu stays open");
            closeDialogs();
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // Phone: with 消息's "+" menu open, a click on another tab closes the menu and goes there;
    // the menu holds no keys over the new tab, and 消息 comes back without it.
    void thePhoneMessageMenuClosesOnAClickOnTheTabs()
    {
        homeOf(AppLayout::phone);
        auto *messages = phoneTab<MessageView>(2);
        QVERIFY(messages);
        QVERIFY(clickOnceShown(messages->plusButton()));
        // The menu must be shown and hold the keys before the other tab is pressed; otherwise its
        // closing would prove nothing.
        QTRY_VERIFY(messages->menuLayer()->isVisible() && ui::focusHolderOf(window.get()) == messages->menuLayer());
        QVERIFY(phoneTab<ExploreScreen>(1));
        // Read at once, without a wait: when the new tab is on screen the menu must already have
        // let go of the keys.
        QVERIFY(!ui::focusHolderOf(window.get()));
        // The same view has to come back, since the next line reads the menu of the view that was
        // left.
        QVERIFY(phoneTab<MessageView>(2) == messages);
        QVERIFY(!messages->menuLayer()->isVisible());
    }

    // Phone: 搜索分身 reached by Tab, 消息's "+" opened by a click, then a press on the title
    // (nothing there takes the keyboard): the menu closes, and 搜索分身, which holds the keyboard
    // again without being pressed, shows its ring.
    void aPressBesideTheMessageMenuShowsWhereTheKeyboardWentBack()
    {
        homeOf(AppLayout::phone);
        auto *messages = phoneTab<MessageView>(2);
        QVERIFY(messages);
        auto *search = messages->findChild<QWidget *>(QStringLiteral("messageSearchEntry"));
        QTRY_VERIFY(search && search->isVisible());
        // Real Tab steps, so the entry has the keyboard in the way that calls for a ring, before
        // the mouse is used for the menu.
        QVERIFY(keystest::tabTo(search));
        QVERIFY(clickOnceShown(messages->plusButton()));
        QTRY_VERIFY(messages->menuLayer()->isVisible() && ui::focusHolderOf(window.get()) == messages->menuLayer());
        QLabel *title = nullptr;
        for (QLabel *label : messages->findChildren<QLabel *>()) {
            // The page's title is told from its other labels by its text; if several match, the
            // last one is used.
            if (label->isVisible() && label->text() == QStringLiteral("消息"))
                title = label;
        }
        QVERIFY(title);
        QTest::mouseClick(title, Qt::LeftButton);
        QTRY_VERIFY(!messages->menuLayer()->isVisible());
        // The menu gives the keyboard back to where it was before it opened, not to the button
        // that opened it. Since the last press was by mouse on something else, the ring is what
        // tells the user so.
        QCOMPARE(QApplication::focusWidget(), search);
        QVERIFY(testing_support::showsItsRingNow(search));
    }
};

// Makes the application object the widgets need and runs the slots. The generated file included
// below holds the meta-object code for the class, which is needed here because the class is
// declared in a source file and not in a header.
QTEST_MAIN(WindowKeysTest)
#include "window_keys_test.moc"
