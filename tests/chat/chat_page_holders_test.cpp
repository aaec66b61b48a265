// The chat page's details holder and the tipping popup against the loopback service:
// the optimistic favourite and its sync with other pages, and tips that are sent once.
#include "app/core/managers/follow_sync_manager.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/data/repositories/group_chat_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/data/repositories/point_repository.h"
#include "app/presentation/chat/chat_page_cubit.h"
#include "app/presentation/chat/reward/reward_cubit.h"
#include "app/presentation/chat/reward/reward_popup.h"
#include "tests/network/net_support.h"
#include "tests/support/focus_walk.h"
#include "tests/support/run_tests.h"
#include "tests/support/toast_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

using namespace app;
using namespace nettest;
using namespace std::chrono_literals;
using fakeservice::Request;
using fakeservice::Response;

namespace {

// The closing "*" stands for the avatar code. The default handler reads that code back from the
// end of the path, and hits() cuts exactly one character to get its prefix, so the star has to
// stay the last character of both routes.
const QString kDetail = QStringLiteral("/api/v2/platform/avatar/detail/*");
const QString kOwnDetail = QStringLiteral("/api/v2/personality/user-avatar/get/*");
const QString kAdd = QStringLiteral("/api/v2/platform/avatar/favorite/add");
const QString kRemove = QStringLiteral("/api/v2/platform/avatar/favorite/remove");
const QString kGroup = QStringLiteral("/api/v2/zego/group-chat/group/detail");
const QString kReward = QStringLiteral("/api/v2/points/reward-avatar");

// Takes the task by value, so the coroutine frame owns it for as long as it runs. The flag is
// shared rather than referenced: if finish() has already given up waiting, a late completion still
// writes to live memory and not to a stack frame that is gone.
QCoro::Task<> trackDone(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

// Spins the loop (the loopback service runs on it) until the call ends.
void finish(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    // The returned task is dropped on purpose. A QCoro task starts at once and its coroutine runs
    // on without the handle; the shared flag is what reports the end.
    trackDone(std::move(task), done);
    // A call that outlasts the default wait of qWaitFor gives a warning and not a failure, so the
    // checks after finish() are what decide the test.
    if (!QTest::qWaitFor([&] { return *done; }))
        qWarning("call did not end");
}

// The toasts shown so far, as "success: text" / "error: text".
class ToastWatch {
public:
    // The host sits in a window of its own, apart from the widgets under test. Nothing hands it to
    // the cubits, so a watch has to exist before the action whose toasts are to be read.
    ToastWatch() : m_window(std::make_unique<QWidget>())
    {
        m_host = testing_support::addToastHost(m_window.get(), {824, 560});
        m_window->show();
    }

    QStringList texts() const { return testing_support::toastTexts(m_host); }

private:
    std::unique_ptr<QWidget> m_window;
    ToastOverlayHost *m_host = nullptr;
};

QJsonObject avatarJson(const QString &code, bool favorited)
{
    return {{"avatarCode", code}, {"name", QStringLiteral("林老师")}, {"greeting", QStringLiteral("你好")},
            {"isFavorited", favorited}};
}

}  // namespace

// The loopback service with the routes of each test, and the toasts shown during it.
class HoldersFixture : public QObject {
    Q_OBJECT
protected:
    fakeservice::FakeService service;
    std::unique_ptr<ToastWatch> toasts;
    // Runs before each test function, after the old routes are cleared. A test may register the
    // same route again to replace the default answer for its own duration.
    virtual void addRoutes() = 0;
    // Hook for state that outlives a test function, such as registrations on a process-wide
    // object. It runs while the toast window still exists.
    virtual void tidy() {}

private Q_SLOTS:
    // Qt Test finds these slots by name through the meta-object, so the derived classes inherit
    // them without declaring them again. The service starts once per class and keeps running;
    // init() resets what it holds.
    void initTestCase() { QVERIFY(service.start()); }
    void init()
    {
        service.clearRoutes();
        service.clearLog();
        addRoutes();
        toasts = std::make_unique<ToastWatch>();
    }
    // Also runs after a failed check, so one failing test doesn't leave its registrations to the
    // next. The locals of the test function, cubits included, are already destroyed by then.
    void cleanup()
    {
        tidy();
        toasts.reset();
    }
};

// Drives the cubit through real repositories and HTTP, and through the process's single
// FollowSyncManager. That manager is shared by all tests here, which is why each key registered on
// it has to be taken off again in tidy().
class ChatPageCubitTest : public HoldersFixture {
    Q_OBJECT
    QStringList ownKeys;  // follow keys this test registered on the process's manager

