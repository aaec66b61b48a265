/*
 * Drives a ConversationCubit against a fake HTTP service and checks the state it ends up with:
 * order of rows, paging, search, pinning, deletion, sign-out and reactions to bus events. The
 * fixture starts the service once and points the settings at it; a test then registers its
 * answers, builds a Holder, and runs a cubit call to its end with finish or emits an event on the
 * bus. Results are read from the cubit's state and from the service's request log. Routes have to
 * be in place before the call or event that uses them, and effects of bus events are polled for
 * because they arrive through the event loop.
 */
#include "app/core/auth/account_scope.h"
#include "app/core/config/app_settings.h"
#include "app/core/managers/event_bus.h"
#include "app/presentation/conversation/conversation_cubit.h"
#include "tests/frame/frame_support.h"
#include "tests/frame/frame_tests.h"

#include <QSignalSpy>
#include <QTest>

using namespace app;
using fakeservice::Request;
using fakeservice::Response;
using frametest::api;
using frametest::finish;
using frametest::page;
using frametest::pagePath;
using frametest::row;

namespace {

// The bus is declared before the cubit because the cubit is given its address: members are built
// in this order and destroyed in reverse, so the bus outlives the cubit.
struct Holder {
    EventBus bus;
    ConversationCubit cubit{std::make_shared<PersonalityUserAvatarRepositoryImpl>(), &bus};
    const ConversationState &state() const { return cubit.state(); }

    // A row without an id shows up as -1, so a comparison fails with a readable list instead of
    // reading an empty optional.
    QList<qint64> ids() const
    {
        QList<qint64> out;
        for (const auto &r : state().conversations)
            out.append(r.id.value_or(-1));
        return out;
    }
};

// Times fall as ids rise, so sorting newest first leaves the rows in id order. numbered(21, 20)
// gives ids 21 to 40 with times 99979 down to 99960.
QJsonArray numbered(int from, int count)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(row(from + i, QStringLiteral("A%1").arg(from + i), QString::number(100000 - from - i)));
    return rows;
}

using Groups = QList<QList<qint64>>;

}  // namespace

// The macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace that holds the alias.
Q_DECLARE_METATYPE(Groups)

void ConversationCubitTest::initTestCase()
{
    m_fake = std::make_unique<fakeservice::FakeService>();
    QVERIFY(m_fake->start());
    // The variable is set between start and reload: the address is taken from the running service,
    // and the settings have to be read again after the change to pick it up.
    qputenv("MIRELO_SERVICE_URL", m_fake->baseUrl().toString().toUtf8());
    AppSettings::reload();
}

void ConversationCubitTest::init()
{
    // One fake service is shared by all tests here. The tests compare absolute request counts, so
    // routes and log entries left by an earlier test would break them.
    m_fake->clearRoutes();
    m_fake->clearLog();
}

void ConversationCubitTest::ordering_data()
{
    QTest::addColumn<QJsonArray>("rows");
    QTest::addColumn<Groups>("expected");  // rows within one group may come in either order

    QTest::newRow("newest first") << QJsonArray{row(1, "a", "100"), row(2, "b", "300"), row(3, "c", "200")}
                                  << Groups{{2}, {3}, {1}};
    // Row 3 is newer than row 2 (500 against 10) but came later in the input, so it stays below
    // it.
    QTest::newRow("pinned keep input order whatever their times")
        << QJsonArray{row(1, "a", "900"), row(2, "b", "10", true), row(3, "c", "500", true)}
        << Groups{{2}, {3}, {1}};
    // Null, "soon" and "" all sort as 0, so 7 comes first and -5 last. The three equal rows form
    // one group because their order among themselves is left open.
    QTest::newRow("missing and non-numeric count as 0, after positive, before negative")
        << QJsonArray{row(1, "a", QJsonValue::Null), row(2, "b", "-5"), row(3, "c", "soon"), row(4, "d", "7"),
                      row(5, "e", "")}
        << Groups{{4}, {1, 3, 5}, {2}};
    QTest::newRow("pinned older row above newer ones")
        << QJsonArray{row(1, "a", "1000"), row(2, "b", "1", true), row(3, "c", "x")} << Groups{{2}, {1}, {3}};
}

