// The phone home over the loopback service: its holder's choice of avatar, paging, bus
// reloads and debounces; the home's views and the locations it opens; the base editor's
// phone page; the resource folders and folder creation.
#include "app/core/utils/platform_utils.h"
#include "app/presentation/avatar_page/edit_avatar_page.h"
#include "app/core/auth/auth_cubit.h"
#include "app/core/managers/app_events.h"
#include "app/core/managers/event_bus.h"
#include "app/core/services/device/connectivity_backend.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_keys.h"
#include "app/core/utils/connectivity_util.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/folder_repository.h"
#include "app/data/repositories/memory_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/data/repositories/resource_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/avatar_home/avatar_base_cubit.h"
#include "app/presentation/avatar_home/avatar_base_screen.h"
#include "app/presentation/avatar_home/edit_avatar_base_screen.h"
#include "app/presentation/avatar_home/home_navigation.h"
#include "app/presentation/avatar_page/base_edit_avatar_cubit.h"
#include "app/presentation/resource_folders/resource_folder_pages.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/samples.h"
#include "tests/chatpage/signed_in_app.h"
#include "tests/support/account_switch.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

using namespace app;
using fakeservice::Request;
using fakeservice::Response;
using fakeservice::samples::api;

namespace {

// Debounce timers the test fires by hand.
struct HandTimer : DebounceTimer {
    // Empty while nothing is armed, so the tests read it as a bool to learn whether a debounce is
    // waiting.
    std::function<void()> pending;
    std::chrono::milliseconds interval{0};
    int starts = 0;
    void start(std::chrono::milliseconds i, std::function<void()> onFire) override
    {
        interval = i;
        // Each start replaces the callback of the one before and runs nothing itself, so a burst
        // of three leaves one pending call while starts goes up by three.
        pending = std::move(onFire);
        ++starts;
    }
    // Only the callback is dropped. The starts counter stays, which is why a test takes a baseline
    // of it after stopping.
    void stop() override { pending = {}; }
    void fire()
    {
        // The callback is taken out before it runs. A second fire() then finds nothing to call,
        // and a callback that starts this timer again does not have its new call wiped out
        // afterwards.
        const std::function<void()> call = std::exchange(pending, {});
        if (call)
            call();
    }
};

struct HandTimers {
    // Plain pointers in the order the holder asked for its timers. The holder owns the timers, so
    // an entry may be used only while that holder is alive.
    std::vector<HandTimer *> made;  // refresh, popped, edited
    DebounceTimerMaker maker()
    {
        // The returned maker keeps a pointer to this object, so a HandTimers must outlive the use
        // of its maker. The tests declare it before the holder, which means it is destroyed after
        // it.
        return [this] {
            auto timer = std::make_unique<HandTimer>();
            made.push_back(timer.get());
            return timer;
        };
    }
};

class FakeNetwork : public ConnectivityBackend {
public:
    QList<ConnectionType> types{ConnectionType::wifi};
    QCoro::Task<QList<ConnectionType>> checkConnectivity() override { co_return QList<ConnectionType>(types); }
    void change(QList<ConnectionType> now)
    {
        // The list is stored before the signal goes out, so a slot that checks the connection
        // again already reads the new types and not the old ones.
        types = now;
        Q_EMIT changed(now);
    }
};

template <typename T>
std::shared_ptr<T> testRepo()
{
    return std::shared_ptr<T>(serviceLocator().make<T>());
}

QJsonObject avatarJson(const QString &code, const QString &name, const QString &url = QString())
{
    // Every avatar built here is a favourite, which is what the chat location's isFavorited check
    // in homeViews rests on.
    QJsonObject o{{"avatarCode", code}, {"name", name}, {"isFavorited", true}};
    // Without a url the key is left out altogether, so the parser meets a missing field rather
    // than an empty text.
    if (!url.isEmpty())
        o.insert("avatarUrl", url);
    return o;
}

void storeSelected(const QString &code)
{
    bool done = false;
    // The lambda captures nothing and gets its data as parameters. Parameters are copied into the
    // coroutine frame, while captures would live in this temporary closure, which is gone once the
    // call has returned at its first suspension.
    [](QString value, bool *flag) -> QCoro::Task<> {
        const QString key = StorageKeys::selectedAvatarId;
        std::shared_ptr<KVStorage> storage = co_await StorageFactory::create();
        co_await storage->setString(key, value);
        *flag = true;
    }(code, &done);
    QTRY_VERIFY(done);
}

// The query is taken still encoded, so an escaped "&" or "=" inside a value is not mistaken for a
// separator. A code of AB&c=1#x written as AB%26c%3D1%23x stays one item.
QUrlQuery queryOf(const QString &location) { return QUrlQuery(QUrl(location).query(QUrl::FullyEncoded)); }

QString decoded(const QString &location, const QString &key)
{
    // Decoding comes last, on the single value. A key that is not there also reads as an empty
    // text, so a comparison with an empty text holds for both a missing and an empty value.
    return queryOf(location).queryItemValue(key, QUrl::FullyDecoded);
}

}  // namespace

// One service and one signed-in account are shared by all tests, which Qt Test runs in the order
// they are declared. The route handlers read the fields below when a request arrives, so a test
// steers the answers by setting a field. init() resets those fields, but the stored avatar choice,
// the bus's latest event and replaced routes carry over into the next test.
class AvatarHomeTest : public QObject {
    Q_OBJECT
private:
    fakeservice::FakeService service;
    QTemporaryDir dir;
    QJsonArray avatars;
    // Zero answers with the avatars array; any other value becomes the code of a failure envelope
    // without data.
    int avatarsCode = 0;
    int avatarsDelayMs = 0;
    QString slowSessionsCode;
    qint64 slowSessionsPage = 0;  // 0: none
    QStringList pushed;
    // What the next page asked for a result will answer. No value stands for a page that was left
    // without a result.
    std::optional<QVariant> answer;
    QStringList askedFor;