    // Builds a cubit for conversation 7, by default on a page without a group. Each repository
    // gets its own client, all aimed at the same loopback address.
    std::unique_ptr<ChatPageCubit> make(const QString &code = QStringLiteral("AV1"),
                                        std::optional<qint64> type = 1, std::optional<QString> groupId = {})
    {
        auto client = [this] { return std::make_shared<HttpClient>(apiBase(service)); };
        return std::make_unique<ChatPageCubit>(code, std::make_shared<GroupChatRepositoryImpl>(client()), 7, type,
                                               groupId, std::make_shared<PlatformAvatarRepositoryImpl>(client()),
                                               std::make_shared<PersonalityUserAvatarRepositoryImpl>(client()));
    }

    // Another page on the real manager, recording what reaches it.
    std::shared_ptr<QList<FollowEvent>> otherPage(const QString &key)
    {
        // The list is held by both the callback and the caller. An event that arrives after the
        // test has returned but before tidy() therefore still appends to a live list.
        auto seen = std::make_shared<QList<FollowEvent>>();
        FollowSyncManager::instance()->registerPage([seen](const FollowEvent &e) { seen->append(e); }, key);
        ownKeys << key;
        return seen;
    }

    // Requests to a route whose last segment is "*".
    int hits(const QString &route) const
    {
        const QString prefix = route.chopped(1);
        int n = 0;
        for (const Request &r : service.requests())
            n += r.path.startsWith(prefix) ? 1 : 0;
        return n;
    }

    // False also when no record has been loaded or the record lacks the flag. A negative check
    // says something only after the test has waited for avatarDetail.
    static bool favorited(const ChatPageCubit &cubit)
    {
        return cubit.state().avatarDetail && cubit.state().avatarDetail->isFavorited.value_or(false);
    }

    void addRoutes() override
    {
        // Echoes the requested code: a path ending in "/detail/AV1" gives "AV1". The record starts
        // as not favourited, so the first toggle in a test is an add.
        service.route("GET", kDetail, [](const Request &r) {
            return Response::envelope(avatarJson(r.path.section('/', -1), false));
        });
        // The user's own record is refused by default, so most tests here run with
        // userAvatarDetail empty.
        service.route("GET", kOwnDetail, Response::envelope(QJsonValue::Null, 404, QStringLiteral("分身不存在")));
        service.route("POST", kAdd, Response::envelope(QJsonValue::Null));
        service.route("POST", kRemove, Response::envelope(QJsonValue::Null));
    }

    void tidy() override
    {
        for (const QString &key : std::as_const(ownKeys))
            FollowSyncManager::instance()->unregisterPage(key);
        ownKeys.clear();
        FollowSyncManager::instance()->unregisterPage(ChatPageCubit::pageKey);
        // Lets replies and events still queued in the loop run out before the next init() clears
        // the routes and the log.
        QTest::qWait(20);
    }

private Q_SLOTS:

    // Opening asks for both records of the avatar and, on a group page, the group; a
    // refused record leaves its field empty, a refused public record sets the message.
    void openingFetchesDetails()
    {
        service.route("GET", kOwnDetail, Response::envelope(QJsonObject{{"avatarCode", "AV1"},
                                                                         {"greetingAudioUrl", "https://x/g.mp3"}}));
        auto solo = make();
        // Checked before the event loop has turned, so the constructor itself has to start the
        // loading.
        QVERIFY(solo->state().isLoading);
        QTRY_VERIFY(solo->state().avatarDetail && solo->state().userAvatarDetail);
        QVERIFY(!solo->state().isLoading);
        QCOMPARE(solo->state().avatarDetail->name, QStringLiteral("林老师"));
        QCOMPARE(solo->state().userAvatarDetail->greetingAudioUrl, QStringLiteral("https://x/g.mp3"));
        QCOMPARE(solo->state().conversationId, 7);
        QCOMPARE(service.count("GET", kGroup), 0);

        // Without this, the first page's request for the own record would already satisfy the
        // count of 1 awaited further down.
        service.clearLog();
        service.route("GET", kDetail, Response::envelope(QJsonValue::Null, 404, QStringLiteral("分身不存在")));
        service.route("GET", kOwnDetail, Response::envelope(QJsonValue::Null, 404, QStringLiteral("分身不存在")));
        service.route("GET", kGroup, Response::envelope(QJsonObject{{"groupId", "g1"}, {"groupName", QStringLiteral("读书会")}}));
        auto group = make(QStringLiteral("AV1"), 2, QStringLiteral("g1"));
        QTRY_VERIFY(group->state().groupDetail && group->state().errorMessage);
        // The refusal of the own record changes no field that could be waited for. The test waits
        // for the request to arrive, then gives the answer a moment to be handled, so that the
        // checks below see its final effect.
        QTRY_COMPARE(hits(kOwnDetail), 1);
        QTest::qWait(20);
        QCOMPARE(group->state().groupDetail->groupName, QStringLiteral("读书会"));
        QCOMPARE(service.lastRequest("GET", kGroup)->query.queryItemValue("groupId"), QStringLiteral("g1"));
        QCOMPARE(*group->state().errorMessage, QStringLiteral("分身不存在"));
        QVERIFY(!group->state().isLoading && !group->state().avatarDetail && !group->state().userAvatarDetail);
    }

    // The flag flips before the answer; an accepted change reaches the other pages but
    // no chat page, and a second tap removes the favourite again.
    void favoriteSucceedsAndReachesOtherPages()
    {
        auto page = make(QStringLiteral("AV1"));
        auto newerChat = make(QStringLiteral("AV1"));  // holds the chat page key now
        auto profile = otherPage(QStringLiteral("profile"));
        QTRY_VERIFY(page->state().avatarDetail && newerChat->state().avatarDetail);
        // The delay keeps the answer away long enough for the flag to be seen flipped while the
        // request is still open.
        service.route("POST", kAdd, [](const Request &) {
            Response r = Response::envelope(QJsonValue::Null);
            r.delayMs = 100;
            return r;
        });

        // The call runs up to its first suspension before it returns, which is why the flag can be
        // read on the next line. The task is kept so that its end can be awaited afterwards.
        auto task = page->toggleFavorite();
        QVERIFY(favorited(*page));  // at once
        finish(std::move(task));
        QCOMPARE(service.lastRequest("POST", kAdd)->json().toObject(), (QJsonObject{{"avatarCode", "AV1"}}));
        // Retried because the event may reach the other page a turn of the loop after the call has
        // ended.
        QTRY_COMPARE(profile->size(), 1);
        QCOMPARE(profile->first(), FollowEvent(QStringLiteral("AV1"), true, ChatPageCubit::pageKey));
        // Gives a wrongly delivered event time to show. The event names the chat page key as its
        // source, and newerChat is registered under that same key, so it must stay unchanged
        // although it shows the same avatar.
        QTest::qWait(20);
        QVERIFY(!favorited(*newerChat));
        QVERIFY(favorited(*page));

        // The flag is now true, so the same call takes the remove route. Its event is the second
        // one on the profile page and carries false.
        finish(page->toggleFavorite());
        QCOMPARE(service.count("POST", kRemove), 1);
        QVERIFY(!favorited(*page));
        QTRY_COMPARE(profile->size(), 2);
        QVERIFY(!profile->last().isFavorited);
        QVERIFY(toasts->texts().isEmpty());
    }

    // A refusal, an HTTP error or no answer at all: the flag comes back, one toast, no event.
    void favoriteFailureRestores_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("refused") << 0;
        QTest::newRow("http 500") << 1;
        QTest::newRow("connection dropped") << 2;
    }
    void favoriteFailureRestores()
    {
        QFETCH(int, kind);
        auto page = make();
        auto profile = otherPage(QStringLiteral("profile"));
        QTRY_VERIFY(page->state().avatarDetail);
        service.route("POST", kAdd, [kind](const Request &) {
            // Kind 0 is a well-formed envelope with a failing code, kind 1 a bare body with HTTP
            // status 500. Kind 2 announces 100 bytes, sends none and drops the connection, so no
            // complete reply ever exists.
            Response r = kind == 0   ? Response::envelope(QJsonValue::Null, 500, QStringLiteral("收藏失败"))
                         : kind == 1 ? Response::text("boom", 500)
                                     : Response::text("");
            r.abortAfterBody = kind == 2;
            r.contentLength = kind == 2 ? 100 : -1;
            return r;
        });
        auto task = page->toggleFavorite();
        QVERIFY(favorited(*page));
        finish(std::move(task));
        QVERIFY(!favorited(*page));
        // All three kinds give the same general text; the service's own message from the refused
        // row isn't shown. Comparing the whole list also rules out a second toast.
        QCOMPARE(toasts->texts(), QStringList{QStringLiteral("error: 操作失败，请稍后重试")});
        QTest::qWait(20);
        QVERIFY(profile->isEmpty());
    }

