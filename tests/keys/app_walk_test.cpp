// The real window over the sample service, from the keyboard: the phone's first-run
// consent holds Tab; Tab walks over the main window, every settings page, the avatar
// page's pages, the world page and the phone layout's tabs reach only named controls, and
// stay inside an open dialog; every confirmation answers Enter, Space and Esc by where the
// focus is; the phone layout's system back leaves a chat.
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/core/auth/auth_cubit.h"
#include "app/core/services/token_service.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/core/config/app_layout.h"
#include "app/di/service_locator.h"
#include "app/my_app.h"
#include "app/presentation/tabs/bottom_app_bar_view.h"
#include "app/presentation/tabs/main_screen.h"
#include "app/presentation/tabs/tab_cubit.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/account/setting_screen.h"
#include "app/presentation/conversation/conversation_cubit.h"
#include "app/presentation/invites/invites_page.h"
#include "app/presentation/invites/invites_widgets.h"
#include "app/presentation/invites/withdraw_dialogs.h"
#include "app/presentation/login/login_cubit.h"
#include "app/presentation/login/login_screen.h"
#include "app/presentation/login/login_widgets.h"
#include "app/core/utils/text_controller.h"
#include "app/ui/kit/desktop_actions_bar.h"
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
#include "app/presentation/mine/mine_screen.h"
#include "app/presentation/profile/profile_screen.h"
#include "app/ui/kit/desktop_bars.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/privacy_policy_dialog.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/account.h"
#include "tests/chatpage/signed_in_app.h"
#include "tests/keys/app_window.h"
#include "tests/support/focus_walk.h"
#include "tests/webviews/fake_web_view.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QJsonObject>
#include <QLabel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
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

// Gives the keyboard to `start` (a page dialog's first control) in its active window; what
// went wrong, prefixed with `where`, else nothing.
QStringList focusStart(const QString &where, QWidget *start)
{
    // Keys reach only the active window (a page shown over it may have taken that away).
    start->window()->activateWindow();
    if (!QTest::qWaitForWindowActive(start->window()))
        return {where + QStringLiteral(": the window is not active")};
    if (auto *dialog = qobject_cast<PageDialog *>(start))
        dialog->focusFirst();
    else
        start->setFocus(Qt::TabFocusReason);
    return {};
}

// Walks Tab from `start`; where a stop lies outside `inside` or has no name, says so,
// prefixed with `where`.
QStringList walkFaults(const QString &where, QWidget *start, QWidget *inside)
{
    if (QStringList fault = focusStart(where, start); !fault.isEmpty())
        return fault;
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

// Walks Tab from `start` once round; where a stop shows no ring, says so, prefixed with `where`.
QStringList ringFaults(const QString &where, QWidget *start)
{
    if (QStringList fault = focusStart(where, start); !fault.isEmpty())
        return fault;
    QStringList faults;
    QList<QWidget *> reached;
    while (QWidget *from = QApplication::focusWidget()) {
        QTest::keyClick(from, Qt::Key_Tab);
        QWidget *to = QApplication::focusWidget();
        if (!to || reached.contains(to) || reached.size() > 50)
            break;
        reached << to;
        if (!testing_support::showsFocusRing(to))
            faults << where + QStringLiteral(": no ring on ") + describeWidget(to);
    }
    if (reached.size() < 2)
        faults << where + QStringLiteral(": Tab goes nowhere");
    return faults;
}

// Walks Tab from `start` over `inside` and presses Return on every button reached (a tick or
// a choice keeps Return for its form); where a button takes it as anything but one click,
// says so. The press counts once the button reports it pressed; its later signals are held
// back, so nothing it does changes the screen under the walk.
QStringList returnFaults(const QString &where, QWidget *start, QWidget *inside)
{
    if (QStringList fault = focusStart(where, start); !fault.isEmpty())
        return fault;
    QList<QPointer<QWidget>> stops;
    for (QWidget *w : walkTabChain())
        stops.append(w);
    QStringList faults;
    int buttons = 0;
    for (const QPointer<QWidget> &stop : stops) {
        auto *button = qobject_cast<QAbstractButton *>(stop.data());
        if (!button || qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button)
            || !button->isEnabled() || (button != inside && !inside->isAncestorOf(button)))
            continue;
        ++buttons;
        const QString name = testing_support::accessibleNameOf(button) + QStringLiteral(" (")
                             + describeWidget(button) + u')';
        button->setFocus(Qt::TabFocusReason);
        if (QApplication::focusWidget() != button) {
            faults << where + QStringLiteral(": takes no focus again: ") + name;
            continue;
        }
        const bool checked = button->isChecked();
        int presses = 0;
        const QMetaObject::Connection counting =
            QObject::connect(button, &QAbstractButton::pressed, button, [&presses, button] {
                ++presses;
                button->blockSignals(true);
            });
        QTest::keyClick(button, Qt::Key_Return);
        QObject::disconnect(counting);
        button->blockSignals(false);
        if (button->isCheckable() && button->isChecked() != checked) {
            const QSignalBlocker still(button);
            button->setChecked(checked);
        }
        if (presses != 1)
            faults << where + QStringLiteral(": Return pressed %1 times: ").arg(presses) + name;
    }
    if (buttons == 0)
        faults << where + QStringLiteral(": Tab reached no button");
    return faults;
}

// Where the keyboard is when a key reaches a confirmation: where the card put it, on the
// card itself or on one of its parts.
enum class At { opened, card, cancel, primary, link };

QString atText(At at)
{
    static const char *const names[] = {"where it opened", "the card", "取消", "the primary button", "a link"};
    return QString::fromUtf8(names[int(at)]);
}