    QJsonArray tree;
    qsizetype base = 0;  // requests before the test began

    QList<Request> since(const QByteArray &method, const QString &path) const
    {
        QList<Request> out;
        // One copy of the log is walked, so the bound and the indexes belong to the same list even
        // if further requests come in.
        const QList<Request> all = service.requests();
        for (qsizetype i = base; i < all.size(); ++i) {
            if (all[i].method == method && all[i].path == path)
                out << all[i];
        }
        return out;
    }
    int count(const QByteArray &method, const QString &path) const { return int(since(method, path).size()); }
    int listRequests() const { return count("GET", api("/personality/user-avatar/list")); }
    // Page numbers in the order the requests reached the service, which lets a test check the
    // sequence and not just the number of calls. A request without currentPage would show up as 0.
    QList<qint64> pagesAsked(const QString &code) const
    {
        QList<qint64> out;
        for (const Request &r : since("POST", api("/") + code + QStringLiteral("/ai/session/page-list")))
            out << r.json().toObject().value("currentPage").toInteger();
        return out;
    }

    std::unique_ptr<AvatarBaseCubit> newHome(HandTimers &timers, std::vector<int> *tabs = nullptr)
    {
        AvatarBaseOptions options;
        options.timers = timers.maker();
        // Tab choices are recorded only when the caller passes a vector. The holder keeps the bare
        // pointer, so that vector has to outlive it.
        options.selectTab = [tabs](int index) {
            if (tabs)
                tabs->push_back(index);
        };
        return std::make_unique<AvatarBaseCubit>(testRepo<PersonalityUserAvatarRepository>(), testRepo<AiChatRepository>(),
                                                 EventBus::instance(), options);
    }

    // Runs the event loop until the load has ended. A refused load ends as well: its message is
    // put in the state, so callers check errorMessage after this returns.
    void loaded(AvatarBaseCubit &home)
    {
        bool done = false;
        QCoro::connect(home.loadUserAvatars(), this, [&done] { done = true; });
        QTRY_VERIFY(done);
    }

    // With more set it asks for the page after those gathered, which is page 1 when there are
    // none; without it, page 1 is fetched again. It also returns when the holder decides that
    // there is nothing to ask for.
    void paged(AvatarBaseCubit &home, bool more)
    {
        bool done = false;
        QCoro::connect(home.pageSessionList(more), this, [&done] { done = true; });
        QTRY_VERIFY(done);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(chatpagetest::startSamplesSignedIn(service, dir.path()));
        // The handler goes through this to the fields at the time of each request, so changing
        // avatars, the code or the delay acts from the next request on, without a new route.
        service.route("GET", api("/personality/user-avatar/list"), [this](const Request &) {
            Response r = avatarsCode ? Response::envelope(QJsonValue::Null, avatarsCode, QStringLiteral("服务繁忙"))
                                     : Response::envelope(avatars);
            r.delayMs = avatarsDelayMs;
            return r;
        });
        // A slow session page for one avatar, so a switch can come while it is on its way.
        service.route("POST", api("/*/ai/session/page-list"), [this](const Request &request) {
            // Section 0 is the empty text before the leading slash and the prefix fills the next
            // two, which leaves the avatar code, the part matched by the star, at section 3.
            const QString code = request.path.section(QLatin1Char('/'), 3, 3);
            const qint64 page = request.json().toObject().value("currentPage").toInteger(1);
            QJsonArray records;
            // The two records differ on purpose: the first has type 2 in both fields and a blank
            // reply, the second type 1 and a real reply. The id spells out avatar, page and index,
            // so A1-p2-0 shows where a record came from.
            for (int i = 0; i < 2; ++i)
                records.append(QJsonObject{{"id", QStringLiteral("%1-p%2-%3").arg(code).arg(page).arg(i)},
                                           {"avatarCode", code},
                                           {"title", QStringLiteral("会话 %1").arg(i)},
                                           {"businessType", i == 0 ? 2 : 1},
                                           {"dialogueType", i == 0 ? 2 : 1},
                                           {"lastAssistantMessage", i == 0 ? QStringLiteral("  \n ") : QStringLiteral("好的 好的")}});
            // Three pages of two records make the total of 6, so there is more after pages 1 and 2
            // and nothing after page 3.
            Response r = Response::envelope(QJsonObject{{"current", page}, {"pages", 3}, {"total", 6}, {"size", 2}, {"records", records}});
            // The condition as a whole picks the delay, which is fixed when the request arrives. A
            // test may therefore clear the slow field while an answer is on its way without
            // hurrying it. An empty code or page 0 matches no request the tests make.
            r.delayMs = code == slowSessionsCode || page == slowSessionsPage ? 400 : 0;
            return r;
        });
        // Pushes are recorded within the call itself, so a test can check them right after a click
        // unless the screen first has to wait for something.
        HomeNavigation::current().push = [this](const QString &location) { pushed << location; };
        HomeNavigation::current().pushForResult = [this](QString location) -> QCoro::Task<std::optional<QVariant>> {
            // The question is noted before the answer is given, and the answer is read from the
            // field at that moment, so it has to be set before the screen asks.
            askedFor << location;
            co_return answer;
        };
    }