    // Events from other pages set the flag for this avatar only.
    void syncEventsForThisAvatarOnly()
    {
        auto page = make();
        QTRY_VERIFY(page->state().avatarDetail);
        auto *sync = FollowSyncManager::instance();
        // The foreign avatar goes first. The AV1 event from the same source then gets through,
        // which shows that the earlier silence came from the code not matching and not from a
        // missing registration.
        sync->publishEvent(FollowEvent(QStringLiteral("AV9"), true, QStringLiteral("profile")));
        QTest::qWait(20);
        QVERIFY(!favorited(*page));
        sync->publishEvent(FollowEvent(QStringLiteral("AV1"), true, QStringLiteral("profile")));
        QTRY_VERIFY(favorited(*page));
    }

    // A page closing removes the chat page key only while it is its own: the page that
    // replaced it keeps its changes coming. A holder deleted unclosed leaves no callback.
    void closeRemovesOnlyItsOwnRegistration()
    {
        auto *sync = FollowSyncManager::instance();
        auto first = make();
        // Registers under the same page key and so takes the place of the first page, which stays
        // open without a registration of its own.
        auto second = make();
        QTRY_VERIFY(first->state().avatarDetail && second->state().avatarDetail);
        first->close();
        QVERIFY(sync->isRegistered(ChatPageCubit::pageKey));
        // Proves that the registration left after the first close still leads to the second page,
        // and not merely that some entry exists under the key.
        sync->publishEvent(FollowEvent(QStringLiteral("AV1"), true, QStringLiteral("profile")));
        QTRY_VERIFY(favorited(*second));
        QVERIFY(!favorited(*first));
        second->close();
        QVERIFY(!sync->isRegistered(ChatPageCubit::pageKey));

        auto third = make();
        QVERIFY(sync->isRegistered(ChatPageCubit::pageKey));
        // Destroyed without close(), so the destructor has to unregister. Otherwise the manager
        // would keep a callback into a deleted object.
        third.reset();
        QVERIFY(!sync->isRegistered(ChatPageCubit::pageKey));
    }

    // Answers that come after close, or after the holder has gone, change nothing.
    void lateAnswersAreDropped()
    {
        service.route("GET", kDetail, [](const Request &r) {
            Response response = Response::envelope(avatarJson(r.path.section('/', -1), false));
            response.delayMs = 100;
            return response;
        });
        auto closed = make();
        // Attached after construction, so the start of loading isn't counted, but before close(),
        // so a change signalled by closing would be.
        QSignalSpy changes(closed.get(), &StateHolder::changed);
        closed->close();
        auto deleted = make();
        deleted.reset();
        // Both requests must have reached the service, or there would be no answers to drop. The
        // wait after it outlasts their 100 ms delay.
        QTRY_COMPARE(hits(kDetail), 2);
        QTest::qWait(200);
        QVERIFY(!closed->state().avatarDetail);
        QCOMPARE(changes.size(), 0);
    }
};

class RewardTest : public HoldersFixture {
    Q_OBJECT

    std::unique_ptr<RewardCubit> make()
    {
        return std::make_unique<RewardCubit>(QStringLiteral("AV1"), std::make_shared<PointRepositoryImpl>(
                                                                         std::make_shared<HttpClient>(apiBase(service))));
    }

    // 0 when nothing was sent and also when the amount is missing or not a number, since toInt()
    // falls back to 0.
    int sentAmount() const
    {
        const auto request = service.lastRequest("POST", kReward);
        return request ? request->json().toObject().value("pointsAmount").toInt() : 0;
    }