void ConversationCubitTest::ordering()
{
    QFETCH(QJsonArray, rows);
    QFETCH(Groups, expected);
    m_fake->route("POST", pagePath(), page(rows));
    Holder h;
    QVERIFY(finish(h.cubit.refreshConversations()));
    const QList<qint64> ids = h.ids();
    int at = 0;
    // Cuts the ids into slices as long as the expected groups. For {4}, {1, 3, 5}, {2} the slices
    // start at 0, 1 and 4. The group is taken by value so that it can be sorted here.
    for (QList<qint64> group : expected) {
        QList<qint64> got = ids.mid(at, group.size());
        std::sort(group.begin(), group.end());
        std::sort(got.begin(), got.end());
        QCOMPARE(got, group);
        at += group.size();
    }
    // The slices cover just the expected length, so surplus rows at the end would go unnoticed
    // without this check.
    QCOMPARE(at, ids.size());
    QVERIFY(!h.state().isLoading);
}

void ConversationCubitTest::paging()
{
    m_fake->route("POST", pagePath(), [](const Request &request) {
        const int number = request.json().toObject().value(QStringLiteral("currentPage")).toInt();
        // Page 1 is as long as the page size the cubit asks for; later pages are empty, which is
        // what ends the paging below.
        return page(number == 1 ? numbered(1, 20) : QJsonArray{});
    });
    Holder h;
    // Before the first page nothing says more pages exist: no request.
    QVERIFY(finish(h.cubit.loadMoreConversations()));
    QCOMPARE(m_fake->count("POST", pagePath()), 0);

    QVERIFY(finish(h.cubit.refreshConversations()));
    QCOMPARE(h.state().conversations.size(), 20);
    QVERIFY(h.state().hasMore);
    QCOMPARE(h.state().currentPage, 1);
    const auto request = m_fake->lastRequest("POST", pagePath());
    QCOMPARE(request->json().toObject().value(QStringLiteral("pageSize")).toInt(), 20);

    QVERIFY(finish(h.cubit.loadMoreConversations()));
    // The empty page 2 adds no rows but still counts as loaded: currentPage moves to 2 and hasMore
    // goes off.
    QCOMPARE(h.state().conversations.size(), 20);
    QVERIFY(!h.state().hasMore);
    QCOMPARE(h.state().currentPage, 2);
    QCOMPARE(m_fake->lastRequest("POST", pagePath())->json().toObject().value(QStringLiteral("currentPage")).toInt(), 2);

    // No more pages: nothing is sent and nothing published.
    QSignalSpy changed(&h.cubit, &StateHolder::changed);
    QVERIFY(finish(h.cubit.loadMoreConversations()));
    // The two requests are the refresh and the one load that followed it; the calls made before
    // the first page and after the last sent none.
    QCOMPARE(m_fake->count("POST", pagePath()), 2);
    QCOMPARE(changed.size(), 0);
}

void ConversationCubitTest::latePagesAreDropped()
{
    m_fake->route("POST", pagePath(), [](const Request &request) {
        const int number = request.json().toObject().value(QStringLiteral("currentPage")).toInt();
        // Page 1 holds ids 1 to 20, page 2 holds 21 to 40 and page 3 holds 41 to 60, so the ids
        // tell which pages are in the list.
        Response answer = page(number <= 3 ? numbered((number - 1) * 20 + 1, 20) : QJsonArray{});
        // Only page 3 is slow, which lets a refresh started after it finish first.
        answer.delayMs = number == 3 ? 300 : 0;
        return answer;
    });
    Holder h;
    QVERIFY(finish(h.cubit.refreshConversations()));
    QVERIFY(finish(h.cubit.loadMoreConversations()));
    // Page 3 answers after a refresh: it is not put after the new page 1.
    QCoro::Task<> late = h.cubit.loadMoreConversations();
    // A QCoro task starts running when it is called, so the load of page 3 is already under way
    // when this refresh begins.
    QVERIFY(finish(h.cubit.refreshConversations()));
    // Waiting for the late load makes sure its answer has been dealt with before the checks;
    // otherwise they could pass simply because it had not arrived.
    QVERIFY(finish(std::move(late)));
    QCOMPARE(h.ids().size(), 20);
    QCOMPARE(h.state().currentPage, 1);
    QVERIFY(!h.state().isLoading && !h.state().isLoadingMore);
    QVERIFY(finish(h.cubit.loadMoreConversations()));
    QCOMPARE(h.ids().size(), 40);
    // The last id is 40, so the load after the refresh asked for page 2 and did not carry on from
    // the dropped page 3.
    QCOMPARE(h.ids().last(), 40);
    QCOMPARE(h.state().currentPage, 2);

    // Signed out while page 3 is on its way: nothing of the old account stays.
    QCoro::Task<> signedOut = h.cubit.loadMoreConversations();
    // clearConversations is not called here: moving the account scope on is enough for the list to
    // be empty once the pending load has ended.
    AccountScope::moveOn();
    QVERIFY(finish(std::move(signedOut)));
    QVERIFY(h.state().conversations.isEmpty());
}