    void init()
    {
        avatars = QJsonArray{avatarJson("A1", QStringLiteral("一号")), avatarJson("A2", QStringLiteral("二号"))};
        avatarsCode = 0;
        avatarsDelayMs = 0;
        slowSessionsCode.clear();
        slowSessionsPage = 0;
        pushed.clear();
        askedFor.clear();
        answer.reset();
        // The service's log grows through the whole run. Moving this mark makes since() and the
        // counts built on it begin at zero for each test.
        base = service.requests().size();
    }

    void choosesTheAvatar()
    {
        // GONE is not in the list, so the first avatar is taken, as it is for an empty text; A2 is
        // in the list and beats the first one.
        struct Case {
            const char *name;
            const char *stored;
            const char *expected;
        } cases[] = {{"stored code missing", "GONE", "A1"}, {"stored code present", "A2", "A2"}, {"empty stored text", "", "A1"}};
        for (const Case &c : cases) {
            storeSelected(QString::fromLatin1(c.stored));
            HandTimers timers;
            auto home = newHome(timers);
            loaded(*home);
            QVERIFY2(home->state().currentAvatarId == QString::fromLatin1(c.expected), c.name);
            // The id and the avatar object are separate parts of the state and have to name the
            // same avatar.
            QCOMPARE(home->state().currentAvatar->avatarCode, home->state().currentAvatarId);
            QCOMPARE(home->state().errorMessage, QString());
        }
        // Once an avatar is current, a reload keeps it over the stored choice.
        HandTimers timers;
        // This holder is made before the choice is written, and the choice still counts when the
        // load comes.
        auto home = newHome(timers);
        storeSelected(QStringLiteral("A2"));
        loaded(*home);
        QCOMPARE(home->state().currentAvatarId, QStringLiteral("A2"));
        storeSelected(QStringLiteral("A1"));
        loaded(*home);
        QCOMPARE(home->state().currentAvatarId, QStringLiteral("A2"));
        // An empty list keeps the current avatar and announces nothing.
        int announced = 0;
        QString announcedCode;
        auto sub = EventBus::instance()->on<CurrentAvatarChangedEvent>(this, [&](const CurrentAvatarChangedEvent &e) {
            ++announced;
            announcedCode = e.avatarCode;
        });
        QTest::qWait(20);  // the replayed newest event
        // The bus hands its newest event to a new subscriber. The count starts over after that, so
        // only announcements made by the loads below are seen.
        announced = 0;
        avatars = QJsonArray{};
        loaded(*home);
        // Delivery may come after the load has ended, so the check for no announcement first gives
        // a stray one time to arrive.
        QTest::qWait(20);
        QCOMPARE(announced, 0);
        QVERIFY(home->state().userAvatars.isEmpty());
        QCOMPARE(home->state().currentAvatarId, QStringLiteral("A2"));
        // Every successful load with an avatar announces it, also when it did not change.
        avatars = QJsonArray{avatarJson("A1", QStringLiteral("一号")), avatarJson("A2", QStringLiteral("二号"))};
        loaded(*home);
        QTRY_COMPARE(announced, 1);
        QCOMPARE(announcedCode, QStringLiteral("A2"));
        // A failure keeps everything and carries its message.
        avatarsCode = 500;
        // The failure carries no avatars. The two from the load before must still be there, and
        // the loading flag must have gone down.
        loaded(*home);
        QCOMPARE(home->state().errorMessage, QStringLiteral("服务繁忙"));
        QCOMPARE(home->state().userAvatars.size(), 2);
        QVERIFY(!home->state().isLoading);
    }