    void addRoutes() override
    {
        // Amounts above 100 are refused with a message, the others accepted: 50 passes, 500 gives
        // the error toast. The refusal travels inside the envelope, so the cubit has to read its
        // code and text.
        service.route("POST", kReward, [](const Request &r) {
            if (r.json().toObject().value("pointsAmount").toInt() > 100)
                return Response::envelope(QJsonValue::Null, 4001, QStringLiteral("积分不足"));
            return Response::envelope(880);
        });
    }

private Q_SLOTS:

    // Confirm sends the preset, else the typed amount, and always closes; without an
    // amount it sends nothing and the popup stays.
    void confirmSendsPresetElseCustom()
    {
        struct Row {
            const char *name;
            std::function<void(RewardCubit &)> steps;
            int sent;  // 0: nothing sent
            QString toast;
        };
        // The steps run on a popup that has just been opened with 50 chosen. Selecting 30 is
        // ignored and leaves 50; typing 7 replaces the chip; emptying the field doesn't bring the
        // chip back. Closing and reopening gives no amount, so the 50 belongs to the first opening
        // alone.
        const QList<Row> rows{
            {"first opening: 50", [](RewardCubit &) {}, 50, QStringLiteral("success: 打赏成功！感谢您的支持")},
            {"chip 10", [](RewardCubit &c) { c.selectRewardAmount(10); }, 10, QStringLiteral("success: 打赏成功！感谢您的支持")},
            {"chip then typed 7", [](RewardCubit &c) { c.selectRewardAmount(10); c.setCustomRewardAmount(7); }, 7,
             QStringLiteral("success: 打赏成功！感谢您的支持")},
            {"not a preset", [](RewardCubit &c) { c.selectRewardAmount(30); }, 50, QStringLiteral("success: 打赏成功！感谢您的支持")},
            {"refused", [](RewardCubit &c) { c.setCustomRewardAmount(500); }, 500, QStringLiteral("error: 积分不足")},
            {"typed then emptied", [](RewardCubit &c) { c.setCustomRewardAmount(7); c.setCustomRewardAmount(std::nullopt); }, 0, {}},
            {"after a close", [](RewardCubit &c) { c.setReward(false); c.setReward(true); }, 0, {}},
        };
        for (const Row &row : rows) {
            // init() runs once for the whole function, so each row clears the log and takes a new
            // toast window itself. Otherwise counts and toasts would add up across rows.
            service.clearLog();
            toasts = std::make_unique<ToastWatch>();
            auto cubit = make();
            cubit->setReward(true);
            row.steps(*cubit);
            // Taken just before confirming. With no amount the state must be equal to this
            // afterwards, popup still open included.
            const RewardState before = cubit->state();
            finish(cubit->confirmReward());
            QVERIFY2(service.count("POST", kReward) == (row.sent ? 1 : 0), row.name);
            if (!row.sent) {
                QVERIFY2(cubit->state() == before && before.showReward, row.name);
                continue;
            }
            QVERIFY2(sentAmount() == row.sent, row.name);
            QCOMPARE(service.lastRequest("POST", kReward)->json().toObject().value("avatarCode").toString(),
                     QStringLiteral("AV1"));
            // Holds for the refused row too: a failed tip closes the popup just as a successful
            // one does, and only the toast tells them apart.
            QVERIFY2(cubit->state() == RewardState::closed(), row.name);
            QCOMPARE(toasts->texts(), QStringList{row.toast});
        }
    }

    // Two clicks on confirm, and a third call while the tip is on its way, send one tip;
    // the button is disabled until the answer has come.
    void doubleConfirmSendsOnce()
    {
        // The delay keeps the first tip under way while the second click and the direct call are
        // made.
        service.route("POST", kReward, [](const Request &) {
            Response r = Response::envelope(880);
            r.delayMs = 150;
            return r;
        });
        QWidget page;
        page.resize(800, 700);
        auto cubit = make();
        // The page owns the popup as its child. Locals are destroyed in reverse order, so the
        // cubit goes first and the popup is still there when its holder disappears.
        auto *popup = new RewardPopup(cubit.get(), &page);
        page.show();
        cubit->setReward(true);
        auto *confirm = popup->findChild<QAbstractButton *>(QStringLiteral("rewardConfirm"));
        QVERIFY(confirm && confirm->isVisible());
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(!confirm->isEnabled());
        QVERIFY(cubit->state().isConfirming);
        // Goes past the disabled button straight to the cubit, so the guard has to be in the
        // holder as well. This call may end before the first tip is answered, hence the separate
        // wait for isConfirming.
        finish(cubit->confirmReward());
        QTRY_VERIFY(!cubit->state().isConfirming);
        // Longer than the service's delay, so a stray second tip and its toast would have shown up
        // before the counts are compared.
        QTest::qWait(200);
        QCOMPARE(service.count("POST", kReward), 1);
        QVERIFY(popup->isHidden());
        QCOMPARE(toasts->texts(), QStringList{QStringLiteral("success: 打赏成功！感谢您的支持")});
        // Reopened: no chip chosen, the field reads "0", the button takes clicks again.
        cubit->setReward(true);
        QVERIFY(confirm->isEnabled());
        for (auto *chip : popup->findChildren<QAbstractButton *>(QRegularExpression("^rewardChip")))
            QVERIFY(!chip->isChecked());
        QCOMPARE(popup->findChild<QLineEdit *>()->text(), QStringLiteral("0"));
    }

