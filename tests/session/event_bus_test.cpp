/*
 * Checks that EventBus queues events instead of calling subscribers inside emit, replays the
 * latest event to a new subscriber, and stops delivering after a cancel or the death of the
 * context object. The last test covers FollowSyncManager, which passes a follow event to
 * registered pages other than its source. Delivery needs a running event loop, which QTRY_COMPARE
 * and qWait provide.
 */
#include "app/core/managers/event_bus.h"
#include "app/core/managers/follow_sync_manager.h"
#include "tests/session/session_tests.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace app;

namespace {

// Turns an event into a short text so that deliveries can be compared as string lists. as<T>()
// gives null for an event of another type, so the first matching branch names it.
QString describe(const AppEventPtr &e)
{
    if (auto *a = e->as<AuthStateChangedEvent>())
        return a->isLoggedIn ? QStringLiteral("auth:in") : QStringLiteral("auth:out");
    if (auto *c = e->as<ChatClosedEvent>())
        return QStringLiteral("closed:") + c->conversationId;
    if (e->as<RefreshMyAvatarsEvent>())
        return QStringLiteral("refresh");
    return QStringLiteral("other");
}

}  // namespace

void EventBusTest::replaysLatestToLateListenerAsynchronously()
{
    EventBus bus;
    QStringList early;
    auto first = bus.subscribe(nullptr, [&](const AppEventPtr &e) { early << describe(e); });
    QCoreApplication::processEvents();
    QVERIFY(early.isEmpty());  // nothing emitted yet, nothing replayed

    bus.emit(std::make_shared<ChatClosedEvent>(QStringLiteral("7"), 2, true));
    QVERIFY(early.isEmpty());  // never inside emit

    QStringList late;
    // Subscribes between the emission and its delivery. The event could reach this listener both
    // from the queue and as a replay, yet it must arrive once.
    auto second = bus.subscribe(nullptr, [&](const AppEventPtr &e) { late << describe(e); });
    QVERIFY(late.isEmpty());  // the replay is queued too
    QTRY_COMPARE(late, QStringList{QStringLiteral("closed:7")});
    QCOMPARE(early, QStringList{QStringLiteral("closed:7")});  // once, not twice

    // Subscribing after the delivery: the replay is the same latest event.
    QStringList later;
    auto third = bus.subscribe(nullptr, [&](const AppEventPtr &e) { later << describe(e); });
    QTRY_COMPARE(later, QStringList{QStringLiteral("closed:7")});
    QCOMPARE(late.size(), 1);
}

void EventBusTest::deliversInOrderAndStopsAfterCancel()
{
    EventBus bus;
    QStringList calls;
    auto a = bus.subscribe(nullptr, [&](const AppEventPtr &e) { calls << QStringLiteral("a:") + describe(e); });
    auto b = bus.subscribe(nullptr, [&](const AppEventPtr &e) { calls << QStringLiteral("b:") + describe(e); });
    bus.emit(std::make_shared<AuthStateChangedEvent>(true));
    bus.emit(std::make_shared<RefreshMyAvatarsEvent>());
    QTRY_COMPARE(calls.size(), 4);
    // Events arrive in the order emitted, and within one event the subscribers are called in the
    // order they subscribed.
    QCOMPARE(calls, (QStringList{"a:auth:in", "b:auth:in", "a:refresh", "b:refresh"}));

    // Cancelled while an emission is already queued: nothing more arrives.
    calls.clear();
    bus.emit(std::make_shared<AuthStateChangedEvent>(false));
    a.cancel();
    QTRY_COMPARE(calls, QStringList{"b:auth:out"});
    QVERIFY(!a.isActive());
    QVERIFY(b.isActive());
}

void EventBusTest::typedSubscriptionAndContextLifetime()
{
    EventBus bus;
    // Emitted before the subscription, so it is the event to replay, but it has the wrong type for
    // the handler below.
    bus.emit(std::make_shared<RefreshMyAvatarsEvent>());
    QList<bool> logins;
    auto *context = new QObject;
    auto typed = bus.on<AuthStateChangedEvent>(context, [&](const AuthStateChangedEvent &e) { logins << e.isLoggedIn; });
    bus.emit(std::make_shared<AuthStateChangedEvent>(true));
    QTRY_COMPARE(logins, QList<bool>{true});  // the replayed RefreshMyAvatarsEvent is filtered out

    bus.emit(std::make_shared<AuthStateChangedEvent>(false));
    delete context;  // the subscriber is gone before its queued delivery
    // A delivery that must not happen cannot be waited for, so the loop runs for a fixed 20 ms.
    QTest::qWait(20);
    QCOMPARE(logins, QList<bool>{true});
    QVERIFY(!typed.isActive());
}

void EventBusTest::followSyncSkipsSourceAndSurvivesFailingPage()
{
    FollowSyncManager sync;
    QSignalSpy broadcast(&sync, &FollowSyncManager::followEvent);
    QStringList calls;
    auto page = [&](const QString &key) {
        // key is captured by value since the callback outlives this call; calls is captured by
        // reference so that the pages share one list.
        return [&calls, key](const FollowEvent &e) { calls << key + QLatin1Char(':') + e.avatarCode; };
    };
    sync.registerPage(page(QStringLiteral("explore_popular")), QStringLiteral("explore_popular"));
    // Registered between the others, so that the pages after it show whether the exception stopped
    // the round.
    sync.registerPage([](const FollowEvent &) { throw std::runtime_error("boom"); }, QStringLiteral("profile"));
    sync.registerPage(page(QStringLiteral("chat_page")), QStringLiteral("chat_page"));
    sync.registerPage(page(QStringLiteral("explore_avatar_search")), QStringLiteral("explore_avatar_search"));
    // Same key again: replaced in place, so called once and with the newer callback.
    sync.registerPage(page(QStringLiteral("popular-2")), QStringLiteral("explore_popular"));

    const FollowEvent event(QStringLiteral("A1"), true, QStringLiteral("chat_page"));
    sync.publishEvent(event);
    QVERIFY(calls.isEmpty());  // asynchronous
    QTRY_COMPARE(broadcast.count(), 1);
    // chat_page is missing because it is the event's source. The replaced page keeps its first
    // place in the order.
    QCOMPARE(calls, (QStringList{"popular-2:A1", "explore_avatar_search:A1"}));

    // Equality ignores the time stamp; the text form names every field.
    const FollowEvent same(QStringLiteral("A1"), true, QStringLiteral("chat_page"));
    QCOMPARE(same, event);
    QVERIFY(!(FollowEvent(QStringLiteral("A1"), false, QStringLiteral("chat_page")) == event));
    QVERIFY(event.toString().startsWith(
        QStringLiteral("FollowEvent{avatarCode: A1, isFavorited: true, sourceScreen: chat_page, timestamp: ")));

    // A page that leaves during a delivery is not called afterwards.
    calls.clear();
    sync.registerPage(
        [&](const FollowEvent &e) {
            calls << QStringLiteral("popular-3:") + e.avatarCode;
            // Changes the registrations during a delivery. explore_avatar_search was registered
            // after chat_page, so its turn has not come yet when it is removed.
            sync.unregisterPage(QStringLiteral("explore_avatar_search"));
        },
        QStringLiteral("explore_popular"));
    sync.publishEvent(FollowEvent(QStringLiteral("B2"), false, QStringLiteral("profile")));
    QTRY_COMPARE(broadcast.count(), 2);
    // The source is now profile, so the throwing page is skipped and chat_page gets the event.
    QCOMPARE(calls, (QStringList{"popular-3:B2", "chat_page:B2"}));
}
