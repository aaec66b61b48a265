// The messages tab against the loopback service: signed out, a failed first load and its
// retry, sign-out emptying the list and hiding the menu, the create-group result, and the
// locations a row opens.
#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_settings.h"
#include "app/core/managers/event_bus.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/conversation/conversation_cubit.h"
#include "app/presentation/message/message_screen.h"
#include "app/ui/kit/base_list_view.h"
#include "app/ui/kit/desktop_bars.h"
#include "app/ui/kit/state_handler_widget.h"
#include "fakeservice/fake_service.h"
#include "tests/frame/frame_support.h"
#include "tests/support/focus_walk.h"
#include "tests/support/storage_support.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace app;
using fakeservice::Response;
using frametest::api;
using frametest::page;
using frametest::pagePath;
using frametest::row;

namespace {

// The signed-in or signed-out tab that each widget test builds for itself. Members are destroyed
// in reverse order, so window and whatever it owns go before auth and bus, whose addresses were
// handed out; moving window above them would break that. Tab itself never deletes conversations,
// menu or screen.
struct Tab {
    explicit Tab(bool signedIn)
    {
        // The auth state is set before the screen exists, so the screen starts on a settled state
        // and a test sees no sign-in transition unless it emits one.
        if (signedIn) {
            UserInfo user;
            user.nickname = QStringLiteral("小镜");
            auth.emit(AuthState::authenticated(QStringLiteral("token"), user));
        } else {
            auth.emit(AuthState::unauthenticated());
        }
        window.resize(390, 780);
        PlatformUtils::setRootWidget(&window);
        conversations = new ConversationCubit(std::make_shared<PersonalityUserAvatarRepositoryImpl>(), &bus);
        menu = new MessageCubit;
        screen = new MessageScreen(conversations, menu, &auth, &window);
        screen->resize(window.size());
        window.show();
    }
    // Runs before the members are destroyed, so PlatformUtils does not keep the address of a
    // window that is going away.
    ~Tab() { PlatformUtils::setRootWidget(nullptr); }

    MessageView *view() const { return screen->view(); }
    int rows() const { return view()->model()->rowCount(); }
    // Null until a dialog has opened under window, which is why callers wait for it with
    // QTRY_VERIFY before using it.
    PageDialog *dialog() const { return window.findChild<PageDialog *>(); }

    EventBus bus;
    AuthCubit auth;
    QWidget window;
    ConversationCubit *conversations = nullptr;
    MessageCubit *menu = nullptr;
    MessageScreen *screen = nullptr;
};

// The query is taken fully encoded so that separators inside a value stay escaped:
// avatarName=A%26B%3DC remains one item, where a decoded A&B=C would split into two.
QUrlQuery queryOf(const QString &location) { return QUrlQuery(QUrl(location).query(QUrl::FullyEncoded)); }

}  // namespace

class MessageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The service must be started before its address is put in the environment, and the
        // settings reloaded after that, or the cubits would call another host.
        m_fake = std::make_unique<fakeservice::FakeService>();
        QVERIFY(m_fake->start());
        qputenv("MIRELO_SERVICE_URL", m_fake->baseUrl().toString().toUtf8());
        AppSettings::reload();
        // Static, so that the storage directory outlasts the test object and is removed only when
        // the process ends.
        static QTemporaryDir dir;
        testing_support::useFreshStorage(dir.path());
    }
    void init()
    {
        // Routes and log start afresh for each test, so request counts begin at zero. A test that
        // wants another answer routes the same path again before it builds its Tab.
        m_fake->clearRoutes();
        m_fake->clearLog();
        m_fake->route("POST", pagePath(), page({row(1, "A1", "300"), row(2, "A2", "200"), row(3, "A3", "100")}));
    }

    void signedOutShowsTheLoginView()
    {
        Tab t(false);
        QVERIFY(t.view()->showsLoggedOut());
        QVERIFY(t.view()->loggedOutView()->loginButton());
        // Gives a load started by mistake time to reach the service; without the wait a count of
        // zero would prove nothing.
        QTest::qWait(30);
        QCOMPARE(m_fake->count("POST", pagePath()), 0);
        QVERIFY(!t.view()->menuLayer()->isVisible());
    }

    void failedFirstLoadOffersRetry()
    {
        // Must replace the default three rows before Tab is built, because the first load starts
        // without any further call from the test.
        m_fake->route("POST", pagePath(), Response::envelope(QJsonValue::Null, 500, QStringLiteral("服务繁忙")));
        Tab t(true);
        ui::StateHandlerWidget *state = t.view()->list()->stateView();
        QTRY_COMPARE(state->shown(), ui::StateHandlerWidget::Shown::error);
        QVERIFY(state->retryVisible());
        QVERIFY(!t.view()->list()->showsList());  // no search entry either

        // The good answer is in place before the click, so the one retry is enough to leave the
        // error view.
        m_fake->route("POST", pagePath(), page({row(1, "A1", "300")}));
        auto *retry = state->findChild<QPushButton *>();
        QVERIFY(retry);
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_COMPARE(t.rows(), 1);
        QVERIFY(t.view()->list()->showsList());
        QVERIFY(t.view()->searchEntry()->isVisible());
    }

    void emptySuccessSaysSo()
    {
        // A successful page without rows has to end in the empty view, which is distinct from the
        // error view of a failed load.
        m_fake->route("POST", pagePath(), page({}));
        Tab t(true);
        QTRY_COMPARE(t.view()->list()->stateView()->shown(), ui::StateHandlerWidget::Shown::empty);
    }

    void plusTogglesAndSignOutEmptiesEverything()
    {
        Tab t(true);
        QTRY_COMPARE(t.rows(), 3);
        QWidget *plus = t.view()->plusButton();
        QTest::mouseClick(plus, Qt::LeftButton);
        QVERIFY(t.menu->state().showMenu);
        QVERIFY(t.view()->menuLayer()->isVisible());
        // A tap beside the card, on the dimmed page, hides it.
        QTest::mouseClick(t.view(), Qt::LeftButton, {}, QPoint(20, 400));
        QVERIFY(!t.menu->state().showMenu);
        QVERIFY(!t.view()->menuLayer()->isVisible());
        // "+" itself closes it again.
        QTest::mouseClick(plus, Qt::LeftButton);
        // The first of these two clicks opens the menu and this one closes it; only the end state
        // is checked.
        QTest::mouseClick(plus, Qt::LeftButton);
        QVERIFY(!t.menu->state().showMenu);

        QTest::mouseClick(plus, Qt::LeftButton);
        QVERIFY(t.menu->state().showMenu);
        // The menu is open on purpose at this moment, so the checks below show that signing out
        // closes it as well as clearing the conversations.
        t.auth.emit(AuthState::unauthenticated());
        QVERIFY(t.view()->showsLoggedOut());
        QVERIFY(!t.menu->state().showMenu);
        QVERIFY(!t.view()->menuLayer()->isVisible());
        QVERIFY(t.conversations->state().conversations.isEmpty());

        // Signing in again loads the list again.
        UserInfo user;
        t.auth.emit(AuthState::authenticated(QStringLiteral("token"), user));
        QTRY_COMPARE(t.rows(), 3);
        QVERIFY(!t.view()->showsLoggedOut());
    }

    // The open menu holds the keys over the tab: Tab and Backtab stay on the dim layer and
    // its entries; Esc closes it and the "+" that opened it has the keyboard again.
    void theMenuHoldsTheKeys()
    {
        Tab t(true);
        t.window.activateWindow();
        // Keyboard focus is only dependable in an active window, so the key presses wait for
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(&t.window));
        QTRY_COMPARE(t.rows(), 3);
        QWidget *plus = t.view()->plusButton();
        QWidget *layer = t.view()->menuLayer();
        plus->setFocus(Qt::TabFocusReason);
        QTest::keyClick(plus, Qt::Key_Return);
        QVERIFY(layer->isVisible());
        // leftLayerFor returns a text that is empty when focus stayed inside the layer; otherwise
        // the text becomes the failure message.
        const QString left = testing_support::leftLayerFor(layer, 4);
        QVERIFY2(left.isEmpty(), qPrintable(left));
        // Sent to whichever widget has focus, as a real key press would be, and not to the layer
        // directly.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!t.menu->state().showMenu);
        QVERIFY(!layer->isVisible());
        QCOMPARE(QApplication::focusWidget(), plus);
    }

    void createGroupRefreshesOnlyOnAResult()
    {
        Tab t(true);
        QTRY_COMPARE(t.rows(), 3);
        // The baseline for both halves: closing the dialog without a value must leave it
        // unchanged, and closing it with one must add exactly one load.
        const int loads = m_fake->count("POST", pagePath());
        t.menu->setMenu(true);
        QTest::mouseClick(t.view()->menuEntry(0), Qt::LeftButton);
        QVERIFY(!t.menu->state().showMenu);
        QTRY_VERIFY(t.dialog());
        t.dialog()->finish(std::nullopt);
        // Time for an unwanted reload to show up in the service log before the count is compared.
        QTest::qWait(50);
        QCOMPARE(m_fake->count("POST", pagePath()), loads);

        t.view()->createGroup();
        QTRY_VERIFY(t.dialog());
        t.dialog()->finish(QVariant(QStringLiteral("g-1")));
        QTRY_COMPARE(m_fake->count("POST", pagePath()), loads + 1);
    }

    void targets()
    {
        // The code and the name carry & and =, so a location built by plain joining would yield
        // wrong items and fail the comparisons below.
        UserAvatarConversationResponse avatar;
        avatar.avatarCode = QStringLiteral("c&d");
        avatar.avatarName = QStringLiteral("A&B=C");
        avatar.lastSessionId = QStringLiteral("s1");
        MessageTarget t = messageTargetFor(avatar);
        QCOMPARE(QUrl(t.location).path(), QStringLiteral("/chat"));
        QUrlQuery q = queryOf(t.location);
        QCOMPARE(q.queryItemValue(QStringLiteral("avatarName"), QUrl::FullyDecoded), QStringLiteral("A&B=C"));
        QCOMPARE(q.queryItemValue(QStringLiteral("avatarCode"), QUrl::FullyDecoded), QStringLiteral("c&d"));
        QCOMPARE(q.queryItemValue(QStringLiteral("sessionId")), QStringLiteral("s1"));
        QCOMPARE(q.queryItemValue(QStringLiteral("isFavorited")), QStringLiteral("false"));
        QCOMPARE(q.queryItems().size(), 5);

        // A group conversation without a groupId has nowhere to go: the target carries an error
        // text and an empty location.
        UserAvatarConversationResponse group;
        group.id = 9;
        group.conversationType = 2;
        MessageTarget g = messageTargetFor(group);
        QCOMPARE(g.error, QStringLiteral("群聊ID不存在"));
        QVERIFY(g.location.isEmpty());
        // An unescaped # would start the URL fragment and an unescaped & a new item, so the id
        // only survives if it is encoded: g%231%26x.
        group.groupId = QStringLiteral("g#1&x");
        g = messageTargetFor(group);
        QCOMPARE(QUrl(g.location).path(), QStringLiteral("/group/chat"));
        q = queryOf(g.location);
        QCOMPARE(q.queryItemValue(QStringLiteral("groupId"), QUrl::FullyDecoded), QStringLiteral("g#1&x"));
        QCOMPARE(q.queryItemValue(QStringLiteral("conversationId")), QStringLiteral("9"));
        // queryItemValue gives an empty string for an absent item as well as for an empty one, so
        // this accepts either.
        QCOMPARE(q.queryItemValue(QStringLiteral("sessionId")), QString());
    }

private:
    std::unique_ptr<fakeservice::FakeService> m_fake;
};

QTEST_MAIN(MessageTest)
#include "message_test.moc"
