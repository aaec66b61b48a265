// The real window over the sample service, from the keyboard: the first-run consent holds
// Tab; Tab walks over the main window, every settings page, the avatar page's pages and the
// world page reach only named controls, and stay inside an open dialog.
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/my_app.h"
#include "app/presentation/avatar_completion/avatar_completion_screen.h"
#include "app/presentation/avatar_page/avatar_page.h"
#include "app/presentation/chat/chat_intro_widget.h"
#include "app/presentation/chat/chat_page.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "app/presentation/chat/message_list_view.h"
#include "app/presentation/dialogue/chat_message_cubit.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"
#include "app/presentation/explore/avatar_world_page.h"
#include "app/presentation/explore/explore_widgets.h"
#include "app/presentation/frame/frame_neighbours.h"
#include "app/presentation/frame/main_page.h"
#include "app/presentation/frame/frame_button.h"
#include "app/presentation/frame/setting_page.h"
#include "app/presentation/profile/profile_cubit.h"
#include "app/presentation/profile/profile_screen.h"
#include "app/ui/kit/desktop_bars.h"
#include "app/ui/kit/privacy_policy_dialog.h"
#include "fakeservice/fake_service.h"
#include "tests/chatpage/signed_in_app.h"
#include "tests/support/focus_walk.h"
#include "tests/webviews/fake_web_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace app;
using testing_support::describeWidget;
using testing_support::unnamedOf;
using testing_support::walkTabChain;

namespace {

// Rows and pages arrive over the loopback service: wait until the controls Tab can reach
// under `root` hold still for a while.
bool settle(QWidget *root)
{
    int last = -1;
    QElapsedTimer still;
    still.start();
    return QTest::qWaitFor(
        [&] {
            int stops = 0;
            for (QWidget *w : root->findChildren<QWidget *>())
                stops += testing_support::isTabStop(w) ? 1 : 0;
            if (stops != last) {
                last = stops;
                still.restart();
            }
            return still.elapsed() >= 400;
        });
}

// Walks Tab from `start`; where a stop lies outside `inside` or has no name, says so,
// prefixed with `where`.
QStringList walkFaults(const QString &where, QWidget *start, QWidget *inside)
{
    // Keys reach only the active window (a page shown over it may have taken that away).
    start->window()->activateWindow();
    if (!QTest::qWaitForWindowActive(start->window()))
        return {where + QStringLiteral(": the window is not active")};
    if (auto *dialog = qobject_cast<PageDialog *>(start))
        dialog->focusFirst();
    else
        start->setFocus(Qt::TabFocusReason);
    QWidget *from = QApplication::focusWidget();
    if (!from)
        return {where + QStringLiteral(": the walk's start takes no focus: ") + describeWidget(start)};
    start = from;
    const QList<QWidget *> stops = walkTabChain();
    QStringList faults;
    if (stops.size() < 2)
        faults << where + QStringLiteral(": Tab goes nowhere from ") + describeWidget(start);
    for (const QString &u : unnamedOf(stops))
        faults << where + QStringLiteral(": no name: ") + u;
    for (QWidget *w : stops) {
        if (w != inside && !inside->isAncestorOf(w))
            faults << where + QStringLiteral(": left the dialog for ") + describeWidget(w);
    }
    return faults;
}

QCoro::Task<> confirmInto(std::shared_ptr<std::optional<bool>> answer)
{
    *answer = co_await showConfirmDialog(QStringLiteral("删除对话"), QStringLiteral("确定要删除这个对话吗？"),
                                         QStringLiteral("取消"), QStringLiteral("删除"));
}

}  // namespace

class AppWalkTest : public QObject {
    Q_OBJECT
    fakeservice::FakeService service;
    QTemporaryDir dir;
    std::unique_ptr<FakeWebViewScope> webViews;
    std::unique_ptr<MyApp> window;

    MainPage *frame() const { return window->findChild<MainPage *>(); }

    PageDialog *openDialog() const
    {
        for (PageDialog *d : window->findChildren<PageDialog *>()) {
            if (d->isVisible())
                return d;
        }
        return nullptr;
    }

    // A window of an earlier case may have taken the keyboard.
    bool activate()
    {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }

    void closeDialogs()
    {
        for (PageDialog *d : window->findChildren<PageDialog *>())
            d->finish(std::nullopt);
        QTRY_VERIFY(!openDialog());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(chatpagetest::startSamplesSignedIn(service, dir.path()));
        webViews = std::make_unique<FakeWebViewScope>();
        ui::PrivacyPolicyDialog::hooks().initializeApp = nullptr;
        ui::PrivacyPolicyDialog::hooks().exitProcess = [](int) {};
        window = std::make_unique<MyApp>();
        window->resize(1280, 820);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY(frame() && frame()->isVisible());
    }