// A confirmation as the user meets it: `open` brings it up through its screen; `sent`
// counts what confirming it did (requests the service received, sign-outs); `card`,
// `cancel`, `primary` and `link` are its parts once open; `shown` whether it is up. A card
// of what cannot be undone opens on "取消" and cancels on Enter; the others open on their
// primary button and confirm.
struct CardCase {
    QString name;
    std::function<bool()> open;
    std::function<int()> sent;
    std::function<QWidget *(At)> part;
    std::function<bool()> shown;
    std::function<void()> afterConfirm{};
    bool irreversible = false;
};

QCoro::Task<> saveTokenInto(QString token, bool *done)
{
    co_await TokenService::saveToken(token, QDateTime::currentMSecsSinceEpoch() + 3600 * 1000);
    *done = true;
}

QCoro::Task<> readTokenInto(QString *token, bool *done)
{
    *token = (co_await TokenService::getToken()).value_or(QString());
    *done = true;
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

    static QString chatLocation()
    {
        return routeLocation(QStringLiteral("/chat"), {{QStringLiteral("avatarCode"), QStringLiteral("AV1001")}});
    }

    // The bottom bar's stop for tab `index`.
    static QWidget *tabStop(MainScreen *tabs, int index)
    {
        const QString label = BottomAppBarView::tabItems().at(size_t(index)).label;
        for (QWidget *w : tabs->bottomBar()->findChildren<QWidget *>()) {
            if (w->accessibleName() == label)
                return w;
        }
        return nullptr;
    }

    // The window again, in the phone layout; the first-run consent (cleared with the
    // sign-outs above) is accepted again.
    // A new window in `layout`, active.
    void showWindow(AppLayout layout)
    {
        window.reset();
        setCurrentLayout(layout);
        window = std::make_unique<MyApp>();
        window->resize(layout == AppLayout::phone ? layoutWindow(layout).size : QSize(1280, 820));
        window->show();
        QVERIFY(activate());
    }

    void openPhoneWindow()
    {
        showWindow(AppLayout::phone);
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<MainScreen *>() && window->findChild<MainScreen *>()->isVisible(),
                                 10000);
        if (auto *consent = window->findChild<ui::PrivacyPolicyDialog *>(); consent && consent->isVisible()) {
            consent->setTicked(true);
            consent->agreeButton()->click();
            QTRY_VERIFY(!consent->isVisible());
        }
        QVERIFY(keystest::seeTodaysPoem(window.get()));
    }

    PageDialog *confirmationDialog() const
    {
        for (PageDialog *d : window->findChildren<PageDialog *>()) {
            if (d->isVisible() && d->page() && d->page()->objectName() == QLatin1String("confirmationCard"))
                return d;
        }
        return nullptr;
    }

    // The parts of the shown confirmation card.
    QWidget *confirmationPart(At at) const
    {
        PageDialog *d = confirmationDialog();
        if (!d)
            return nullptr;
        switch (at) {
        case At::opened: return nullptr;
        case At::card: return d->page();
        case At::cancel: return d->page()->findChild<QWidget *>(QStringLiteral("confirmCancel"));
        case At::primary: return d->page()->findChild<QWidget *>(QStringLiteral("confirmOk"));
        case At::link: return nullptr;
        }
        return nullptr;
    }

    bool waitFor(const std::function<bool()> &shown) { return QTest::qWaitFor(shown); }

    // The phone's ways back, each given the page on top: Esc and Alt+Left where the keyboard
    // is, the mouse's back button over the page.
    static std::vector<std::pair<QString, std::function<void(QWidget *)>>> phoneBacks()
    {
        return {
            {QStringLiteral("Esc"), [](QWidget *w) {
                 QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Escape);
             }},
            {QStringLiteral("Alt+Left"), [](QWidget *w) {
                 QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Left,
                                 Qt::AltModifier);
             }},
            {QStringLiteral("the mouse's back button"), [](QWidget *w) {
                 QTest::mouseClick(w, Qt::BackButton, {}, QPoint(w->width() / 2, w->height() / 2));
             }},
        };
    }

    static QString describeFocus(QWidget *focus)
    {
        return focus ? describeWidget(focus) : QStringLiteral("no control");
    }

    // The ring of `w` is up: the keyboard is there and the window shows rings.
    static bool ringShown(QWidget *w) { return ui::showsFocusRing(w) && testing_support::showsFocusRing(w); }

    // The frame's chat pane on the first one-to-one conversation, and one of its header's actions.
    // Empty when the card opened, else what went wrong.
    QString clickChatAction(const QString &action, const std::function<void(ChatPage *)> &prepare = {})
    {
        ConversationCubit *list = frame()->conversationCubit();
        auto button = [&]() -> QWidget * {
            auto *bar = frame()->paneWidget() ? frame()->paneWidget()->findChild<ui::DesktopActionsBar *>() : nullptr;
            QWidget *b = bar && bar->isVisible() ? bar->action(action) : nullptr;
            return b && b->isVisible() ? b : nullptr;
        };
        // The list may still be taking in a deletion of an earlier case: choose again then.
        for (int attempt = 0; attempt < 5 && !button(); ++attempt) {
            // Deleted by earlier cases, the rows are still on the service.
            if (list->state().conversations.isEmpty())
                list->refreshConversations();
            if (!waitFor([&] { return !list->state().conversations.isEmpty(); }))
                return QStringLiteral("no conversations");
            std::optional<qint64> id;
            for (const auto &c : list->state().conversations) {
                if (c.conversationType.value_or(1) == 1 && c.id) {
                    id = c.id;
                    break;
                }
            }
            if (!id)
                return QStringLiteral("no one-to-one conversation");
            // Chosen again from nothing, so a pane closed by an earlier case opens anew.
            list->selectConversation(std::nullopt);
            list->selectConversation(id);
            if (QTest::qWaitFor([&] { return button() != nullptr; }, 3000))
                break;
        }
        if (!button())
            return QStringLiteral("no action ") + action;
        if (prepare) {
            if (!settle(frame()))
                return QStringLiteral("the pane never settled");
            auto *page = qobject_cast<ChatPage *>(frame()->paneWidget());
            if (!page)
                return QStringLiteral("no chat page");
            prepare(page);
        }
        QTest::mouseClick(button(), Qt::LeftButton);
        if (!waitFor([&] { return confirmationDialog() != nullptr; }))
            return QStringLiteral("no card after a click on ") + action;
        return QString();
    }

    static bool reportOpen(const QString &fault)
    {
        if (!fault.isEmpty())
            qWarning().noquote() << fault;
        return fault.isEmpty();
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
        setCurrentLayout(AppLayout::desktop);
        webViews.reset();
        ui::PrivacyPolicyDialog::resetHooks();
    }

    // The desktop starts at its frame and never asks for the first-run consent; the phone's
    // home asks once. While it is open, Tab goes round its links, tick and buttons only; focus
    // given to a tab beneath comes back, and Space never presses the tab.
    void theConsentHoldsTheKeyboard()
    {
        QVERIFY(!QTest::qWaitFor([this] { return window->findChild<ui::PrivacyPolicyDialog *>() != nullptr; }, 1000));

        showWindow(AppLayout::phone);
        ui::PrivacyPolicyDialog *consent = nullptr;
        QTRY_VERIFY((consent = window->findChild<ui::PrivacyPolicyDialog *>()) && consent->isVisible());
        auto *tabs = window->findChild<MainScreen *>();
        QVERIFY(tabs);
        QWidget *beneath = tabStop(tabs, 1);
        QVERIFY(beneath);
        QVERIFY(settle(tabs));
        QCOMPARE(window->findChildren<ui::PrivacyPolicyDialog *>().size(), 1);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(consent->findChild<QCheckBox *>()));
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *at = QApplication::focusWidget();
            QVERIFY2(at == consent || consent->isAncestorOf(at), qPrintable(describeWidget(at)));
            // Space on the tick only: on a link or an answer it would leave the consent.
            if (qobject_cast<QCheckBox *>(at))
                QTest::keyClick(at, Qt::Key_Space);
        }
        beneath->setFocus(Qt::OtherFocusReason);
        QVERIFY(consent->isAncestorOf(QApplication::focusWidget()) || consent->hasFocus());
        if (qobject_cast<QCheckBox *>(QApplication::focusWidget()))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(tabs->bottomBar()->selectedIndex(), 0);

        consent->setTicked(true);
        consent->agreeButton()->click();
        QTRY_VERIFY(!window->findChild<ui::PrivacyPolicyDialog *>());

        showWindow(AppLayout::desktop);
        QTRY_VERIFY(frame() && frame()->isVisible());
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

    // A choice in the settings' side column, by a click or by Tab and Return, leaves the
    // keyboard on the chosen entry (its ring up after the keys only); Esc then closes the dialog.
    void aSettingsChoiceKeepsTheKeyboard()
    {
        QVERIFY(activate());
        closeDialogs();
        QStringList faults;
        for (int i = 0; i < 8; ++i) {
            for (const bool keys : {false, true}) {
                showSettingPageDialog();
                SettingPage *settings = nullptr;
                QTRY_VERIFY((settings = window->findChild<SettingPage *>()) && settings->isVisible());
                QCOMPARE(settings->entryButtons().size(), 8);
                PageDialog *dialog = PageDialog::of(settings);
                QWidget *entry = settings->entryButtons().at(i);
                const QString what = settings->entryButtons().at(i)->text()
                                     + (keys ? QStringLiteral(", Tab and Return") : QStringLiteral(", a click"));
                QVERIFY(activate());
                if (keys) {
                    settings->closeButton()->setFocus(Qt::OtherFocusReason);
                    for (int tabs = 0; tabs < 60 && (tabs == 0 || QApplication::focusWidget() != entry); ++tabs) {
                        QWidget *from = QApplication::focusWidget();
                        QTest::keyClick(from ? from : window.get(), Qt::Key_Tab);
                    }
                    if (QApplication::focusWidget() != entry)
                        faults << what + QStringLiteral(": Tab never reached the entry");
                    QTest::keyClick(entry, Qt::Key_Return);
                } else {
                    QTest::mouseClick(entry, Qt::LeftButton);
                }
                QVERIFY(settle(dialog));
                QWidget *chosen = settings->entryButtons().at(i);
                QWidget *focus = QApplication::focusWidget();
                if (focus != chosen)
                    faults << what + QStringLiteral(": the keyboard is on ") + describeFocus(focus);
                else if (ringShown(chosen) != keys)
                    faults << what + (keys ? QStringLiteral(": no ring") : QStringLiteral(": a ring after a click"));
                QTest::keyClick(focus ? focus : window.get(), Qt::Key_Escape);
                if (!QTest::qWaitFor([&] { return !window->findChild<SettingPage *>(); }, 3000)) {
                    faults << what + QStringLiteral(": Esc left the dialog open");
                    closeDialogs();
                    QTRY_VERIFY(!window->findChild<SettingPage *>());
                }
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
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

    // Every confirmation against the keys: a card opens with the keyboard on its default
    // button, "取消" where what it confirms cannot be undone; Enter acts on what has focus
    // (the primary button confirms, "取消" cancels, the card presses its default, a link
    // opens its document), Space presses the focused button only, Esc cancels; what was
    // sent and what shows follow. A cancelled account leaves no settings open.
    void confirmationKeys()
    {
        QVERIFY(activate());
        closeDialogs();
        const QString deletePath = QStringLiteral("/api/v2/personality/conversation/delete");
        const QString revokePath = QStringLiteral("/api/v2/user/withdrawal/application/cancel/");
        const QString loginPath = QStringLiteral("/api/v2/auth/user/login");
        const QString cancelAccountPath = QStringLiteral("/api/v2/auth/user/cancel");
        QString token;
        bool read = false;
        readTokenInto(&token, &read);
        QTRY_VERIFY(read);
        QVERIFY(!token.isEmpty());
        auto restoreToken = [token] {
            bool saved = false;
            saveTokenInto(token, &saved);
            QTRY_VERIFY(saved);
        };

        // Sign-outs, counted on holders of their own, so the window stays signed in.
        AuthCubit deskAuth;
        AuthCubit phoneAuth;
        int signOuts = 0;
        UserInfo user;
        user.nickname = QStringLiteral("小镜");
        for (AuthCubit *auth : {&deskAuth, &phoneAuth}) {
            auth->emit(AuthState::authenticated(token, user));
            connect(auth, &StateHolder::changed, this, [auth, &signOuts] {
                signOuts += auth->state().status == AuthStatus::unauthenticated ? 1 : 0;
            });
        }
        // The desktop account page cancels the window's own login, restored afterwards.
        std::shared_ptr<AuthCubit> appAuth = serviceLocator().find<AuthCubit>();
        QVERIFY(appAuth);
        const AuthState appSignedIn = appAuth->state();
        QPointer<SettingPage> appSettings;
        auto *phoneSettings = new account::SettingScreen(nullptr, &phoneAuth);
        std::unique_ptr<QWidget> phoneSettingsOwner(phoneSettings);
        // Revoked applications stay pending on the service, so each case finds one again.
        service.route("POST", revokePath + u'*', fakeservice::Response::envelope(true));
        std::unique_ptr<InvitesPage> invites;
        WithdrawRecordList *records = nullptr;
        auto openInvites = [&] {
            invites = std::make_unique<InvitesPage>(nullptr, window.get());
            invites->setGeometry(0, 0, 668, 560);
            invites->selectTab(1);
            records = invites->earningsTab()->recordList();
            invites->show();
            invites->raise();
            return QTest::qWaitFor([&] { return !records->records().isEmpty(); }, 10000);
        };

        // The sign-in agreement prompt, over a sign-in dialog with its own holders.
        auto loginAuth = std::make_shared<AuthCubit>();
        QPointer<LoginScreen> login;
        auto agreement = [&](At at) -> QWidget * {
            if (!login)
                return nullptr;
            auto *card = login->findChild<QWidget *>(QStringLiteral("agreementCard"));
            switch (at) {
            case At::opened: return nullptr;
            case At::card: return card;
            case At::cancel: return login->findChild<QWidget *>(QStringLiteral("agreementCancel"));
            case At::primary: return login->findChild<QWidget *>(QStringLiteral("agreementAgree"));
            case At::link: return card ? card->findChild<TextLink *>() : nullptr;
            }
            return nullptr;
        };
        auto agreementShown = [&] {
            auto *dialog = login ? login->findChild<QWidget *>(QStringLiteral("agreementDialog")) : nullptr;
            return dialog && dialog->isVisible();
        };

        const std::vector<CardCase> cards{
            {QStringLiteral("新对话"),
             [&] {
                 // Settled first: opening the chat asks for its suggested questions too.
                 return reportOpen(clickChatAction(QStringLiteral("newChat"), [](ChatPage *) {}));
             },
             [&] {
                 // Starting again asks for the suggestions of an empty conversation.
                 int n = 0;
                 for (const fakeservice::Request &r : service.requests()) {
                     n += r.method == "POST" && r.path.endsWith(QLatin1String("/ai/chat/dialogue/recommend/byQuestion"))
                                  && r.json().toObject().value(QStringLiteral("question")).toString().isEmpty()
                              ? 1
                              : 0;
                 }
                 return n;
             },
             [&](At at) { return confirmationPart(at); }, [&] { return confirmationDialog() != nullptr; }},
            {QStringLiteral("删除对话"), [&] { return reportOpen(clickChatAction(QStringLiteral("delete"))); },
             [&] { return service.count("POST", deletePath); }, [&](At at) { return confirmationPart(at); },
             [&] { return confirmationDialog() != nullptr; }, {}, true},
            {QStringLiteral("撤销申请"),
             [&] {
                 if (!invites && !openInvites())
                     return false;
                 for (int attempt = 0; attempt < 3; ++attempt) {
                     for (int row = 0; row < records->records().size(); ++row) {
                         if (!records->cancelRect(row).isEmpty()) {
                             QTest::mouseClick(records, Qt::LeftButton, {}, records->cancelRect(row).center());
                             break;
                         }
                     }
                     if (QTest::qWaitFor([&] { return confirmationDialog() != nullptr; }, 3000))
                         return true;
                 }
                 return false;
             },
             [&] {
                 int n = 0;
                 for (const fakeservice::Request &r : service.requests())
                     n += r.method == "POST" && r.path.startsWith(revokePath) ? 1 : 0;
                 return n;
             },
             [&](At at) { return confirmationPart(at); }, [&] { return confirmationDialog() != nullptr; },
             [&] {
                 // Revoked here, the application is pending again once the page loads anew.
                 QTRY_VERIFY(!invites->cubit()->state().cancellingId);
                 invites.reset();
             },
             true},
            {QStringLiteral("确认退出 (desktop)"),
             [&] {
                 if (!window->findChild<SettingPage *>())
                     showSettingPageDialog(&deskAuth);
                 SettingPage *settings = nullptr;
                 if (!waitFor([&] { return (settings = window->findChild<SettingPage *>()) && settings->logoutButton(); }))
                     return false;
                 QTest::mouseClick(settings->logoutButton(), Qt::LeftButton);
                 return waitFor([&] { return confirmationDialog() != nullptr; });
             },
             [&] { return signOuts; }, [&](At at) { return confirmationPart(at); },
             [&] { return confirmationDialog() != nullptr; },
             [&] {
                 QTRY_VERIFY(!window->findChild<SettingPage *>());
                 restoreToken();
                 deskAuth.emit(AuthState::authenticated(token, user));
             }},
            {QStringLiteral("确认退出 (phone)"),
             [&] {
                 auto *logout = phoneSettings->findChild<QPushButton *>(QStringLiteral("logoutButton"));
                 if (!waitFor([&] { return (logout = phoneSettings->findChild<QPushButton *>(QStringLiteral("logoutButton"))); }))
                     return false;
                 logout->click();
                 return waitFor([&] { return confirmationDialog() != nullptr; });
             },
             [&] { return signOuts; }, [&](At at) { return confirmationPart(at); },
             [&] { return confirmationDialog() != nullptr; },
             [&] {
                 restoreToken();
                 phoneAuth.emit(AuthState::authenticated(token, user));
             }},
            {QStringLiteral("确认注销账户 (phone)"),
             [&] {
                 QPushButton *cancelAccount = nullptr;
                 if (!waitFor([&] {
                         return (cancelAccount = phoneSettings->findChild<QPushButton *>(QStringLiteral("cancelAccountButton")));
                     }))
                     return false;
                 cancelAccount->click();
                 return waitFor([&] { return confirmationDialog() != nullptr; });
             },
             [&] { return service.count("GET", cancelAccountPath); }, [&](At at) { return confirmationPart(at); },
             [&] { return confirmationDialog() != nullptr; },
             [&] {
                 QTRY_COMPARE(phoneAuth.state().status, AuthStatus::unauthenticated);
                 restoreToken();
                 phoneAuth.emit(AuthState::authenticated(token, user));
             },
             true},
            {QStringLiteral("账号注销 (desktop)"),
             [&] {
                 if (!appSettings || !appSettings->isVisible()) {
                     for (SettingPage *other : window->findChildren<SettingPage *>())
                         PageDialog::pop(other);
                     showSettingPageDialog();
                     if (!waitFor([&] {
                             for (SettingPage *p : window->findChildren<SettingPage *>()) {
                                 if (p->isVisible())
                                     appSettings = p;
                             }
                             return appSettings && appSettings->isVisible();
                         }))
                         return false;
                 }
                 for (FrameButton *entry : appSettings->entryButtons()) {
                     if (entry->text() == QStringLiteral("账号管理") && !entry->isChecked())
                         QTest::mouseClick(entry, Qt::LeftButton);
                 }
                 QWidget *apply = nullptr;
                 if (!waitFor([&] {
                         apply = appSettings ? appSettings->findChild<QWidget *>(QStringLiteral("applyCancelButton")) : nullptr;
                         return apply && apply->isVisible();
                     }))
                     return false;
                 QTest::mouseClick(apply, Qt::LeftButton);
                 return waitFor([&] { return confirmationDialog() != nullptr; });
             },
             [&] { return service.count("GET", cancelAccountPath); }, [&](At at) { return confirmationPart(at); },
             [&] { return confirmationDialog() != nullptr; },
             [&] {
                 // Signed out: the settings close, "申请注销" with them.
                 QTRY_COMPARE(appAuth->state().status, AuthStatus::unauthenticated);
                 QTRY_VERIFY(!appSettings || !appSettings->isVisible());
                 restoreToken();
                 appAuth->emit(appSignedIn);
             },
             true},
            {QStringLiteral("用户协议与隐私政策"),
             [&] {
                 if (!login) {
                     login = new LoginScreen(new LoginCubit(std::make_shared<AuthUserRepository>(), loginAuth));
                     PlatformUtils::showPage(login, 824, 560);
                     if (!waitFor([&] { return login->isVisible(); }))
                         return false;
                     auto *phone = login->findChild<QLineEdit *>(QStringLiteral("phoneField"));
                     phone->setText(QString::fromLatin1(fakeservice::samples::account::kPhone));
                     QTest::mouseClick(login->findChild<QWidget *>(QStringLiteral("mainButton")), Qt::LeftButton);
                     if (!waitFor([&] { return login->cubit()->state().loginStep == LoginStep::verificationCode; }))
                         return false;
                     login->cubit()->codeController()->setText(QString::fromLatin1(fakeservice::samples::account::kSmsCode));
                 }
                 QTest::mouseClick(login->findChild<QWidget *>(QStringLiteral("mainButton")), Qt::LeftButton);
                 return waitFor(agreementShown);
             },
             [&] { return service.count("POST", loginPath); }, agreement, agreementShown,
             [&] { QTRY_VERIFY(!login); }},
        };

        const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape};
        QStringList faults;
        for (const CardCase &card : cards) {
            for (At at : {At::opened, At::card, At::cancel, At::primary, At::link}) {
                if (at == At::link && card.name != QLatin1String("用户协议与隐私政策"))
                    continue;
                for (Qt::Key key : keys) {
                    const QString what = card.name + QStringLiteral(", focus on ") + atText(at) + QStringLiteral(", ")
                                         + QKeySequence(key).toString();
                    if (!card.open()) {
                        faults << what + QStringLiteral(": the card did not open");
                        continue;
                    }
                    const int before = card.sent();
                    const int dialogs = int(window->findChildren<PageDialog *>().size());
                    // Where it opened, the keyboard is on its default button.
                    const At where = at != At::opened ? at : card.irreversible ? At::cancel : At::primary;
                    QWidget *target = card.part(where);
                    if (!target) {
                        faults << what + QStringLiteral(": no such part");
                        continue;
                    }
                    if (!activate()) {
                        faults << what + QStringLiteral(": the window is not active");
                        continue;
                    }
                    if (at == At::opened && QApplication::focusWidget() != target) {
                        faults << what + QStringLiteral(": opened with the keyboard on ")
                                      + (QApplication::focusWidget() ? describeWidget(QApplication::focusWidget())
                                                                     : QStringLiteral("nothing"));
                    }
                    target->setFocus(Qt::TabFocusReason);
                    if (QApplication::focusWidget() != target) {
                        faults << what + QStringLiteral(": the part takes no focus");
                        continue;
                    }
                    QTest::keyClick(target, key);
                    const bool enterOrSpace = key != Qt::Key_Escape;
                    const bool confirms = (where == At::card && key == Qt::Key_Return && !card.irreversible)
                                          || (where == At::primary && enterOrSpace);
                    const bool opensDocument = where == At::link && enterOrSpace;
                    const bool stays = opensDocument || (where == At::card && key == Qt::Key_Space);
                    if (confirms) {
                        if (!waitFor([&] { return card.sent() == before + 1; }))
                            faults << what + QStringLiteral(": not confirmed");
                        if (card.afterConfirm)
                            card.afterConfirm();
                    } else if (card.sent() != before) {
                        faults << what + QStringLiteral(": confirmed");
                    }
                    if (!confirms && !waitFor([&] { return card.shown() == stays; }))
                        faults << what + (stays ? QStringLiteral(": closed") : QStringLiteral(": still shown"));
                    if (opensDocument) {
                        bool opened = int(window->findChildren<PageDialog *>().size()) > dialogs;
                        if (!opened)
                            faults << what + QStringLiteral(": the document did not open");
                        // Closed again, the prompt is as it was.
                        QList<PageDialog *> all = window->findChildren<PageDialog *>();
                        if (opened)
                            all.last()->finish(std::nullopt);
                    }
                    // A card left open is closed with "取消" for the next case.
                    if (card.shown()) {
                        if (QWidget *cancel = card.part(At::cancel))
                            QTest::mouseClick(cancel, Qt::LeftButton);
                        waitFor([&] { return !card.shown(); });
                    }
                    if (card.sent() != (confirms ? before + 1 : before))
                        faults << what + QStringLiteral(": sent %1 times").arg(card.sent() - before);
                }
            }
        }
        if (login)
            PageDialog::pop(login);
        closeDialogs();
        if (!faults.isEmpty())
            qWarning().noquote() << faults.join(u'\n');
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // Every stop of a confirmation's Tab walk shows the ring: the cards of both kinds and the
    // sign-in's agreement prompt.
    void everyConfirmationStopShowsItsRing()
    {
        QVERIFY(activate());
        closeDialogs();
        QStringList faults;
        for (const account::Confirmation &c : {account::logoutConfirmation(), account::desktopCancelConfirmation()}) {
            account::askConfirmation(c);
            QTRY_VERIFY(confirmationDialog());
            faults << ringFaults(c.title, confirmationDialog());
            closeDialogs();
        }
        auto *login = new LoginScreen(new LoginCubit(std::make_shared<AuthUserRepository>(), std::make_shared<AuthCubit>()));
        PlatformUtils::showPage(login, 824, 560);
        QTRY_VERIFY(login->isVisible());
        login->cubit()->emit(login->cubit()->state().copyWith({.showAgreementDialog = true}));
        QWidget *agree = login->findChild<QWidget *>(QStringLiteral("agreementAgree"));
        QTRY_VERIFY(agree && agree->isVisible());
        faults << ringFaults(QStringLiteral("用户协议与隐私政策"), agree);
        closeDialogs();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // Return presses every button Tab reaches, as its click does: over the frame with a chat
    // open, every settings page and the cards. The footer's "…" opens the settings; the
    // withdrawal's confirmation opens on "知道了", which Return presses.
    void returnPressesEveryButtonStop()
    {
        QVERIFY(activate());
        closeDialogs();
        QStringList faults;
        // A chat's pane and its header's actions, and the card of one of them.
        QVERIFY(reportOpen(clickChatAction(QStringLiteral("delete"))));
        faults << returnFaults(QStringLiteral("删除对话"), confirmationDialog(), confirmationDialog());
        closeDialogs();
        QVERIFY(settle(window.get()));
        faults << returnFaults(QStringLiteral("main window"), frame()->searchBar()->addButton(), window.get());

        QWidget *more = frame()->userWidget()->moreButton();
        more->setFocus(Qt::TabFocusReason);
        QTest::keyClick(more, Qt::Key_Return);
        SettingPage *settings = nullptr;
        QTRY_VERIFY((settings = window->findChild<SettingPage *>()) && settings->isVisible());
        PageDialog *dialog = PageDialog::of(settings);
        for (int i = 0; i < settings->entryButtons().size(); ++i) {
            QTest::mouseClick(settings->entryButtons().at(i), Qt::LeftButton);
            QVERIFY(settle(dialog));
            faults << returnFaults(QStringLiteral("settings, ") + settings->entryButtons().at(i)->text(), dialog, dialog);
        }
        QTest::mouseClick(settings->logoutButton(), Qt::LeftButton);
        QTRY_VERIFY(confirmationDialog());
        faults << returnFaults(QStringLiteral("确认退出"), confirmationDialog(), confirmationDialog());
        closeDialogs();

        // A withdrawal sent: its confirmation's "知道了" has the keyboard and Return closes it.
        InvitesPage invites(nullptr, window.get());
        InviteCubit *cubit = invites.cubit();
        const QStringList form{"120", "张三", "招商银行", "6225880123456789", "308100005019", "110101199003074518"};
        WithdrawApplyDialog::open(cubit, 150);
        WithdrawApplyDialog *apply = nullptr;
        QTRY_VERIFY((apply = window->findChild<WithdrawApplyDialog *>()) && apply->isVisible());
        for (int f = 0; f < form.size(); ++f)
            apply->field(WithdrawApplyDialog::Field(f))->setText(form.at(f));
        apply->agreementBox()->setChecked(true);
        QTest::mouseClick(apply->submitButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(apply->isConfirmed(), 10000);
        QVERIFY(activate());
        QCOMPARE(QApplication::focusWidget(), apply->doneButton());
        faults << returnFaults(QStringLiteral("提现申请已提交"), PageDialog::of(apply), PageDialog::of(apply));
        QPointer<PageDialog> sent = PageDialog::of(apply);
        apply->doneButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(apply->doneButton(), Qt::Key_Return);
        QTRY_VERIFY(!sent || !sent->isVisible());
        // The frame as it was: no conversation chosen.
        frame()->conversationCubit()->selectConversation(std::nullopt);

        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The desktop keeps its keys: Esc, Alt+Left and the mouse's back button leave a page
    // pushed over the frame where it is; only a full-window page with a back arrow leaves on
    // Esc, as its arrow does, from wherever its keyboard is: a control of its own, or nowhere
    // (the key then reaches the window).
    void theDesktopHasNoSystemBack()
    {
        QVERIFY(activate());
        closeDialogs();
        AppRouter *router = window->router();
        QVERIFY(router->push(chatLocation()));
        QTRY_VERIFY(router->currentPage() && router->currentPage()->isVisible());
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTest::keyClick(window.get(), Qt::Key_Left, Qt::AltModifier);
        QTest::mouseClick(router->currentPage(), Qt::BackButton);
        QCOMPARE(router->depth(), 2);
        router->pop();
        QTRY_VERIFY(frame() && frame()->isVisible());

        const QStringList pages{
            routeLocation(QStringLiteral("/create_empty_avatar")),
            routeLocation(QStringLiteral("/custom_webview"), {{QStringLiteral("title"), QStringLiteral("使用条款")},
                                                              {QStringLiteral("url"), QStringLiteral("https://pages.example/terms")}}),
            routeLocation(QStringLiteral("/link_preview"), {{QStringLiteral("url"), QStringLiteral("https://files.example.invalid/a.pdf")}}),
        };
        QStringList faults;
        for (const QString &location : pages) {
            for (const bool nowhere : {false, true}) {
                const QString what = location + (nowhere ? QStringLiteral(", nowhere") : QStringLiteral(", on its control"));
                QVERIFY(router->push(location));
                QWidget *page = nullptr;
                QTRY_VERIFY((page = router->currentPage()) && page->isVisible() && router->depth() == 2);
                QVERIFY(activate());
                QWidget *control = nullptr;
                for (QWidget *w : page->findChildren<QWidget *>()) {
                    if (!control && testing_support::isTabStop(w))
                        control = w;
                }
                if (nowhere) {
                    if (QWidget *focus = QApplication::focusWidget())
                        focus->clearFocus();
                    QTest::keyClick(window.get(), Qt::Key_Escape);
                } else if (control) {
                    control->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(control, Qt::Key_Escape);
                } else {
                    faults << what + QStringLiteral(": no control");
                }
                if (!QTest::qWaitFor([&] { return router->depth() == 1; }, 3000)) {
                    faults << what + QStringLiteral(": Esc left the page on top");
                    router->pop();
                }
                QTRY_VERIFY(frame() && frame()->isVisible());
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The phone layout's tab screen is no stop of its own: a Tab walk over each of the four
    // tabs reaches named controls only.
    void thePhoneTabsNameEveryStop()
    {
        openPhoneWindow();
        auto *tabs = window->findChild<MainScreen *>();
        QVERIFY(tabs);
        QStringList faults;
        for (int i = 0; i < 4; ++i) {
            QWidget *tab = tabStop(tabs, i);
            QVERIFY(tab);
            QTest::mouseClick(tabStop(tabs, i), Qt::LeftButton);
            QTRY_COMPARE(tabs->bottomBar()->selectedIndex(), i);
            QVERIFY(settle(window.get()));
            faults << walkFaults(QStringLiteral("tab ") + testing_support::accessibleNameOf(tab), tab, window.get());
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // In the phone layout Esc, Alt+Left and the mouse's back button are the system back:
    // a chat pushed from any tab closes and the tab is as it was; a dialog over the chat
    // takes the back first; on the tabs a first back shows the exit hint and leaves the
    // window open.
    void thePhoneBackLeavesAChat()
    {
        if (!window->findChild<MainScreen *>())
            openPhoneWindow();
        auto *tabs = window->findChild<MainScreen *>();
        AppRouter *router = window->router();
        const std::vector<std::pair<QString, std::function<void(QWidget *)>>> backs = phoneBacks();
        QStringList faults;
        for (int i = 0; i < 4; ++i) {
            QTest::mouseClick(tabStop(tabs, i), Qt::LeftButton);
            QTRY_COMPARE(tabs->bottomBar()->selectedIndex(), i);
            for (const auto &[name, back] : backs) {
                const QString what = QStringLiteral("tab %1, %2").arg(i).arg(name);
                QVERIFY(router->push(chatLocation()));
                ChatPage *chat = nullptr;
                QTRY_VERIFY((chat = qobject_cast<ChatPage *>(router->currentPage())) && chat->isVisible());
                QVERIFY(activate());
                back(chat);
                if (!QTest::qWaitFor([&] { return router->depth() == 1; }, 5000))
                    faults << what + QStringLiteral(": the chat stayed");
                while (router->depth() > 1)
                    router->pop();
                if (router->currentPage() != tabs || tabs->bottomBar()->selectedIndex() != i)
                    faults << what + QStringLiteral(": the tabs changed");
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));

        // A dialog over the chat closes first, then the chat.
        QVERIFY(router->push(chatLocation()));
        QTRY_VERIFY(router->currentPage() && router->currentPage()->isVisible());
        auto *note = new QLabel(QStringLiteral("提示"));
        PlatformUtils::showPage(note, 300, 200);
        QTRY_VERIFY(openDialog());
        QTest::mouseClick(note, Qt::BackButton);
        QTRY_VERIFY(!openDialog());
        QCOMPARE(router->depth(), 2);
        QTest::mouseClick(router->currentPage(), Qt::BackButton);
        QTRY_COMPARE(router->depth(), 1);

        // On the tabs the back is theirs: a first one shows the hint, the window stays.
        std::shared_ptr<TabCubit> tabCubit = serviceLocator().find<TabCubit>();
        QVERIFY(tabCubit);
        int hints = 0;
        connect(tabCubit.get(), &StateHolder::changed, this, [&] {
            const TabState &t = tabCubit->state();
            hints += t.config && t.config->message == QStringLiteral("再按一次退出应用") ? 1 : 0;
        });
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTRY_COMPARE(hints, 1);
        QVERIFY(window->isVisible());
        QCOMPARE(router->currentPage(), tabs);
        disconnect(tabCubit.get(), &StateHolder::changed, this, nullptr);
    }

    // On the phone every way back from a page opened from 我的 gives the keyboard back to the
    // row that opened it, its ring up: Space and Return act on that row, never on a tab.
    void thePhoneBackReturnsToTheOpeningRow()
    {
        if (!window->findChild<MainScreen *>())
            openPhoneWindow();
        auto *tabs = window->findChild<MainScreen *>();
        AppRouter *router = window->router();
        QTest::mouseClick(tabStop(tabs, 3), Qt::LeftButton);
        QTRY_COMPARE(tabs->bottomBar()->selectedIndex(), 3);
        MineScreen *mine = nullptr;
        QTRY_VERIFY((mine = window->findChild<MineScreen *>()) && mine->isVisible());
        QVERIFY(settle(mine));
        auto toTheTabs = [&] {
            while (router->depth() > 1)
                router->pop();
        };
        QStringList faults;
        int rows = 0;
        for (QWidget *row : mine->entryRows()) {
            if (row->focusPolicy() == Qt::NoFocus)
                continue;
            ++rows;
            for (const auto &[way, back] : phoneBacks()) {
                const QString what = row->accessibleName() + QStringLiteral(", ") + way;
                QVERIFY(activate());
                QTest::mouseClick(row, Qt::LeftButton);
                QWidget *page = nullptr;
                if (!QTest::qWaitFor([&] { return router->depth() == 2 && (page = router->currentPage()) && page->isVisible(); })) {
                    faults << what + QStringLiteral(": no page opened");
                    toTheTabs();
                    continue;
                }
                QVERIFY(activate());
                back(page);
                if (!QTest::qWaitFor([&] { return router->depth() == 1; }, 5000)) {
                    faults << what + QStringLiteral(": the page stayed");
                    toTheTabs();
                    continue;
                }
                if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == row; }, 2000))
                    faults << what + QStringLiteral(": the keyboard is on ") + describeFocus(QApplication::focusWidget());
                else if (!ringShown(row))
                    faults << what + QStringLiteral(": no ring on the row");
                for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
                    QWidget *focus = QApplication::focusWidget();
                    QTest::keyClick(focus ? focus : window.get(), key);
                    // On the row the key opens its page again.
                    (void)QTest::qWaitFor([&] { return router->depth() == 2; }, 1000);
                    toTheTabs();
                    if (tabs->bottomBar()->selectedIndex() != 3) {
                        faults << what + (key == Qt::Key_Space ? QStringLiteral(": Space") : QStringLiteral(": Return"))
                                      + QStringLiteral(" switched the tab");
                        QTest::mouseClick(tabStop(tabs, 3), Qt::LeftButton);
                        QTRY_COMPARE(tabs->bottomBar()->selectedIndex(), 3);
                    }
                }
            }
        }
        QCOMPARE(rows, 9);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

int runAppWalkTest(int argc, char **argv)
{
    AppWalkTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "app_walk_test.moc"