    void pagesOnlyWhileThereIsMore()
    {
        HandTimers timers;
        auto home = newHome(timers);
        paged(*home, true);  // no current avatar: nothing is asked
        // The whole log is compared with the mark, so a request of any kind would fail this, not
        // just one for sessions.
        QCOMPARE(service.requests().size(), base);
        storeSelected(QStringLiteral("A1"));
        loaded(*home);
        QVERIFY(home->state().hasMore());  // nothing stored yet
        // Nothing is gathered yet, so the first of these three calls asks for page 1; the next two
        // ask for 2 and 3 and append, giving 3 times 2 records.
        paged(*home, true);
        paged(*home, true);
        paged(*home, true);
        QCOMPARE(pagesAsked(QStringLiteral("A1")), (QList<qint64>{1, 2, 3}));
        QCOMPARE(home->state().sessionList()->records->size(), 6);
        QVERIFY(!home->state().hasMore());
        // The last page has been reached, so the holder stops the call itself and the service
        // still counts three.
        paged(*home, true);
        QCOMPARE(pagesAsked(QStringLiteral("A1")).size(), 3);
        // Page 1 replaces what was gathered.
        paged(*home, false);
        QCOMPARE(home->state().sessionList()->records->size(), 2);
        // Choosing the current avatar again changes and sends nothing.
        const int before = int(service.requests().size());
        bool done = false;
        QCoro::connect(home->selectAvatar(*home->state().currentAvatar), this, [&done] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(int(service.requests().size()), before);
    }

    // A pull-down while page 2 is on its way: page 2 does not land on the new page 1,
    // and pulling up brings it in order.
    void aRefreshDropsTheLatePage()
    {
        HandTimers timers;
        auto home = newHome(timers);
        storeSelected(QStringLiteral("A1"));
        loaded(*home);
        paged(*home, false);
        slowSessionsPage = 2;
        bool lateDone = false;
        QCoro::connect(home->loadMore(), this, [&lateDone] { lateDone = true; });
        // Waits until the request for page 2 has reached the service, because that is when its 400
        // ms delay is fixed. Clearing the slow page earlier would let it answer at once.
        QTRY_COMPARE(pagesAsked(QStringLiteral("A1")).size(), 2);
        slowSessionsPage = 0;
        // This refresh has no delay, so it ends while page 2 is still held back. The late answer
        // then meets a list that has been started anew.
        paged(*home, false);
        QTRY_VERIFY(lateDone);
        const auto ids = [&home] {
            // value_or hands back a list by value, which the loop keeps alive for its whole run; a
            // session list without records gives no ids.
            QStringList out;
            for (const AiChatSession &s : home->state().sessionList()->records.value_or(QList<AiChatSession>{}))
                out << s.id.value_or(QString());
            return out;
        };
        QCOMPARE(ids(), (QStringList{"A1-p1-0", "A1-p1-1"}));
        QVERIFY(home->state().hasMore());
        paged(*home, true);
        QCOMPARE(ids(), (QStringList{"A1-p1-0", "A1-p1-1", "A1-p2-0", "A1-p2-1"}));
        // The dropped page is asked for a second time. Had it counted as loaded, the last request
        // would have been for page 3.
        QCOMPARE(pagesAsked(QStringLiteral("A1")), (QList<qint64>{1, 2, 1, 2}));
    }

    void aPageLandsUnderTheAvatarItWasAskedFor()
    {
        HandTimers timers;
        auto home = newHome(timers);
        storeSelected(QStringLiteral("A1"));
        loaded(*home);
        // Only A1 is slow, so the page of A2 can arrive while that of A1 is still on its way.
        slowSessionsCode = QStringLiteral("A1");
        bool slowDone = false;
        QCoro::connect(home->pageSessionList(false), this, [&slowDone] { slowDone = true; });
        QTRY_COMPARE(pagesAsked(QStringLiteral("A1")).size(), 1);
        bool switched = false;
        QCoro::connect(home->selectAvatar(UserAvatarBriefResponse::fromJson(avatarJson("A2", QStringLiteral("二号")))), this,
                       [&switched] { switched = true; });
        QTRY_VERIFY(switched);
        // Both answers must be in before the checks. The late page of A1 belongs in the map under
        // A1 and must not replace the sessions of A2, which is now current.
        QTRY_VERIFY(slowDone);
        QCOMPARE(home->state().currentAvatarId, QStringLiteral("A2"));
        QCOMPARE(home->state().sessionList()->records->first().avatarCode, QStringLiteral("A2"));
        QCOMPARE(home->state().sessionMap.value(QStringLiteral("A1")).records->first().avatarCode, QStringLiteral("A1"));
        // The choice is remembered.
        std::shared_ptr<KVStorage> storage;
        QCoro::connect(StorageFactory::create(), this, [&storage](std::shared_ptr<KVStorage> s) { storage = s; });
        QTRY_VERIFY(storage);
        QCOMPARE(storage->getString(StorageKeys::selectedAvatarId), QStringLiteral("A2"));
    }

    void busEventsAreDebouncedPerType()
    {
        std::vector<int> tabs;
        HandTimers timers;
        auto home = newHome(timers, &tabs);
        storeSelected(QStringLiteral("A1"));
        loaded(*home);
        QTest::qWait(20);  // whatever the bus replays on subscription
        // Anything armed by replayed events is cleared, so the callbacks fired further down come
        // from this test's own events.
        for (HandTimer *t : timers.made)
            t->stop();
        const int startsBefore = timers.made[0]->starts;
        for (int i = 0; i < 3; ++i)
            EventBus::instance()->emit(std::make_shared<RefreshMyAvatarsEvent>());
        // Every event restarts the timer, so three events give three starts but leave one
        // callback. Delivery is awaited because emit() need not reach the holder at once.
        QTRY_COMPARE(timers.made[0]->starts, startsBefore + 3);
        QCOMPARE(timers.made[0]->interval, std::chrono::milliseconds(500));
        // A holder made while a refresh is the bus's newest event acts on it too.
        HandTimers later;
        auto second = newHome(later);
        // The second holder hears the later events too, but its timers are never fired, so it adds
        // nothing to the requests counted below.
        QTRY_COMPARE(later.made[0]->starts, 1);
        const int lists = listRequests();
        timers.made[0]->fire();
        timers.made[0]->fire();  // the burst's one call is spent
        // The refresh selects tab 0 within the callback. A single entry after two fires shows that
        // the second one had nothing left to run.
        QCOMPARE(tabs, std::vector<int>{0});
        QTRY_COMPARE(pagesAsked(QStringLiteral("A1")).size(), 1);  // refreshAll: avatars, then page 1
        QCOMPARE(listRequests(), lists + 1);


        // A closed chat reloads page 1 of its avatar only; a saved edit reloads the list.
        EventBus::instance()->emit(std::make_shared<ChatScreenPoppedEvent>(QStringLiteral("OTHER")));
        QTRY_VERIFY(bool(timers.made[1]->pending));
        // Firing for an avatar that is not current should ask for nothing. The total of 2 awaited
        // below is one page from the refresh and one from closing the chat of A1.
        timers.made[1]->fire();
        EventBus::instance()->emit(std::make_shared<ChatScreenPoppedEvent>(QStringLiteral("A1")));
        QTRY_VERIFY(bool(timers.made[1]->pending));
        timers.made[1]->fire();
        QTRY_COMPARE(pagesAsked(QStringLiteral("A1")).size(), 2);
        EventBus::instance()->emit(std::make_shared<EditAvatarUpdatedEvent>(QStringLiteral("A1")));
        QTRY_VERIFY(bool(timers.made[2]->pending));
        const int listsBefore = listRequests();
        timers.made[2]->fire();
        QTRY_COMPARE(listRequests(), listsBefore + 1);
        // Leaves time for a session request that should not come, since an edit reloads the
        // avatars without their sessions.
        QTest::qWait(50);
        QCOMPARE(pagesAsked(QStringLiteral("A1")).size(), 2);
        // Closing stops the pending debounce.
        EventBus::instance()->emit(std::make_shared<RefreshMyAvatarsEvent>());
        QTRY_VERIFY(bool(timers.made[0]->pending));
        home->close();
        // Checked without waiting: the debounce has to be empty as soon as close() returns, or it
        // could later call into a closed holder.
        QVERIFY(!timers.made[0]->pending);
        second->close();
    }

    // Signed out while the home loads: neither the avatars nor a session page of the old
    // account come back, in the holder or on screen.
    void signOutDropsTheOldAccount()
    {
        auto auth = serviceLocator().get<AuthCubit>();
        const AuthState signedIn = auth->state();
        storeSelected(QStringLiteral("A1"));
        // The bus replays its latest event to a new holder: an earlier test's refresh would
        // start a load of its own, which may land after the sign-out below.
        EventBus::instance()->emit(std::make_shared<UnreadCountClearedEvent>());
        QCoreApplication::processEvents();
        const struct {
            const char *name;
            bool slowList;
        } cases[] = {{"avatar list on its way", true}, {"session page on its way", false}};
        for (const auto &c : cases) {
            // Only one of the two answers is held back in each case, so the sign-out falls into a
            // known step of the load.
            avatarsDelayMs = c.slowList ? 300 : 0;
            slowSessionsCode = c.slowList ? QString() : QStringLiteral("A1");
            // The mark is moved for each case, as the waits for exactly one request would
            // otherwise count those of the case before.
            base = service.requests().size();
            AvatarBaseScreen screen({.privacyCheck = false});
            screen.resize(375, 812);
            screen.show();
            if (c.slowList)
                QTRY_COMPARE(listRequests(), 1);
            else
                QTRY_COMPARE(pagesAsked(QStringLiteral("A1")).size(), 1);
            testing_support::signOutKeepingLogin(auth.get());
            // Longer than both delays of 300 and 400 ms, so the late answer has arrived by the
            // time the state is checked for being empty.
            QTest::qWait(550);
            QVERIFY2(screen.cubit()->state().userAvatars.isEmpty(), c.name);
            QVERIFY2(screen.cubit()->state().sessionMap.isEmpty(), c.name);
            QCOMPARE(screen.view(), AvatarBaseScreen::View::empty);
            QVERIFY(screen.sessionList()->sessions().isEmpty());
            testing_support::switchAccount(auth.get(), signedIn);
            QTRY_COMPARE(screen.view(), AvatarBaseScreen::View::home);
            QTRY_COMPARE(screen.sessionList()->sessions().size(), 2);
        }
    }

    void homeViews()
    {
        auto auth = serviceLocator().get<AuthCubit>();
        auto network = std::make_shared<FakeNetwork>();
        // The backend belongs to the whole process, so it is taken out again at the end of this
        // test.
        connectivityUtil().setBackend(network);
        storeSelected(QStringLiteral("A1"));

        // Loading while the first list is on its way, then the empty view for no avatars.
        avatars = QJsonArray{};
        // Without a delay the list could arrive before the loading view is ever observed.
        avatarsDelayMs = 300;
        {
            AvatarBaseScreen screen({.privacyCheck = false});
            screen.resize(375, 812);
            screen.show();
            QTRY_COMPARE(screen.view(), AvatarBaseScreen::View::loading);
            QTRY_COMPARE(screen.view(), AvatarBaseScreen::View::empty);
            // One continuous background: down the left margin, beside the drawing, no row
            // steps away from the one above it as a painted edge would.
            const QImage shot = screen.grab().toImage();
            for (int y = 1; y < shot.height(); ++y) {
                const QColor above = shot.pixelColor(6, y - 1), here = shot.pixelColor(6, y);
                // The largest change among red, green and blue counts. A drop in blue from 250 to
                // 245 is a step of 5 and fails, while a smooth gradient stays within 4 from row to
                // row.
                const int step = std::max({std::abs(above.red() - here.red()), std::abs(above.green() - here.green()),
                                           std::abs(above.blue() - here.blue())});
                QVERIFY2(step <= 4, qPrintable(QStringLiteral("an edge at y=%1").arg(y)));
            }
            // The scan's invite code reaches the create page whole, however it is written.
            answer = QVariantMap{{"action", "invite"}, {"code", "AB&c=1#x"}};
            screen.scan();
            QTRY_COMPARE(pushed.size(), 1);
            QVERIFY(pushed[0].startsWith(QLatin1String("/create_empty_avatar?code=")));
            QCOMPARE(decoded(pushed[0], QStringLiteral("code")), QStringLiteral("AB&c=1#x"));
            // An unescaped "&" in the code would have split off a second item, so one item shows
            // that it was written encoded.
            QCOMPARE(queryOf(pushed[0]).queryItems().size(), 1);
            answer = QVariantMap{{"action", "other"}, {"code", "Z"}};
            screen.scan();
            // Only the invite action leads to the create page; the wait gives a wrong push time to
            // show up.
            QTest::qWait(30);
            QCOMPARE(pushed.size(), 1);
        }
        avatarsDelayMs = 0;

        // A failure with nothing to show: the error view, whose retry reloads.
        avatarsCode = 500;
        {
            AvatarBaseScreen screen({.privacyCheck = false});
            screen.resize(375, 812);
            screen.show();
            QTRY_COMPARE(screen.view(), AvatarBaseScreen::View::error);
            QCOMPARE(screen.errorText(), QStringLiteral("服务繁忙"));
            avatarsCode = 0;
            // The name and the picture address hold the very characters that separate query items,
            // so a location put together without encoding would lose part of them.
            avatars = QJsonArray{avatarJson("A1", QStringLiteral("A&B=C #1"), QStringLiteral("http://img.invalid/a.png?x=1&y=2"))};
            QTest::mouseClick(screen.retryButton(), Qt::LeftButton);
            QTRY_COMPARE(screen.view(), AvatarBaseScreen::View::home);
            QTRY_COMPARE(screen.sessionList()->sessions().size(), 2);

            // The chat bar and a session reach the chat with the name and picture whole.
            pushed.clear();
            QTest::mouseClick(screen.chatBar(), Qt::LeftButton);
            QCOMPARE(pushed.size(), 1);
            QVERIFY(pushed[0].startsWith(QLatin1String("/chat?")));
            QCOMPARE(decoded(pushed[0], QStringLiteral("avatarName")), QStringLiteral("A&B=C #1"));
            QCOMPARE(decoded(pushed[0], QStringLiteral("avatarUrl")), QStringLiteral("http://img.invalid/a.png?x=1&y=2"));
            QCOMPARE(decoded(pushed[0], QStringLiteral("sessionId")), QStringLiteral("A1-p1-1"));  // the first of type 1
            QCOMPARE(decoded(pushed[0], QStringLiteral("isFavorited")), QStringLiteral("true"));
            QVERIFY(!queryOf(pushed[0]).hasQueryItem(QStringLiteral("isSolo")));
            screen.openSession(1);
            QCOMPARE(decoded(pushed[1], QStringLiteral("avatarName")), QStringLiteral("A&B=C #1"));
            QCOMPARE(decoded(pushed[1], QStringLiteral("isSolo")), QStringLiteral("true"));
            screen.openSession(0);  // still being completed
            // The record at index 0 carries type 2 in both fields and so opens the completion
            // page, with just the avatar code, instead of the chat.
            QCOMPARE(pushed[2], QStringLiteral("/avatar_completion?avatarCode=A1"));
            // A reply of white space only shows no bubble.
            QCOMPARE(AvatarSessionList::replyText(screen.sessionList()->sessions()[0]), QString());
            // White space inside the reply goes too, not just at its ends, which joins the two
            // words.
            QCOMPARE(AvatarSessionList::replyText(screen.sessionList()->sessions()[1]), QStringLiteral("好的好的"));
            const QRect withReply = screen.sessionList()->cardRect(1), without = screen.sessionList()->cardRect(0);
            QVERIFY(withReply.height() > without.height());
            QVERIFY(without.left() < withReply.left());  // dialogue type 2 on the left

            // The drawer opens for the current avatar and each entry closes it first.
            QVERIFY(screen.hasDrawer());
            screen.openDrawer();
            QTRY_VERIFY(screen.drawer());
            QVERIFY(screen.sidebarCubit());
            pushed.clear();
            QTest::mouseClick(screen.drawer()->sidebar()->entries().at(2), Qt::LeftButton);  // 资源配置
            // The push is recorded during the click, while the drawer may take until later to go
            // away, hence the wait after this.
            QCOMPARE(pushed, QStringList{QStringLiteral("/my_resource?avatarCode=A1")});
            QTRY_VERIFY(!screen.drawer());

            // Signing out shows the empty view and takes the drawer away; signing in reloads.
            const AuthState signedIn = auth->state();
            auth->emit(AuthState::unauthenticated());
            QTRY_COMPARE(screen.view(), AvatarBaseScreen::View::empty);
            QVERIFY(!screen.hasDrawer());
            const int lists = listRequests();
            auth->emit(signedIn);
            QTRY_COMPARE(screen.view(), AvatarBaseScreen::View::home);
            // Compared without waiting: the home view is already back, and by then exactly one
            // list request must have been made.
            QCOMPARE(listRequests(), lists + 1);
        }

        // Found offline after the first frame: a returning connection reloads.
        network->types = {ConnectionType::none};
        {
            AvatarBaseScreen screen({.privacyCheck = false});
            screen.resize(375, 812);
            screen.show();
            QTRY_VERIFY(connectivityUtil().isListening());
            // The fake backend only reports the connection. The loopback service still answers, so
            // the home loads although the device counts as offline.
            QTRY_COMPARE(screen.view(), AvatarBaseScreen::View::home);  // the first load has ended
            // The first load has to be over before the count is taken, or its own requests could
            // be taken for the reload.
            QTRY_COMPARE(screen.sessionList()->sessions().size(), 2);
            const int lists = listRequests();
            network->change({ConnectionType::wifi});
            QTRY_COMPARE(listRequests(), lists + 1);
            // Once the connection is back the listening ends, so a later change would not reload a
            // second time.
            QVERIFY(!connectivityUtil().isListening());
        }
        // The connection returns while another tab is shown: the home reloads when next shown.
        network->types = {ConnectionType::none};
        {
            AvatarBaseScreen screen({.privacyCheck = false});
            screen.resize(375, 812);
            screen.show();
            QTRY_VERIFY(connectivityUtil().isListening());
            QTRY_COMPARE(screen.sessionList()->sessions().size(), 2);
            const int lists = listRequests();
            screen.hide();
            network->change({ConnectionType::wifi});
            QTRY_VERIFY(!connectivityUtil().isListening());
            QTest::qWait(30);
            // The hidden screen has noticed the return, as the listening has ended, but it holds
            // its reload back until it is shown.
            QCOMPARE(listRequests(), lists);
            screen.show();
            QTRY_COMPARE(listRequests(), lists + 1);
            screen.hide();
            screen.show();
            QTest::qWait(30);
            // The held-back reload is used up by the first showing, so hiding and showing again
            // asks for nothing.
            QCOMPARE(listRequests(), lists + 1);  // once
        }
        connectivityUtil().setBackend(nullptr);
    }

    void editorScreen()
    {
        // Declared before the screen, which receives a plain pointer to it, so the screen is
        // destroyed first.
        auto cubit = base_editor::EditAvatarCubit::initial(testRepo<PersonalityUserAvatarRepository>(), testRepo<CodeTableRepository>(),
                                                           testRepo<ResourceRepository>(), testRepo<MemoryRepository>());
        EditAvatarBaseScreen screen(QStringLiteral("AV1001"), cubit.get());
        screen.resize(375, 812);
        screen.show();
        QTRY_VERIFY(cubit->state().isDataInitialized);
        QTRY_COMPARE(count("GET", api("/voice/personal/list")), 1);
        // isHidden() looks at the button's own flag and does not depend on whether its parents are
        // on screen.
        QVERIFY(screen.saveButton()->isHidden());
        cubit->updateGreeting(QStringLiteral("新的招呼"));
        QVERIFY(!screen.saveButton()->isHidden());
        // "/edit_voice" answering anything but true leaves the voices; true reloads them.
        answer = QVariant(false);
        bool done = false;
        QCoro::connect(screen.addVoice(), this, [&done] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(askedFor, QStringList{QStringLiteral("/edit_voice")});
        QCOMPARE(count("GET", api("/voice/personal/list")), 1);
        answer = QVariant(true);
        // Left at true, the wait below would pass at once, before the second call had ended.
        done = false;
        QCoro::connect(screen.addVoice(), this, [&done] { done = true; });
        QTRY_VERIFY(done);
        QTRY_COMPARE(count("GET", api("/voice/personal/list")), 2);

        // The greeting shows its icon; a press beside the fields puts the keyboard away, one in
        // the box drawn around a field gives the field the keyboard.
        QVERIFY(screen.form()->findChild<QWidget *>(QStringLiteral("greetingIcon")));
        // The root widget is shared by the process and this screen is a local, so the earlier root
        // is put back before the test ends.
        QWidget *previousRoot = PlatformUtils::rootWidget();
        PlatformUtils::setRootWidget(&screen);
        screen.activateWindow();
        // A widget reports focus only in the active window, so the focus checks below need the
        // window to be active first.
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        QLineEdit *greeting = screen.form()->greetingField();
        greeting->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(greeting->hasFocus());
        QWidget *section = greeting->parentWidget();
        // geometry() is in the parent's coordinates, so this point is level with the middle of the
        // box but near the parent's left edge, beside the fields.
        QTest::mouseClick(section->parentWidget(), Qt::LeftButton, {}, QPoint(4, section->geometry().center().y()));
        QVERIFY(!greeting->hasFocus());
        QTest::mouseClick(section, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(greeting->hasFocus());
        // A press on a field keeps the keyboard.
        QTest::mouseClick(greeting, Qt::LeftButton);
        QVERIFY(greeting->hasFocus());
        PlatformUtils::setRootWidget(previousRoot);
        cubit->close();
    }

    void folderAnswers()
    {
        auto auth = serviceLocator().get<AuthCubit>();
        // The user id and type are taken as JSON values so that a case can pass null. With counts
        // false both count fields are missing rather than zero.
        auto folder = [](int id, QJsonValue userId, QJsonValue type, bool counts) {
            QJsonObject o{{"id", id}, {"name", QStringLiteral("夹%1").arg(id)}, {"userId", userId}, {"folderType", type}};
            if (counts) {
                o.insert("subFileCount", 3);
                o.insert("totalWordCount", 900);
            }
            return o;
        };
        service.route("GET", api("/folder/tree"), [this](const Request &) { return Response::envelope(tree); });
        const std::optional<UserInfo> user = auth->state().userInfo;
        // Without a user or a user id this is 0, and toLongLong() also gives 0 for text that is
        // not a number.
        const qint64 signedInId = user && user->userId ? user->userId->toLongLong() : 0;
        // With no folders the system folder takes the signed-in user's id. Three folders of type 1
        // share one card, placed ahead of the system folder. In the last case user id 0 is passed
        // over for 57, and the folders of type 0 and of null type each get a card.
        struct Case {
            const char *name;
            QJsonArray answer;
            QStringList titles;
            qint64 systemUser;
        } cases[] = {
            {"empty", {}, {"系统文件夹", "创建资源"}, signedInId},
            {"three voice folders",
             {folder(1, 5, 1, true), folder(2, 5, 1, true), folder(3, 5, 1, true)},
             {"AI录音纪要", "系统文件夹", "创建资源"},
             5},
            {"first positive user id", {folder(4, 0, 0, true), folder(5, 57, QJsonValue(), false)}, {"系统文件夹", "夹4", "夹5", "创建资源"}, 57},
        };
        for (const Case &c : cases) {
            tree = c.answer;
            MyResourceView view(QStringLiteral("AV1"));
            view.resize(375, 812);
            // The view is never shown here: making it is enough to start the load. This wait also
            // guards the dereference of systemFolder below.
            QTRY_VERIFY2(view.cubit()->state().systemFolder, c.name);
            QCOMPARE(view.cardTitles(), c.titles);
            QCOMPARE(*view.cubit()->state().systemFolder->userId, c.systemUser);
        }
        QCOMPARE(since("GET", api("/folder/tree")).constLast().query.toString(), QStringLiteral("avatarCode=AV1"));
        // With no folders the signed-in id is the only source, and both a text that is not a
        // number and a missing id give 0.
        QCOMPARE(MyResourceCubit::systemUserId({}, QStringLiteral("abc")), 0);
        QCOMPARE(MyResourceCubit::systemUserId({}, std::nullopt), 0);

        // Missing counts read 0; a tap opens the folder with its own avatar code.
        tree = QJsonArray{folder(7, 9, 0, false)};
        MyResourceView view(QStringLiteral("AV1"));
        QTRY_COMPARE(view.cardTitles().size(), 3);
        // The cards are the system folder, folder 7 and the create card, so index 1 is the folder
        // from the service.
        QTest::mouseClick(view.cards().at(1), Qt::LeftButton);
        QCOMPARE(decoded(pushed.constLast(), QStringLiteral("resourceId")), QStringLiteral("7"));
        // The folder's JSON has no avatar code, so the location must not fall back to the AV1 the
        // view was opened with.
        QCOMPARE(decoded(pushed.constLast(), QStringLiteral("avatarCode")), QString());

        // A failure hides the lists behind the state view, with the service's message.
        service.route("GET", api("/folder/tree"), [](const Request &) { return Response::envelope(QJsonValue::Null, 500, QStringLiteral("坏了")); });
        bool done = false;
        QCoro::connect(view.cubit()->loadResources(), this, [&done] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(view.cubit()->state().error, QStringLiteral("坏了"));
        // The folders of the last good load stay in the state although no card is shown for them
        // while the error stands.
        QVERIFY(!view.cubit()->state().folders.isEmpty());
        QVERIFY(view.stateView());
        QVERIFY(view.cardTitles().isEmpty());

        // The create card reloads only when creation answered true.
        service.route("GET", api("/folder/tree"), [this](const Request &) { return Response::envelope(tree); });
        // The route has been registered again to answer normally, and the count is taken before
        // creation so that one reload shows as one more.
        const int before = count("GET", api("/folder/tree"));
        answer = QVariant(true);
        view.createFolder();
        QCOMPARE(askedFor.constLast(), QStringLiteral("/create_resource?avatarCode=AV1"));
        QTRY_COMPARE(count("GET", api("/folder/tree")), before + 1);
        answer.reset();
        view.createFolder();
        // With no answer from the creation page there must be no reload, so a stray request gets
        // time to appear before the count.
        QTest::qWait(50);
        QCOMPARE(count("GET", api("/folder/tree")), before + 1);

        // Signed out: no holder, the sign-in hint.
        const AuthState signedIn = auth->state();
        auth->emit(AuthState::unauthenticated());
        QTRY_VERIFY(view.showsUnauthenticated());
        QVERIFY(!view.cubit());
        auth->emit(signedIn);
        // Signing in again makes a holder anew in the same view, which had none while signed out.
        QTRY_VERIFY(view.cubit());
    }

    void folderCreation()
    {
        auto *cubit = new CreateResourceCubit(testRepo<FolderRepository>(), QStringLiteral("AV1"));
        CreateResourceScreen screen(cubit);
        screen.show();
        QVERIFY(!screen.createButton()->isEnabled());
        screen.nameField()->setText(QStringLiteral("   "));
        // Spaces alone do not count as a name; the button looks at what is left after trimming, as
        // does the name sent below.
        QVERIFY(!screen.createButton()->isEnabled());
        screen.nameField()->setText(QStringLiteral("  读书笔记  "));
        QVERIFY(screen.createButton()->isEnabled());
        // Five characters repeated 200 times make 1000. The text stays on the page: the request is
        // expected to have no description key at all.
        screen.descriptionField()->setPlainText(QStringLiteral("很长的描述").repeated(200));
        QTest::mouseClick(screen.createButton(), Qt::LeftButton);
        // Checked right after the click, before the event loop has run again and could deliver the
        // answer.
        QVERIFY(screen.spinner()->isVisible());
        QTRY_VERIFY(std::holds_alternative<CreateResourceSuccess>(cubit->state()));
        const QJsonObject body = since("POST", api("/folder/create")).constLast().json().toObject();
        QCOMPARE(body.value("avatarCode"), QJsonValue("AV1"));
        QCOMPARE(body.value("name"), QJsonValue(QStringLiteral("读书笔记")));
        QVERIFY(!body.contains("description"));
        // A missing key would read as undefined, for which isNull() is false, so this proves that
        // each key is sent with an explicit null.
        for (const char *key : {"parentId", "userId", "status"})
            QVERIFY(body.value(QLatin1String(key)).isNull());
        QCOMPARE(std::get<CreateResourceSuccess>(cubit->state()).id, QStringLiteral("30"));

        // Failures carry their prefix; the same name may be sent again.
        service.route("POST", api("/folder/create"), [](const Request &) { return Response::envelope(QJsonValue::Null, 400, QStringLiteral("重名")); });
        auto again = std::make_unique<CreateResourceCubit>(testRepo<FolderRepository>(), std::nullopt);
        bool done = false;
        QCoro::connect(again->createResource(QStringLiteral("x")), this, [&done] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(again->state(), CreateResourceState(CreateResourceError{QStringLiteral("创建文件夹失败: 重名")}));
        // A holder made without an avatar code still sends the key, with null as its value.
        QVERIFY(since("POST", api("/folder/create")).constLast().json().toObject().value("avatarCode").isNull());
        again->close();
        cubit->close();
        delete cubit;
    }
};

// Supplies main() with an application object. The test class is declared in a source file, so the
// output of moc has to be included after it for its slots to be found.
QTEST_MAIN(AvatarHomeTest)
#include "avatarhome_test.moc"