    void cleanupTestCase()
    {
        window.reset();
        webViews.reset();
        ui::PrivacyPolicyDialog::resetHooks();
    }

    // With the first-run consent open, Tab goes round its tick and buttons only; focus
    // given to the frame beneath comes back, and Space never presses the frame's "+".
    void theConsentHoldsTheKeyboard()
    {
        ui::PrivacyPolicyDialog *consent = nullptr;
        QTRY_VERIFY((consent = window->findChild<ui::PrivacyPolicyDialog *>()) && consent->isVisible());
        QWidget *plus = frame()->searchBar()->addButton();
        QVERIFY(settle(frame()));
        QTRY_VERIFY(consent->isAncestorOf(QApplication::focusWidget()) || consent->hasFocus());
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *at = QApplication::focusWidget();
            QVERIFY2(at == consent || consent->isAncestorOf(at), qPrintable(describeWidget(at)));
            if (!qobject_cast<QPushButton *>(at))
                QTest::keyClick(at, Qt::Key_Space);
        }
        plus->setFocus(Qt::OtherFocusReason);
        QVERIFY(consent->isAncestorOf(QApplication::focusWidget()) || consent->hasFocus());
        if (!qobject_cast<QPushButton *>(QApplication::focusWidget()))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::qWait(50);
        QVERIFY(!openDialog());  // "+" would have opened one