void ConversationCubitTest::failedLoadKeepsRows()
{
    m_fake->route("POST", pagePath(), page({row(1, "a", "1")}));
    Holder h;
    QVERIFY(finish(h.cubit.refreshConversations()));
    // Registering the same path again changes the answer for the requests that follow.
    m_fake->route("POST", pagePath(), Response::envelope(QJsonValue::Null, 500, QStringLiteral("服务繁忙")));
    // The failed load still runs to its end. Its message lands in the state's error, while row 1
    // from the first load stays.
    QVERIFY(finish(h.cubit.refreshConversations()));
    QCOMPARE(h.state().error, std::optional<QString>(QStringLiteral("服务繁忙")));
    QCOMPARE(h.ids(), QList<qint64>{1});
    QVERIFY(!h.state().isLoading && !h.state().isLoadingMore);
    // The next start clears the error.
    m_fake->route("POST", pagePath(), page({}));
    QVERIFY(finish(h.cubit.refreshConversations()));
    QVERIFY(!h.state().error);
}

// A page asked for before a sign-out lands on the cleared list as nothing.
void ConversationCubitTest::signOutDropsTheLatePage()
{
    Response slow = page(numbered(1, 3));
    slow.delayMs = 200;
    m_fake->route("POST", pagePath(), slow);
    Holder h;
    // The returned task is dropped on purpose; the coroutine keeps running without it while the
    // test goes on.
    h.cubit.refreshConversations();
    // Waits until the request has reached the service, so that the sign-out falls between the
    // request and its answer.
    QTRY_COMPARE(m_fake->count("POST", pagePath()), 1);
    AccountScope::moveOn();
    h.cubit.clearConversations();
    // Longer than the 200 ms delay of the answer, so the late page has had time to arrive before
    // the list is checked.
    QTest::qWait(350);
    QVERIFY(h.state().conversations.isEmpty());
}

void ConversationCubitTest::filter()
{
    QJsonObject a = row(1, "a", "3", false, 1, QStringLiteral("Alice"));
    a.insert(QStringLiteral("lastMessage"), QStringLiteral("we talked about the hello world sample"));
    QJsonObject b = row(2, "b", "2", false, 1, QStringLiteral("Bob"));
    b.insert(QStringLiteral("lastSessionTitle"), QStringLiteral(" 周末计划"));
    m_fake->route("POST", pagePath(), page({a, b, row(3, "c", "1")}));
    Holder h;
    QVERIFY(finish(h.cubit.refreshConversations()));

    const auto idsOf = [](const QList<UserAvatarConversationResponse> &rows) {
        QList<qint64> out;
        for (const auto &r : rows)
            out.append(*r.id);
        return out;
    };
    // Matches inside the last message of row 1 regardless of case.
    h.cubit.setSearchKeyword(QStringLiteral("HELLO W"));
    QCOMPARE(idsOf(h.state().filteredConversations()), QList<qint64>{1});
    QVERIFY(h.state().isSearching());
    h.cubit.setSearchKeyword(QStringLiteral(" 周末"));  // the blank is part of the keyword
    QCOMPARE(idsOf(h.state().filteredConversations()), QList<qint64>{2});
    // The title of row 2 starts with a single blank, so a keyword with two finds nothing; trimming
    // the keyword would make it match.
    h.cubit.setSearchKeyword(QStringLiteral("  周末"));
    QVERIFY(h.state().filteredConversations().isEmpty());
    h.cubit.setSearchKeyword(QString());
    QCOMPARE(idsOf(h.state().filteredConversations()), (QList<qint64>{1, 2, 3}));
}