    // The popup follows its holder: hidden when closed, the chosen chip checked, the
    // close button and Escape close it, a press on the veil does not.
    void popupFollowsHolder()
    {
        QWidget page;
        page.resize(800, 700);
        auto cubit = make();
        auto *popup = new RewardPopup(cubit.get(), &page);
        page.show();
        // Showing a parent shows its children unless they were hidden explicitly, so the popup has
        // to hide itself on construction.
        QVERIFY(popup->isHidden());
        cubit->setReward(true);
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->geometry(), page.rect());
        // The amount is part of the object name: chip(10) looks up "rewardChip10".
        auto chip = [&](int n) { return popup->findChild<QAbstractButton *>(QStringLiteral("rewardChip%1").arg(n)); };
        QVERIFY(chip(50)->isChecked());
        QTest::mouseClick(chip(10), Qt::LeftButton);
        QCOMPARE(cubit->state().selectedRewardAmount, 10);
        QVERIFY(chip(10)->isChecked() && !chip(50)->isChecked());
        QTest::mouseClick(chip(10), Qt::LeftButton);  // again: stays chosen
        QVERIFY(chip(10)->isChecked());

        // The point matters: without one the click would go to the centre of the popup, where it
        // says nothing about the veil near the corner.
        QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(popup->isVisible());
        QTest::keyClick(popup, Qt::Key_Escape);
        QVERIFY(popup->isHidden());
        QCOMPARE(cubit->state(), RewardState::closed());
        cubit->setReward(true);
        QTest::mouseClick(popup->findChild<QWidget *>(QStringLiteral("rewardClose")), Qt::LeftButton);
        QVERIFY(popup->isHidden());
        // Resized while the popup is hidden, which must still keep its geometry in step with the
        // page for the next opening.
        page.resize(900, 760);
        QCOMPARE(popup->geometry(), page.rect());
    }

    // Over the page it holds the keys: it opens with them on its first amount, which shows
    // its ring; Tab and Backtab stay among its controls, and once Esc has closed it the
    // page's control has the keyboard again.
    void popupHoldsTheKeys()
    {
        QWidget page;
        page.resize(800, 700);
        auto *beneath = new QPushButton(QStringLiteral("打赏"), &page);
        auto cubit = make();
        auto *popup = new RewardPopup(cubit.get(), &page);
        page.show();
        page.activateWindow();
        // QApplication::focusWidget() reports a widget only in the active window, so the focus
        // checks below depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        beneath->setFocus(Qt::OtherFocusReason);
        cubit->setReward(true);
        // The keyboard starts on the first chip in order, 5, and not on the preselected 50.
        QCOMPARE(QApplication::focusWidget(), popup->findChild<QWidget *>(QStringLiteral("rewardChip5")));
        QVERIFY(testing_support::showsFocusRing(QApplication::focusWidget()));
        const QString left = testing_support::leftLayerFor(popup, 9);
        QVERIFY2(left.isEmpty(), qPrintable(left));
        // Sent to the focused control and not to the popup, so Escape has to work from inside the
        // layer.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(popup->isHidden());
        QCOMPARE(QApplication::focusWidget(), beneath);
    }

    // In a window, the veil covers the whole window as every modal does, and it goes with
    // the page.
    void popupDimsTheWindow()
    {
        QWidget window;
        window.resize(1000, 700);
        auto *page = new QWidget(&window);
        // The page is set 320 to the right, so a popup that merely filled its page would start at
        // (320, 0) in the window and fail the position check below.
        page->setGeometry(320, 0, 680, 700);
        auto cubit = make();
        QPointer<RewardPopup> popup = new RewardPopup(cubit.get(), page);
        window.show();
        cubit->setReward(true);
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->mapTo(&window, QPoint(0, 0)), QPoint(0, 0));
        QCOMPARE(popup->size(), window.size());
        window.resize(1100, 760);
        QCOMPARE(popup->size(), window.size());
        // The guarded pointer is checked at once, without a turn of the event loop. The popup must
        // therefore be destroyed together with the page and not by a deferred delete, although it
        // covers the whole window.
        delete page;
        QVERIFY(!popup);
    }

    // What the user types into the other-amount field, through the real field.
    void customFieldFilter_data()
    {
        QTest::addColumn<int>("preset");    // chosen first; 0: none
        QTest::addColumn<int>("cursor");    // -1: select all first
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("custom");
        QTest::addColumn<int>("selected");
        QTest::newRow("0 stays 0") << 0 << -1 << "0" << "0" << 0 << 0;
        // The fifth digit is dropped and doesn't replace anything: "1234" stays in the field and
        // 1234 in the state.
        QTest::newRow("12345 keeps 1234") << 0 << -1 << "12345" << "1234" << 1234 << 0;
        QTest::newRow("9a keeps 9") << 0 << -1 << "9a" << "9" << 9 << 0;
        QTest::newRow("letters only") << 0 << -1 << "abc" << "0" << 0 << 0;
        // These are digits in Unicode but not in ASCII, and the field takes neither of them.
        QTest::newRow("wide digit") << 0 << -1 << QStringLiteral("１２") << "0" << 0 << 0;
        // The cursor stands before the "0", so the key is inserted and not typed over: "5" + "0"
        // reads "50".
        QTest::newRow("5 in front of 0") << 0 << 0 << "5" << "50" << 50 << 0;
        QTest::newRow("7 over 0 after chip 10") << 10 << -1 << "7" << "7" << 7 << 0;
        // The cursor stands behind the "0", and "03" isn't accepted. The field stays at "0", yet
        // the chip is expected to be dropped, which leaves no amount chosen at all.
        QTest::newRow("digit behind 0 after chip 10") << 10 << 1 << "3" << "0" << 0 << 0;
        QTest::newRow("9999 then one more") << 0 << -1 << "99999" << "9999" << 9999 << 0;
    }
    void customFieldFilter()
    {
        QFETCH(int, preset);
        QFETCH(int, cursor);
        QFETCH(QString, keys);
        QWidget page;
        page.resize(800, 700);
        auto cubit = make();
        auto *popup = new RewardPopup(cubit.get(), &page);
        page.show();
        cubit->setReward(true);
        if (preset)
            cubit->selectRewardAmount(preset);
        auto *field = popup->findChild<QLineEdit *>(QStringLiteral("rewardCustomAmount"));
        // The field reads "0" whether or not a chip is chosen, and each row's cursor position
        // counts on this one character.
        QCOMPARE(field->text(), QStringLiteral("0"));
        field->setFocus();
        // With everything selected the first key replaces the "0"; at a set position it is
        // inserted beside it.
        if (cursor < 0)
            field->selectAll();
        else
            field->setCursorPosition(cursor);
        // Each character is sent as text with no key code, because the wide digits have no Qt::Key
        // of their own.
        for (const QChar c : keys)  // as typed, wide characters too
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTEST(field->text(), "field");
        QTEST(cubit->state().customRewardAmount, "custom");
        // The state holds no value when no chip is chosen; the rows write that as 0.
        QTEST(cubit->state().selectedRewardAmount.value_or(0), "selected");

        // Emptied: the field reads "0" again.
        field->selectAll();
        // Removes whatever the row has left in the field. The text must go back to "0" and the
        // typed amount in the state to 0, so the two stay in step.
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), QStringLiteral("0"));
        QCOMPARE(cubit->state().customRewardAmount, 0);
    }
};

int main(int argc, char **argv)
{
    // Both classes create widgets, which need a QApplication to exist first.
    QApplication app(argc, argv);
    return testing_support::runTests<ChatPageCubitTest, RewardTest>(argc, argv);
}

#include "chat_page_holders_test.moc"