        consent->setTicked(true);
        consent->agreeButton()->click();
        QTRY_VERIFY(!window->findChild<ui::PrivacyPolicyDialog *>() ||
                    !window->findChild<ui::PrivacyPolicyDialog *>()->isVisible());
    }

    // The frame: the conversations, the header and the chat pane.
    void theMainWindowNamesEveryStop()
    {
        QVERIFY(settle(window.get()));
        const QStringList faults = walkFaults(QStringLiteral("main window"), frame()->searchBar()->addButton(), window.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    void everySettingsPageNamesEveryStop()
    {
        QTest::mouseClick(frame()->userWidget()->moreButton(), Qt::LeftButton);
        SettingPage *settings = nullptr;
        QTRY_VERIFY((settings = window->findChild<SettingPage *>()) && settings->isVisible());
        PageDialog *dialog = PageDialog::of(settings);
        QVERIFY(dialog);
        QStringList faults;
        QCOMPARE(settings->entryButtons().size(), 8);
        for (int i = 0; i < 8; ++i) {
            // The side bar is made again for each choice.
            QTest::mouseClick(settings->entryButtons().at(i), Qt::LeftButton);
            QVERIFY(settle(dialog));
            FrameButton *entry = settings->entryButtons().at(i);
            faults << walkFaults(QStringLiteral("settings, ") + entry->text(), dialog, dialog);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        closeDialogs();
    }

    void theAvatarPagesNameEveryStop()
    {
        FrameNeighbours::current().showAvatarPageDialog();
        AvatarPage *page = nullptr;
        QTRY_VERIFY((page = window->findChild<AvatarPage *>()) && page->isVisible());
        PageDialog *dialog = PageDialog::of(page);
        QVERIFY(dialog);
        QTRY_VERIFY(!page->sidebar()->avatarButtons().isEmpty());
        QStringList faults;
        for (SidebarMenuItem item : {SidebarMenuItem::shapeAvatar, SidebarMenuItem::resourceConfig,
                                     SidebarMenuItem::history, SidebarMenuItem::keyMemory}) {
            QPushButton *entry = page->sidebar()->entry(item);
            QVERIFY(entry);
            QTest::mouseClick(entry, Qt::LeftButton);
            QVERIFY(settle(dialog));
            faults << walkFaults(QStringLiteral("avatar page, ") + entry->text(), dialog, dialog);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        closeDialogs();
    }

    // The completion chat opens with its field taking the typing; a press anywhere on the
    // capsule around the field types into it, never into nothing.
    void theChatInputTakesTheFirstTyping()
    {
        QWidget host;
        host.resize(390, 760);
        AvatarCompletionHolders holders;
        holders.initialize = false;
        auto *screen = new AvatarCompletionScreen(QStringLiteral("AV1001"), QString(), std::move(holders), &host);
        screen->resize(host.size());
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        auto *field = screen->findChild<QLineEdit *>(QStringLiteral("chatInputField"));
        QVERIFY(field);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hi"));
        QCOMPARE(field->text(), QStringLiteral("hi"));
        field->clearFocus();
        QWidget *capsule = screen->findChild<QWidget *>(QStringLiteral("chatInputCapsule"));
        QVERIFY(capsule);
        QTest::mouseClick(capsule, Qt::LeftButton, {}, QPoint(capsule->width() / 2, 3));
        QVERIFY(field->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
        QCOMPARE(field->text(), QStringLiteral("hi!"));
    }

    // "删除对话" answers Enter with its red button, whichever of its buttons has focus.
    void enterConfirms()
    {
        QVERIFY(activate());
        auto answer = std::make_shared<std::optional<bool>>();
        confirmInto(answer);
        QWidget *cancel = nullptr;
        QTRY_VERIFY((cancel = window->findChild<QWidget *>(QStringLiteral("confirmCancel"))) && cancel->isVisible());
        QTRY_VERIFY(QApplication::focusWidget() && PageDialog::of(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(answer->has_value());
        QCOMPARE(**answer, true);
        QTRY_VERIFY(!openDialog());
    }

    // Esc on the profile's menu closes the menu; the profile stays, and "更多" has focus again.
    void escClosesOnlyTheMenu()
    {
        QVERIFY(activate());
        auto *profile = new profile::ProfileScreen(QStringLiteral("AV2001"), false, profile::ProfileHolders{});
        PlatformUtils::showPage(profile, profile::ProfileScreen::kDialogWidth, profile::ProfileScreen::kDialogHeight);
        QTRY_VERIFY(profile->isVisible());
        auto *more = profile->findChild<QWidget *>(QStringLiteral("moreButton"));
        QVERIFY(more);
        more->setFocus(Qt::TabFocusReason);
        QTest::keyClick(more, Qt::Key_Space);
        QTRY_VERIFY(profile->menu()->isVisible());
        QVERIFY2(profile->menu()->isAncestorOf(QApplication::focusWidget()),
                 qPrintable(describeWidget(QApplication::focusWidget())));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(profile->menu()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!profile->menu()->isVisible());
        QTest::qWait(50);
        QVERIFY(PageDialog::of(profile) && PageDialog::of(profile)->isVisible());
        QCOMPARE(QApplication::focusWidget(), more);
        closeDialogs();
    }

    // The intro card scrolled just above the list is the next stop after the list: Tab
    // brings its "更多" into view.
    void tabReachesTheIntroAboveTheView()
    {
        QWidget host;
        host.resize(900, 700);
        ChatPageArgs args;
        args.avatarCode = QStringLiteral("AV1001");
        args.conversationType = 1;
        args.conversationId = 7;
        args.enableInput = true;
        auto *page = new ChatPage(args, ChatPageHolders{}, &host);
        page->resize(host.size());
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        ChatMessageState state = page->chatCubit()->state();
        for (int i = 0; i < 30; ++i) {
            ChatMessage m;
            m.id = QString::number(i);
            m.role = i % 2 ? ChatMessageRole::assistant : ChatMessageRole::user;
            m.content = QStringLiteral("第 %1 条消息").arg(i);
            m.status = ChatMessageStatus::completed;
            state.messages.append(m);
        }
        page->chatCubit()->emit(state);
        // The card heads the list: it is made once the avatar has arrived and the list is at its top.
        QScrollBar *bar = page->listView()->verticalScrollBar();
        ChatIntroWidget *intro = nullptr;
        QTRY_VERIFY((bar->setValue(0), intro = page->findChild<ChatIntroWidget *>()) && intro->isVisible());
        QAbstractButton *moreIntro = nullptr;
        for (QAbstractButton *b : intro->findChildren<QAbstractButton *>()) {
            if (b->text() == QStringLiteral("更多"))
                moreIntro = b;
        }
        QVERIFY(moreIntro);
        QTRY_VERIFY(moreIntro->isVisible());
        // Scroll the card just out of view, above.
        QWidget *viewport = page->listView()->viewport();
        bar->setValue(bar->value() + intro->geometry().bottom() + 20);
        QTRY_VERIFY(intro->geometry().bottom() < 0 && intro->isVisible());
        page->listView()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(page->listView(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), moreIntro);
        QTRY_VERIFY(QRect(moreIntro->mapTo(viewport, QPoint(0, 0)), moreIntro->size()).intersects(viewport->rect()));
    }

    void theWorldPageNamesEveryStop()
    {
        QWidget *world = frame()->worldButton();
        QTest::mouseClick(world, Qt::LeftButton);
        AvatarWorldPage *page = nullptr;
        QTRY_VERIFY((page = window->findChild<AvatarWorldPage *>()) && page->isVisible());
        QTRY_VERIFY(page->tabBar()->count() > 0);
        QVERIFY(settle(window.get()));
        const QStringList faults = walkFaults(QStringLiteral("world page"), frame()->searchBar()->addButton(), window.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

int runAppWalkTest(int argc, char **argv)
{
    AppWalkTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "app_walk_test.moc"