void ConversationCubitTest::pinMatchesByCodeOrGroupId()
{
    // Two avatar rows share a code; a group row shares it too.
    m_fake->route("POST", pagePath(), page({row(1, "X", "500"), row(2, "X", "400"), row(3, "X", "300", false, 2),
                                           row(4, "Y", "200", true), row(5, "Z", "100")}));
    // The answer carries false as its data, yet the rows below still move: the cubit does not need
    // true there to treat the pin as done.
    m_fake->route("POST", api("/personality/user-avatar/conversation/pin"), Response::envelope(false));
    Holder h;
    QVERIFY(finish(h.cubit.refreshConversations()));

    QVERIFY(finish(h.cubit.pinConversation(QStringLiteral("X"), true, 1, 1)));
    // Every avatar row with the code, not the group; appended to the pinned block.
    QCOMPARE(h.ids(), (QList<qint64>{4, 1, 2, 3, 5}));
    const auto body = m_fake->lastRequest("POST", api("/personality/user-avatar/conversation/pin"))->json().toObject();
    QCOMPARE(body.value(QStringLiteral("avatarCode")).toString(), QStringLiteral("X"));
    QCOMPARE(body.value(QStringLiteral("isPinned")).toBool(), true);

    QVERIFY(finish(h.cubit.pinConversation(QStringLiteral("X"), true, 3, 2, QStringLiteral("G3"))));
    // Row 3 joins the end of the pinned block 4, 1, 2, which is where it already stood. The order
    // cannot show the change, so the flag is checked as well.
    QCOMPARE(h.ids(), (QList<qint64>{4, 1, 2, 3, 5}));
    QVERIFY(h.state().conversations[3].isPinned.value_or(false));
    QCOMPARE(m_fake->lastRequest("POST", api("/personality/user-avatar/conversation/pin"))
                 ->json().toObject().value(QStringLiteral("groupId")).toString(),
             QStringLiteral("G3"));

    // Unpinned, a row takes its place by time again.
    QVERIFY(finish(h.cubit.pinConversation(QStringLiteral("Y"), false, 4, 1)));
    // Rows 1, 2 and 3 are still pinned; row 4 with time 200 goes below them and above row 5 with
    // time 100.
    QCOMPARE(h.ids(), (QList<qint64>{1, 2, 3, 4, 5}));
    QVERIFY(!h.state().conversations[3].isPinned.value_or(true));
}

void ConversationCubitTest::pinFailureKeepsList()
{
    m_fake->route("POST", pagePath(), page({row(1, "a", "2"), row(2, "b", "1")}));
    m_fake->route("POST", api("/personality/user-avatar/conversation/pin"),
                  Response::envelope(QJsonValue::Null, 500, QStringLiteral("置顶失败")));
    Holder h;
    QVERIFY(finish(h.cubit.refreshConversations()));
    // Created after the refresh, so it counts only what the pin call publishes. Zero means that
    // the list is not changed ahead of the answer and put back later.
    QSignalSpy changed(&h.cubit, &StateHolder::changed);
    QVERIFY(finish(h.cubit.pinConversation(QStringLiteral("b"), true, 2, 1)));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(h.ids(), (QList<qint64>{1, 2}));
}

void ConversationCubitTest::deleteKeepsSelection()
{
    m_fake->route("POST", pagePath(), page({row(1, "a", "2"), row(2, "b", "1")}));
    m_fake->route("POST", api("/personality/conversation/delete"), Response::envelope(true));
    Holder h;
    QVERIFY(finish(h.cubit.refreshConversations()));
    h.cubit.selectConversation(1);
    h.cubit.selectConversation(std::nullopt);  // none keeps the selection
    QCOMPARE(h.state().selectedConversationId, std::optional<qint64>(1));

    // Deleting the selected conversation removes its row but leaves selectedConversationId at 1,
    // an id no longer in the list.
    QVERIFY(finish(h.cubit.deleteConversation(1)));
    QCOMPARE(h.ids(), QList<qint64>{2});
    QCOMPARE(h.state().selectedConversationId, std::optional<qint64>(1));
    QCOMPARE(m_fake->lastRequest("POST", api("/personality/conversation/delete"))
                 ->json().toObject().value(QStringLiteral("id")).toInteger(),
             1);

    // Without an id no request is sent, so the count stays at the one from the delete above.
    QVERIFY(finish(h.cubit.deleteConversation(std::nullopt)));
    QCOMPARE(m_fake->count("POST", api("/personality/conversation/delete")), 1);

    m_fake->route("POST", api("/personality/conversation/delete"),
                  Response::envelope(QJsonValue::Null, 500, QStringLiteral("删除失败")));
    // A refused delete leaves the row in place.
    QVERIFY(finish(h.cubit.deleteConversation(2)));
    QCOMPARE(h.ids(), QList<qint64>{2});

    // Sign-out clears rows and the selection, keeps the rest.
    h.cubit.setSearchKeyword(QStringLiteral("k"));
    h.cubit.clearConversations();
    QVERIFY(h.state().conversations.isEmpty());
    QVERIFY(!h.state().selectedConversationId);
    QCOMPARE(h.state().searchKeyword, QStringLiteral("k"));
    // Unlike clearConversations, this resets the search keyword too.
    h.cubit.cleanAll();
    QVERIFY(h.state().searchKeyword.isEmpty());
}

void ConversationCubitTest::chatClosed_data()
{
    // The last two columns are expected request counts: clears for clear-unread calls and
    // refreshes for loads of the first page.
    QTest::addColumn<QString>("conversationId");
    QTest::addColumn<int>("chatType");
    QTest::addColumn<bool>("clearUnread");
    QTest::addColumn<int>("clears");
    QTest::addColumn<int>("refreshes");

    QTest::newRow("avatar chat: refresh only") << "42" << 1 << true << 0 << 1;
    // A group close without a usable numeric id is ignored altogether: no clearing and no refresh
    // either.
    QTest::newRow("group, id not a number") << "abc" << 2 << true << 0 << 0;
    QTest::newRow("group, no id") << "" << 2 << true << 0 << 0;
    QTest::newRow("group, keep unread") << "42" << 2 << false << 0 << 1;
    QTest::newRow("group, clear unread") << "42" << 2 << true << 1 << 1;
}

void ConversationCubitTest::chatClosed()
{
    QFETCH(QString, conversationId);
    QFETCH(int, chatType);
    QFETCH(bool, clearUnread);
    QFETCH(int, clears);
    QFETCH(int, refreshes);
    m_fake->route("POST", pagePath(), page({row(1, "a", "1")}));
    m_fake->route("POST", api("/personality/conversation/clear-unread/*"), Response::envelope(true));
    Holder h;
    int cleared = 0;
    // Counts the event that follows a successful clear, so the test sees the result on the bus as
    // well as the request.
    auto sub = h.bus.on<UnreadCountClearedEvent>(nullptr, [&](const UnreadCountClearedEvent &) { ++cleared; });
    h.bus.emit(std::make_shared<ChatClosedEvent>(conversationId, chatType, clearUnread));
    // A count of zero would match at once and prove nothing, so that case waits a fixed time in
    // which an unwanted request could show up.
    if (refreshes)
        QTRY_COMPARE(m_fake->count("POST", pagePath()), refreshes);
    else
        QTest::qWait(100);
    QCOMPARE(m_fake->count("POST", pagePath()), refreshes);
    // The route takes any id, but the count is for the path ending in 42, which checks that the
    // event's id reached the request.
    QCOMPARE(m_fake->count("POST", api("/personality/conversation/clear-unread/42")), clears);
    QTRY_COMPARE(cleared, clears);
}

void ConversationCubitTest::deletedEventRefreshes()
{
    m_fake->route("POST", pagePath(), page({row(7, "a", "1")}));
    Holder h;
    // The test never calls refreshConversations itself, so row 7 can only come from the cubit's
    // reaction to the event.
    h.bus.emit(std::make_shared<ConversationDeletedEvent>());
    QTRY_COMPARE(h.ids(), QList<qint64>{7});
}

void ConversationCubitTest::switchSelectsOrKeepsTemporary()
{
    m_fake->route("POST", pagePath(), page({row(1, "a", "2"), row(2, "b", "1")}));
    Holder h;
    QVERIFY(finish(h.cubit.refreshConversations()));

    auto listed = std::make_shared<UserAvatarConversationResponse>();
    listed->avatarCode = QStringLiteral("b");
    // The event's record has no id, only a code; the cubit finds row 2 by that code and selects
    // the row's id.
    h.bus.emit(std::make_shared<SwitchToConversationEvent>(listed));
    QTRY_COMPARE(h.state().selectedConversationId, std::optional<qint64>(2));
    QVERIFY(!h.state().selectedTempConversation);

    // One session of a listed avatar (a history hit): that session, on the row's record.
    auto session = std::make_shared<UserAvatarConversationResponse>();
    session->avatarCode = QStringLiteral("b");
    session->lastSessionId = QStringLiteral("s-b-3");
    h.bus.emit(std::make_shared<SwitchToConversationEvent>(session));
    QTRY_VERIFY(h.state().selectedTempConversation);
    QCOMPARE(h.state().selectedTempConversation->lastSessionId, std::optional<QString>(QStringLiteral("s-b-3")));
    // The event's record never had a name set, so this one comes from the listed row, while the
    // session id comes from the event.
    QCOMPARE(h.state().selectedTempConversation->avatarName, std::optional<QString>(QStringLiteral("b")));
    // The two kinds of selection exclude each other: setting the temporary one clears the id, and
    // selecting a listed row leaves no temporary one.
    QVERIFY(!h.state().selectedConversationId);

    auto unlisted = std::make_shared<UserAvatarConversationResponse>();
    unlisted->avatarCode = QStringLiteral("new");
    h.bus.emit(std::make_shared<SwitchToConversationEvent>(unlisted));
    // Compares pointers: the cubit keeps the very object from the event. Waiting for any non-null
    // value would pass at once, as the session selected before is still set.
    QTRY_VERIFY(h.state().selectedTempConversation == unlisted);
    QVERIFY(!h.state().selectedConversationId);

    // A refresh that brings the avatar's row does not select it.
    m_fake->route("POST", pagePath(), page({row(1, "a", "2"), row(3, "new", "3")}));
    QVERIFY(finish(h.cubit.refreshConversations()));
    QVERIFY(!h.state().selectedConversationId);
    QVERIFY(h.state().selectedTempConversation == unlisted);
}

void ConversationCubitTest::replayedSwitchReachesNewHolder()
{
    EventBus bus;
    auto wanted = std::make_shared<UserAvatarConversationResponse>();
    wanted->avatarCode = QStringLiteral("late");
    bus.emit(std::make_shared<SwitchToConversationEvent>(wanted));
    // Gives the event loop time to deliver the event while no cubit is listening.
    QTest::qWait(20);
    // Made after the event: the bus replays it to the new holder.
    ConversationCubit cubit(std::make_shared<PersonalityUserAvatarRepositoryImpl>(), &bus);
    QTRY_VERIFY(cubit.state().selectedTempConversation == wanted);

    // The first cubit has to stop listening here, or it would handle the group close below and
    // leave nothing for the next one.
    cubit.close();

    // A group close that no holder heard: the next holder clears the unread count and
    // refreshes when the bus replays it.
    m_fake->route("POST", pagePath(), page({}));
    m_fake->route("POST", api("/personality/conversation/clear-unread/*"), Response::envelope(true));
    bus.emit(std::make_shared<ChatClosedEvent>(QStringLiteral("9"), 2, true));
    QTest::qWait(20);
    // Shows that nobody acted on the event yet, so the requests counted below come from the second
    // cubit.
    QCOMPARE(m_fake->count("POST", pagePath()), 0);
    ConversationCubit second(std::make_shared<PersonalityUserAvatarRepositoryImpl>(), &bus);
    QTRY_COMPARE(m_fake->count("POST", api("/personality/conversation/clear-unread/9")), 1);
    QTRY_COMPARE(m_fake->count("POST", pagePath()), 1);
    second.close();
}

void ConversationCubitTest::closeEndsSubscription()
{
    m_fake->route("POST", pagePath(), page({row(1, "a", "1")}));
    Holder h;
    h.cubit.close();
    h.bus.emit(std::make_shared<ConversationDeletedEvent>());
    // Absence can only be checked by giving a refresh time to happen; polling for zero would
    // succeed immediately.
    QTest::qWait(100);
    QCOMPARE(m_fake->count("POST", pagePath()), 0);
}
