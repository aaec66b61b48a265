// The history holders over the loopback service (paging, deleting, the searches and their
// pause), the row texts, and the history screens offscreen, in the chat page too.
#include "app/core/auth/account_scope.h"
#include "app/core/auth/auth_cubit.h"
#include "app/core/managers/event_bus.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "tests/support/toast_support.h"
#include "app/core/utils/clock.h"
#include "app/core/utils/date_time_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/data/repositories/group_chat_repository.h"
#include "app/data/repositories/memory_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/chat/chat_page.h"
#include "app/presentation/history/history_rows.h"
#include "app/presentation/history/history_views.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/base_list_view.h"
#include "app/ui/kit/desktop_actions_bar.h"
#include "app/ui/kit/desktop_container.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/state_handler_widget.h"
#include "app/ui/kit/wrapped_text.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/samples.h"
#include "tests/chatpage/signed_in_app.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include "tests/support/focus_walk.h"
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <memory>

using namespace app;
using namespace std::chrono_literals;
using fakeservice::Request;
using fakeservice::Response;

namespace {

// The avatar most cases use. Expected session ids such as "s-AV1001-2" are written out as literals
// further down, so changing this code means changing those too.
const QString kCode = QStringLiteral("AV1001");

// Puts the avatar code into the URL: path(kCode, "/ai/session/page-list") gives
// "/api/v2/AV1001/ai/session/page-list". Because the code is part of the path, a case can register
// its own route under an invented code such as "FLAKY" and leave the sample routes as they are.
QString path(const QString &code, const char *tail) { return QStringLiteral("/api/v2/") + code + QLatin1String(tail); }

QJsonObject bodyOf(const Request &r) { return r.json().toObject(); }

// The returned shared_ptr takes over what the locator makes, and the holder it is passed to keeps
// it alive. Cases need not hold the repository themselves.
template <typename T>
std::shared_ptr<T> newRepo()
{
    return std::shared_ptr<T>(serviceLocator().make<T>());
}

// Runs a delete without blocking the case. A QCoro task starts at once and runs up to its first
// real wait inside the call, which lets a case check the shortened list on the very next line. The
// session comes by value because the argument is often an element of the list that the delete
// shrinks. `error` and `done` point at the caller's locals, so the caller has to wait for `done`
// before leaving; `error` is written first and is valid once `done` is true.
QCoro::Task<> runDelete(ChatHistoryCubit *cubit, AiChatSession session, std::optional<QString> *error, bool *done)
{
    *error = co_await cubit->deleteSession(std::move(session));
    *done = true;
}

// The same as runDelete() for a group's holder, which deletes by id alone. The id is a copy too,
// since callers take it from the list being changed.
QCoro::Task<> runGroupDelete(GroupChatHistoryCubit *cubit, QString id, std::optional<QString> *error, bool *done)
{
    *error = co_await cubit->deleteSession(std::move(id));
    *done = true;
}

// A session without an id gives an empty string instead of being skipped, so positions in the
// result still match positions in the list.
QStringList ids(const QList<AiChatSession> &sessions)
{
    QStringList out;
    for (const AiChatSession &s : sessions)
        out << s.id.value_or(QString());
    return out;
}

// A search answer that takes `delayMs`, naming the keyword it answers in its one title.
Response slowSearchAnswer(const Request &request, int delayMs)
{
    const QString keyword = bodyOf(request).value("keyword").toString();
    // For the keyword "ab" this is one hit with id "hit-ab" and title "ab". The title repeats the
    // keyword so that a listener can tell, from the state alone, whether the results on show
    // belong to the keyword on show.
    Response r = Response::envelope(QJsonArray{QJsonObject{
        {"session", QJsonObject{{"id", QString(QStringLiteral("hit-") + keyword)}, {"title", keyword}}}}});
    r.delayMs = delayMs;
    return r;
}

// The page-list counterpart of slowSearchAnswer(): one record in a page of total 1, with the query
// in both id and title. The query "abc" gives the id "p-abc"; a request without a query gives
// "p-".
Response slowPageAnswer(const Request &request, int delayMs)
{
    const QJsonObject body = bodyOf(request);
    const QString query = body.value("query").toString();
    Response r = Response::envelope(QJsonObject{
        {"current", body.value("currentPage")}, {"total", 1},
        {"records", QJsonArray{QJsonObject{{"id", QString(QStringLiteral("p-") + query)}, {"title", query}}}}});
    r.delayMs = delayMs;
    return r;
}

}  // namespace

// One service and one signed-in app serve the whole run, while each case gets a fresh window and
// an empty request log. Routes and deletes therefore carry over from case to case. That is why
// cases that change behaviour use avatar codes of their own, and why request counts can be
// compared with exact numbers.
class HistoryTest : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, so a handler registered inside a case outlives that case.
    // Handlers must not capture a case's locals by reference; the cases below share flags and
    // counters through a shared_ptr instead.
    fakeservice::FakeService service;
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window;
    // Belongs to the current case's window and is set again by init(); it must not be used once
    // cleanup() has dropped that window.
    ToastOverlayHost *host = nullptr;

private Q_SLOTS:
    // Qt Test runs this once before the first case, and a failure here keeps the cases from
    // running. The service has to be listening, with its samples registered, before the app signs
    // in against it.
    void initTestCase()
    {
        QVERIFY(service.start());
        fakeservice::samples::registerAll(service);
        bool done = false;
        chatpagetest::startSignedIn(service, dir.path(), &done);
        // The sign-in reports through a pointer to this local, so the function has to stay until
        // the flag is set.
        QTRY_VERIFY(done);
        QCOMPARE(serviceLocator().get<AuthCubit>()->state().status, AuthStatus::authenticated);
        // Slow answers for the searches' stale-keyword cases.
        service.route("POST", path("SLOW", "/ai/session/search-content"),
                      [](const Request &r) { return slowSearchAnswer(r, 600); });
        // The 600 ms delay is longer than the searches' 500 ms pause. If "ab" is sent at 500 ms,
        // its answer is due at 1100 ms; "abc" typed right after the sending falls due at about
        // 1000 ms, while "ab" is still running. A delay under 500 ms would let the first search
        // finish before the second is due.
        service.route("POST", path("SLOW", "/ai/session/page-list"), [](const Request &r) { return slowPageAnswer(r, 600); });
        // The failure travels inside the envelope, as code 500 with no data, and its message is
        // the text panelEmptyPageAndFailure() expects to find in the state.
        service.route("POST", path("FAIL", "/ai/session/find-page-by-param"),
                      Response::envelope(QJsonValue::Null, 500, QStringLiteral("服务繁忙")));
        // The total claims 100 sessions while the page holds none, so the two signals for "is
        // there more" contradict each other.
        service.route("POST", path("EMPTY", "/ai/session/find-page-by-param"),
                      Response::envelope(QJsonObject{{"current", 1}, {"total", 100}, {"records", QJsonArray{}}}));
    }

    // Runs before each case. The window becomes the root widget so that dialogs and pages opened
    // through PlatformUtils can be found with window->findChild(), and the toast host sits in the
    // same window.
    void init()
    {
        service.clearLog();
        window = std::make_unique<QWidget>();
        host = testing_support::addToastHost(window.get(), {1000, 760});
        PlatformUtils::setRootWidget(window.get());
        window->show();
    }

    void cleanup()
    {
        // Lets the event loop run for a moment while the window and the root widget still stand,
        // so that closings and deferred deletes left over from the case finish before their
        // surroundings go.
        QTest::qWait(20);
        // The root is unset before the window is destroyed, so PlatformUtils is not left with a
        // pointer to a deleted widget.
        PlatformUtils::setRootWidget(nullptr);
        window.reset();
        // Drops the fixed time sessionAge() installs. It is done here because a failing QCOMPARE
        // returns from the case early, whereas cleanup() still runs.
        Clock::setSource({});
    }

    // ---- the chat history panel's holder ---------------------------------------------

    // 25 sessions in pages of ten: pages 1, 2, 3, then no more; each body as the service
    // expects it.
    void panelPagesTen()
    {
        ChatHistoryCubit cubit(kCode, true, newRepo<AiChatRepository>());
        cubit.loadHistory(true);
        QTRY_COMPARE(cubit.state().sessions.size(), 10);
        QVERIFY(cubit.state().hasMore);
        cubit.loadMoreHistory();
        QTRY_COMPARE(cubit.state().sessions.size(), 20);
        cubit.loadMoreHistory();
        QTRY_COMPARE(cubit.state().sessions.size(), 25);
        QCOMPARE(cubit.state().hasMore, false);
        // In this holder currentPage is the page to ask for next: after pages 1, 2 and 3 it reads
        // 4. HistoryCubit counts differently and keeps the last page it loaded, as
        // avatarHistoryPagesTwenty() shows.
        QCOMPARE(cubit.state().currentPage, 4);
        QCOMPARE(cubit.state().totalRecords, 25);
        // With hasMore false this call has to send nothing. The wait gives a stray request time to
        // reach the log before the count of 3 is taken.
        cubit.loadMoreHistory();
        QTest::qWait(50);
        const auto requests = service.requests("POST", path(kCode, "/ai/session/find-page-by-param"));
        QCOMPARE(requests.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(bodyOf(requests[i]),
                     (QJsonObject{{"avatarCode", kCode}, {"currentPage", i + 1}, {"pageSize", 10}}));

        // A refresh starts again from page 1.
        cubit.refreshHistory();
        QTRY_COMPARE(service.count("POST", path(kCode, "/ai/session/find-page-by-param")), 4);
        // Going from 25 rows to 10 shows that page 1 replaced the list; had it been appended there
        // would be 35.
        QTRY_COMPARE(cubit.state().sessions.size(), 10);
        QCOMPARE(bodyOf(service.requests("POST", path(kCode, "/ai/session/find-page-by-param")).last())["currentPage"], 1);
    }

    // An empty page ends paging whatever the totals say; a failure sets the error and keeps rows.
    void panelEmptyPageAndFailure()
    {
        ChatHistoryCubit empty(QStringLiteral("EMPTY"), true, newRepo<AiChatRepository>());
        empty.loadHistory(true);
        QTRY_COMPARE(empty.state().isRefreshing, false);
        // Going by the totals, 90 of 100 sessions would still be ahead after a first page of ten.
        // hasMore is false because the page came back empty, which also keeps the panel from
        // asking for empty pages over and over.
        QCOMPARE(empty.state().hasMore, false);

        ChatHistoryCubit failing(QStringLiteral("FAIL"), true, newRepo<AiChatRepository>());
        failing.loadHistory(true);
        QTRY_VERIFY(failing.state().hasError);
        QCOMPARE(failing.state().error, QStringLiteral("服务繁忙"));
        QCOMPARE(failing.state().isRefreshing, false);
    }

    // Signed out when the panel opened: nothing is asked and nothing changes.
    void panelSignedOutStaysEmpty()
    {
        // The second argument alone makes this holder signed out: the app itself has been signed
        // in since initTestCase(). The holder goes by the flag it was built with.
        ChatHistoryCubit cubit(kCode, false, newRepo<AiChatRepository>());
        cubit.loadHistory(true);
        cubit.refreshHistory();
        QTest::qWait(50);
        QCOMPARE(service.count("POST", path(kCode, "/ai/session/find-page-by-param")), 0);
        // Comparing the whole state, not single fields, also catches a loading flag or an error
        // that was set and left behind. The starting state differs from a default one in
        // currentPage, which is 1.
        QCOMPARE(cubit.state(), ChatHistoryState{}.copyWith({.currentPage = 1}));
    }

    // A delete removes the row at once; a refusal brings it back in place with the reason.
    void panelDeleteOptimisticAndRestored()
    {
        const QString code = QStringLiteral("AV1002");  // its deletes stay in the service
        ChatHistoryCubit cubit(code, true, newRepo<AiChatRepository>());
        cubit.loadHistory(true);
        QTRY_COMPARE(cubit.state().sessions.size(), 10);
        const QStringList before = ids(cubit.state().sessions);

        // The sample service refuses the newest session's delete.
        std::optional<QString> error;
        bool done = false;
        // The sessions are newest first, so first() is the one the service refuses.
        runDelete(&cubit, cubit.state().sessions.first(), &error, &done);
        // Checked without letting the event loop run, so no answer can have arrived: the row goes
        // before the service has agreed. A QTRY here would also accept a row removed late.
        QCOMPARE(cubit.state().sessions.size(), 9);
        QTRY_VERIFY(done);
        QCOMPARE(error, QStringLiteral("会话正在使用中"));
        // Comparing ids in order, not just the count, shows that the row returned to its old
        // position and was not added at the end.
        QCOMPARE(ids(cubit.state().sessions), before);

        // The flag is still true from the first delete; without this reset the next wait would
        // pass at once. `error` is left holding the refusal, so its turning to nullopt shows that
        // the second delete reported success.
        done = false;
        runDelete(&cubit, cubit.state().sessions.at(3), &error, &done);
        QTRY_VERIFY(done);
        QCOMPARE(error, std::nullopt);
        QCOMPARE(cubit.state().sessions.size(), 9);
        QVERIFY(!ids(cubit.state().sessions).contains(before.at(3)));
        QCOMPARE(bodyOf(*service.lastRequest("POST", path(code, "/ai/session/delete-by-id"))),
                 (QJsonObject{{"id", before.at(3)}}));
    }

    // ---- a group's history -----------------------------------------------------------

    void groupHistoryLoadsAndDeletes()
    {
        // A group's holder is given both repositories and the group id. Its history comes as one
        // list: the request carries no page fields and hasMore is false after the first answer.
        GroupChatHistoryCubit cubit(newRepo<AiChatRepository>(), QStringLiteral("g1"), newRepo<GroupChatRepository>());
        cubit.loadHistory();
        QTRY_COMPARE(cubit.state().sessions.size(), 6);
        QCOMPARE(cubit.state().hasMore, false);
        const Request request = *service.lastRequest("POST", QStringLiteral("/api/v2/1/ai/session/group-session-history"));
        QCOMPARE(bodyOf(request), (QJsonObject{{"groupId", "g1"}, {"type", 1}}));
        // The time is updateTime when there is one, else createTime.
        QVERIFY(!cubit.state().sessions.at(1).timeText.isEmpty());

        std::optional<QString> error;
        bool done = false;
        runGroupDelete(&cubit, cubit.state().sessions.first().id, &error, &done);
        // As in the avatar panel, the row is gone before any answer can arrive, and the refusal
        // below brings the count back from 5 to 6.
        QCOMPARE(cubit.state().sessions.size(), 5);
        QTRY_VERIFY(done);
        QCOMPARE(error, QStringLiteral("会话正在使用中"));
        QCOMPARE(cubit.state().sessions.size(), 6);
        // Group requests put a fixed "1" where an avatar code otherwise stands, for the delete as
        // well as for the history.
        QVERIFY(service.lastRequest("POST", QStringLiteral("/api/v2/1/ai/session/delete-by-id")));
    }

    // ---- the avatar history and key memories -------------------------------------------

    // 45 sessions in pages of twenty, no "query"; a failed load-more asks the same page again.
    void avatarHistoryPagesTwenty()
    {
        // avatarCode is a member assigned after construction, so a load can be asked for before it
        // is set. This holder goes through that order.
        HistoryCubit unset(newRepo<AiChatRepository>());
        unset.loadHistory(true);

        // 45 sessions; the service fails while `failing` is set.
        const QString code = QStringLiteral("FLAKY");
        // Shared with the handler, which stays registered in the service after this case returns.
        auto failing = std::make_shared<bool>(false);
        service.route("POST", path(code, "/ai/session/page-list"), [failing](const Request &r) {
            if (*failing)
                return Response::envelope(QJsonValue::Null, 500, QStringLiteral("忙"));
            const qint64 page = bodyOf(r).value("currentPage").toInteger();
            QJsonArray records;
            // Cuts 45 ids into pages of twenty: page 1 gives 0 to 19, page 2 gives 20 to 39, and
            // page 3 starts at 40 and stops at min(45, 60), giving the last five.
            for (qint64 i = (page - 1) * 20; i < std::min<qint64>(45, page * 20); ++i)
                records.append(QJsonObject{{"id", QString::number(i)}});
            return Response::envelope(QJsonObject{{"current", page}, {"total", 45}, {"records", records}});
        });
        HistoryCubit cubit(newRepo<AiChatRepository>());
        cubit.avatarCode = code;
        cubit.loadHistory(true);
        // isLoading is already up when loadHistory() returns, before any answer, and that is the
        // state in which the next call is tried. The count of four requests at the end shows that
        // the early load-more sent nothing.
        QVERIFY(cubit.state().isLoading);
        cubit.loadMoreHistory();  // nothing more is known yet
        QTRY_COMPARE(cubit.state().records.size(), 20);
        QCOMPARE(cubit.state().total, std::optional<qint64>(45));
        cubit.loadMoreHistory();
        QTRY_COMPARE(cubit.state().records.size(), 40);

        *failing = true;
        cubit.loadMoreHistory();
        QTRY_COMPARE(cubit.state().error, QStringLiteral("忙"));
        // A failed page leaves the 40 rows alone and currentPage at 2, the last page that arrived.
        // The next load-more therefore asks for 2 + 1 = 3 again; had the page number moved on with
        // the failure, sessions 40 to 44 would be skipped.
        QCOMPARE(cubit.state().records.size(), 40);
        QCOMPARE(cubit.state().currentPage, 2);
        *failing = false;
        cubit.loadMoreHistory();
        QTRY_COMPARE(cubit.state().records.size(), 45);
        QVERIFY(!cubit.state().hasMore());
        // The message from the failed try has to go once the same page succeeds, or the list would
        // show an old error beside complete rows.
        QCOMPARE(cubit.state().error, QString());

        const auto requests = service.requests("POST", path(code, "/ai/session/page-list"));
        QCOMPARE(requests.size(), 4);  // pages 1, 2, 3 (failed), 3
        // Whole bodies are compared, so an extra "query" key, even an empty one, would fail here.
        QCOMPARE(bodyOf(requests.first()), (QJsonObject{{"avatarCode", code}, {"currentPage", 1}, {"pageSize", 20}}));
        QCOMPARE(bodyOf(requests.last())["currentPage"], 3);
        QCOMPARE(bodyOf(requests.at(2))["currentPage"], 3);

        // A refresh empties the list at once.
        cubit.refreshHistory();
        // Checked before the event loop runs: the old rows go when the refresh is asked for, not
        // when its answer arrives.
        QVERIFY(cubit.state().records.isEmpty());
        QTRY_COMPARE(cubit.state().records.size(), 20);
    }

    // The latest load owns the list: a pull-down while page 1 or 2 is on its way, and the
    // next account's refresh while the last account's page is on its way.
    void avatarHistoryLatestLoadWins()
    {
        const QString code = QStringLiteral("LATEST");
        auto calls = std::make_shared<int>(0);
        // Each answer names its call; call 1 comes back before call 2.
        service.route("POST", path(code, "/ai/session/page-list"), [calls](const Request &r) {
            // Requests are numbered in order of arrival, and the number goes into each id. The id
            // "c2p1-0" is the first record of page 1 from the second call, so a list shows which
            // answer filled it.
            const int call = ++*calls;
            const qint64 page = bodyOf(r).value("currentPage").toInteger();
            QJsonArray records;
            for (int i = 0; i < 20; ++i)
                records.append(QJsonObject{{"id", QStringLiteral("c%1p%2-%3").arg(call).arg(page).arg(i)}});
            // A total of 60 makes three pages, so after page 1 the holder still has a page 2 to
            // ask for.
            Response answer = Response::envelope(QJsonObject{{"current", page}, {"total", 60}, {"records", records}});
            // The outdated answer arrives about 300 ms before the current one. In that gap a
            // holder that accepted any answer would show the wrong rows or end its loading too
            // soon. Other calls, such as the preparing call 0, are answered without delay.
            answer.delayMs = call == 1 ? 100 : call == 2 ? 400 : 0;
            return answer;
        });
        // Reduces a list to one tag per loaded page: "c1p1-0" becomes "c1p1". The dash in the test
        // matters, since "c1p1-10" also ends in 0 but is not a page's first record.
        const auto firstIds = [](const HistoryCubit &cubit) {
            QStringList out;
            for (const AiChatSession &s : cubit.state().records)
                if (s.id->endsWith(QLatin1String("-0")))
                    out << s.id->chopped(2);
            return out;
        };
        // Starts a load, runs `between` while it is on its way, then refreshes and checks that the
        // refresh alone fills the list. `pagesFirst` chooses whether page 1 or page 2 is the one
        // overtaken.
        const auto run = [&](const char *name, const std::function<void(HistoryCubit &)> &between, int pagesFirst) {
            *calls = 0;
            HistoryCubit cubit(newRepo<AiChatRepository>());
            cubit.avatarCode = code;
            QStringList seen;
            // Notes the tags at each change of state, because rows from the outdated answer could
            // appear briefly and be replaced before the final check looks.
            connect(&cubit, &StateHolder::changed, &cubit, [&] { seen << firstIds(cubit).join(u' '); });
            if (pagesFirst == 2) {
                *calls = -1;  // page 1 comes at once, the late page 2 is call 1
                // The counter goes from -1 to 0 here, so this page's tag is "c0p1". That tag does
                // not contain "c1" and so does not trip the search for outdated rows below.
                cubit.refreshHistory();
                QTRY_COMPARE(cubit.state().records.size(), 20);
                *calls = 0;
                cubit.loadMoreHistory();
            } else {
                cubit.refreshHistory();
            }
            QVERIFY2(cubit.state().isLoading, name);
            between(cubit);
            cubit.refreshHistory();
            // Loading has to stay up when call 1 is answered and end with call 2. If it ended at
            // the first answer, the check on the next line would find the list without "c2p1".
            QTRY_VERIFY2(!cubit.state().isLoading, name);
            QCOMPARE(firstIds(cubit), QStringList{QStringLiteral("c2p1")});
            QVERIFY2(!seen.join(u'|').contains(QLatin1String("c1")), qPrintable(seen.join(u'|')));
            // Two calls in all: overtaking a load must not lead to a further request once the
            // outdated answer comes in.
            QCOMPARE(*calls, 2);
        };
        run("pull-down during page 1", [](HistoryCubit &) {}, 1);
        run("pull-down during page 2", [](HistoryCubit &) {}, 2);
        // Here the account scope moves on while page 1 is on its way, and the same holder then has
        // to load again for the new scope.
        run("another account", [](HistoryCubit &) { AccountScope::moveOn(); }, 1);
    }

    // This holder tells an unset avatar from an empty one. Unset, refresh() sends nothing; an
    // empty string is still sent, as "user_id": "". Code that fills in an empty string for a
    // missing avatar would therefore change what is asked.
    void keyMemoriesLoadWithAvatarAsUserId()
    {
        KeyMemoryCubit cubit(newRepo<MemoryRepository>());
        cubit.refresh();  // no avatar yet: nothing
        cubit.avatarCode = kCode;
        cubit.refresh();
        QTRY_COMPARE(cubit.state().total, 4);
        QCOMPARE(bodyOf(*service.lastRequest("POST", QStringLiteral("/api/v2/memory/get_all"))),
                 (QJsonObject{{"user_id", kCode}}));
        // One request after two refreshes: the one made before avatarCode was set never reached
        // the service.
        QCOMPARE(service.count("POST", QStringLiteral("/api/v2/memory/get_all")), 1);
        QCOMPARE(memoryText(cubit.state().records.at(2), u"name"), QString());

        KeyMemoryCubit emptyCode(newRepo<MemoryRepository>());
        emptyCode.avatarCode = QString();
        emptyCode.refresh();
        QTRY_COMPARE(service.count("POST", QStringLiteral("/api/v2/memory/get_all")), 2);
        QCOMPARE(bodyOf(*service.lastRequest("POST", QStringLiteral("/api/v2/memory/get_all"))),
                 (QJsonObject{{"user_id", ""}}));
    }

    // ---- the searches ------------------------------------------------------------------

    // Quick typing sends one search, 500 ms after the last change, for the trimmed text;
    // blanks send none; clearing empties everything at once and sends nothing.
    void chatSearchDebounce()
    {
        HistoryChatSearchCubit cubit(newRepo<AiChatRepository>(), kCode);
        cubit.controller()->setText(QStringLiteral("周"));
        cubit.controller()->setText(QStringLiteral("  周末 "));
        QTest::qWait(300);
        cubit.fieldChanged();  // a cursor move restarts the pause
        QTest::qWait(300);
        // About 600 ms have passed since the text was set, so an unrestarted pause would have
        // fired at 500 ms. The fieldChanged() call at 300 ms moved the search to about 800 ms, and
        // the count is still 0.
        QCOMPARE(service.count("POST", path(kCode, "/ai/session/search-content")), 0);
        QTRY_VERIFY(!cubit.state().results.isEmpty());
        QCOMPARE(service.count("POST", path(kCode, "/ai/session/search-content")), 1);
        QCOMPARE(bodyOf(*service.lastRequest("POST", path(kCode, "/ai/session/search-content"))),
                 (QJsonObject{{"avatarCode", kCode}, {"keyword", QStringLiteral("周末")}}));
        QCOMPARE(cubit.state().keyword, QStringLiteral("周末"));

        // The field, the results and the keyword are all empty as soon as clearSearch() returns;
        // the three checks below use no waiting.
        cubit.clearSearch();
        QCOMPARE(cubit.controller()->text(), QString());
        QVERIFY(cubit.state().results.isEmpty());
        QCOMPARE(cubit.state().keyword, QString());
        // Waiting until no search is due covers any pause the clearing itself started, without
        // tying the case to a fixed time. The count can then show that the pause ended without a
        // request.
        QTRY_VERIFY(!cubit.isSearchDue());
        QCOMPARE(service.count("POST", path(kCode, "/ai/session/search-content")), 1);

        cubit.controller()->setText(QStringLiteral("   "));
        QTRY_VERIFY(!cubit.isSearchDue());
        QCOMPARE(service.count("POST", path(kCode, "/ai/session/search-content")), 1);
    }

    // Typing during a running search: its answer is dropped and the new keyword searched;
    // clearing during one: the old answer never shows; closing with a search due sends none.
    void chatSearchNeverMismatches()
    {
        const QString slow = QStringLiteral("SLOW");
        {
            HistoryChatSearchCubit cubit(newRepo<AiChatRepository>(), slow);
            // Counts the listener's runs, since the comparison inside it proves nothing if the
            // signal never comes. It relies on slowSearchAnswer() using the keyword as title:
            // results for "ab" under the keyword "abc" fail at the moment they appear.
            int states = 0;
            connect(&cubit, &HistoryChatSearchCubit::changed, &cubit, [&] {
                ++states;
                for (const auto &r : cubit.state().results)
                    QCOMPARE(r.session->title, cubit.state().keyword);
            });
            cubit.controller()->setText(QStringLiteral("ab"));
            // Waiting for isLoading makes sure "ab" has really been sent. Changing the text
            // earlier would merely restart the pause, and there would be no running search to
            // overtake.
            QTRY_VERIFY(cubit.state().isLoading);
            cubit.controller()->setText(QStringLiteral("abc"));
            QTRY_COMPARE(service.count("POST", path(slow, "/ai/session/search-content")), 2);
            QTRY_VERIFY(!cubit.state().isLoading);
            QCOMPARE(cubit.state().results.size(), 1);
            QCOMPARE(cubit.state().results.first().session->title, QStringLiteral("abc"));
            QVERIFY(states > 0);
        }
        // The blocks share one avatar code and path, so the log is emptied between them to let
        // each count from zero.
        service.clearLog();
        {
            HistoryChatSearchCubit cubit(newRepo<AiChatRepository>(), slow);
            cubit.controller()->setText(QStringLiteral("ab"));
            QTRY_VERIFY(cubit.state().isLoading);
            cubit.clearSearch();
            QTRY_VERIFY(!cubit.state().isLoading);
            QVERIFY(cubit.state().results.isEmpty());
            // 600 ms is longer than the 500 ms pause, so a search started by the clearing would be
            // in the log by now, and an answer held over would have shown itself.
            QTest::qWait(600);
            QVERIFY(cubit.state().results.isEmpty());
            QCOMPARE(service.count("POST", path(slow, "/ai/session/search-content")), 1);
        }
        service.clearLog();
        {
            // Declared before the holder, so it is still there for any signal sent while the
            // holder is being destroyed.
            int states = 0;
            auto cubit = std::make_unique<HistoryChatSearchCubit>(newRepo<AiChatRepository>(), kCode);
            connect(cubit.get(), &HistoryChatSearchCubit::changed, this, [&states] { ++states; });
            cubit->controller()->setText(QStringLiteral("周末"));
            QTest::qWait(100);
            // Closed about 100 ms into the pause, some 400 ms before the search is due. The wait
            // below runs past that moment to show that neither a request nor a change of state
            // follows.
            cubit->close();
            QTest::qWait(600);
            QCOMPARE(states, 0);
            QCOMPARE(service.count("POST", path(kCode, "/ai/session/search-content")), 0);
        }
    }

    // The avatar history's search: "query" carries the keyword; 45 hits in pages of twenty;
    // a keyword typed during a search is searched when it ends; clearing searches the
    // emptied field.
    void avatarSearchPagesAndFollowsField()
    {
        {
            HistorySearchCubit cubit(newRepo<AiChatRepository>(), kCode);
            QCOMPARE(cubit.state().records.size(), 0);
            // The field holds blanks around the sign; the request below carries just "#", so this
            // search trims its keyword too.
            cubit.controller()->setText(QStringLiteral(" # "));
            QTRY_COMPARE(cubit.state().records.size(), 20);
            QCOMPARE(cubit.state().total, 45);
            QCOMPARE(bodyOf(*service.lastRequest("POST", path(kCode, "/ai/session/page-list"))),
                     (QJsonObject{{"avatarCode", kCode}, {"currentPage", 1}, {"pageSize", 20}, {"query", "#"}}));
            // The 45 hits come as 20, 20 and 5, so the list grows to 40 and then 45, where
            // hasMore() turns false.
            cubit.loadMore();
            QTRY_COMPARE(cubit.state().records.size(), 40);
            cubit.loadMore();
            QTRY_COMPARE(cubit.state().records.size(), 45);
            QVERIFY(!cubit.state().hasMore());
            cubit.clearSearch();
            QCOMPARE(cubit.state().keyword, QString());
            QVERIFY(cubit.state().records.isEmpty());
            QTest::qWait(50);
            // The three requests are the three pages loaded above.
            QCOMPARE(service.count("POST", path(kCode, "/ai/session/page-list")), 3);
        }
        const QString slow = QStringLiteral("SLOW");
        {
            HistorySearchCubit cubit(newRepo<AiChatRepository>(), slow);
            cubit.controller()->setText(QStringLiteral("ab"));
            QTRY_VERIFY(cubit.state().isLoading);
            cubit.controller()->setText(QStringLiteral("abc"));
            QTRY_COMPARE(service.count("POST", path(slow, "/ai/session/page-list")), 2);
            QTRY_VERIFY(!cubit.state().isLoading);
            QCOMPARE(cubit.state().keyword, QStringLiteral("abc"));
            // The id "p-abc" is built from the query, so it shows that the rows answer the second
            // keyword and not "ab".
            QCOMPARE(ids(cubit.state().records), QStringList{QStringLiteral("p-abc")});
        }
        {
            HistorySearchCubit cubit(newRepo<AiChatRepository>(), slow);
            cubit.controller()->setText(QStringLiteral("ab"));
            QTRY_VERIFY(cubit.state().isLoading);
            cubit.clearSearch();
            QTRY_VERIFY(!cubit.state().isLoading);
            QTest::qWait(100);
            QVERIFY(cubit.state().records.isEmpty());
            QCOMPARE(cubit.state().keyword, QString());
        }
        {
            auto cubit = std::make_unique<HistorySearchCubit>(newRepo<AiChatRepository>(), kCode);
            // The first block already asked this avatar's page-list three times; without emptying
            // the log the final count could not be 0.
            service.clearLog();
            cubit->controller()->setText(QStringLiteral("周末"));
            // Closed and destroyed while the pause is still running. The wait below lasts past 500
            // ms, so a timer that survived the holder would show up as a request.
            cubit->close();
            cubit.reset();
            QTest::qWait(600);
            QCOMPARE(service.count("POST", path(kCode, "/ai/session/page-list")), 0);
        }
    }

    // Both search screens, once results show: Tab round from the field reaches the clear
    // button, the results and the back arrow (Tab coming round into the screen once passed
    // over it), and the screen's field takes the keyboard as it opens.
    void searchScreensTabRoundReachesBack()
    {
        // Shared by both screens. The window has to be active and the results filled before Tab is
        // walked, because hidden or disabled widgets take no focus and would be missing from the
        // round.
        const auto round = [&](QWidget *page, HistorySearchBar *bar, const QString &keyword) {
            page->resize(390, 800);
            window->activateWindow();
            page->show();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            bar->field()->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(bar->field(), keyword);
            auto *results = page->findChild<QAbstractItemView *>();
            QTRY_VERIFY(results->isVisible() && results->model()->rowCount() > 0);
            const QList<QWidget *> reached = testing_support::walkTabChain(20);
            // The cast gives the braced list a single pointer type, which the language needs to
            // deduce it.
            for (QWidget *stop : {bar->backButton(), bar->clearButton(), static_cast<QWidget *>(results)})
                QVERIFY2(reached.contains(stop), qPrintable(testing_support::describeWidget(stop) + QStringLiteral(" never held the keyboard")));
        };
        auto *memory = new HistorySearchView(kCode, std::make_unique<HistorySearchCubit>(newRepo<AiChatRepository>(), kCode), window.get());
        round(memory, memory->bar(), QStringLiteral("Weekly"));
        // Deleted at once instead of being left to the window, so that its widgets are not in the
        // tab chain when the second screen is walked.
        delete memory;
        // A failing check inside `round` returns from the lambda alone, so the case has to ask
        // before going on.
        if (QTest::currentTestFailed())
            return;
        auto *chats = new HistoryChatSearchScreen(kCode, {}, window.get());
        round(chats, chats->bar(), QStringLiteral("Weekly"));
        delete chats;

        // Opened as the desktop opens it, the screen gives its field the keyboard.
        auto *opened = new HistorySearchView(kCode, std::make_unique<HistorySearchCubit>(newRepo<AiChatRepository>(), kCode));
        // The page is passed as a parameter, which the coroutine copies into its own frame. The
        // lambda is a temporary that is gone after this statement, so a capture would be dangling
        // once the coroutine resumes.
        [](QWidget *page) -> QCoro::Task<> { co_await PlatformUtils::showPageByPlatform<QString>(page); }(opened);
        QTRY_COMPARE(QApplication::focusWidget(), opened->bar()->field());
    }

    // ---- row texts ----------------------------------------------------------------------

    void sessionAge_data()
    {
        // Each row gives a text and what the list shows for it, with the time held at noon on
        // 2026-12-15. Ages round down: 61 seconds is one minute, and 7 days 23 hours is still
        // seven days. From eight full days on the date stands alone. A time in the future counts
        // as just now, and a text that is no date is shown unchanged.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("59 s") << "2026-12-15 11:59:01" << "刚刚";
        QTest::newRow("61 s, T") << "2026-12-15T11:58:59" << "1分钟前";
        QTest::newRow("3 h") << "2026-12-15 09:00:00" << "3小时前";
        QTest::newRow("7 d 23 h") << "2026-12-07 13:00:00" << "7天前";
        QTest::newRow("8 d") << "2026-12-07 12:00:00" << "2026-12-07";
        QTest::newRow("a date alone") << "2026-12-01" << "2026-12-01";
        QTest::newRow("future") << "2026-12-15 12:05:00" << "刚刚";
        QTest::newRow("not a date") << "昨天下午" << "昨天下午";
        QTest::newRow("empty") << "" << "";
    }
    void sessionAge()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // Noon in local time. The texts in the rows carry no offset, so the ages named in their
        // tags hold in whatever zone the test runs.
        const qint64 now = QDateTime(QDate(2026, 12, 15), QTime(12, 0)).toMSecsSinceEpoch();
        // The time is captured by value because the source stays installed after this function
        // returns, until cleanup() drops it.
        Clock::setSource([now] { return now; });
        QCOMPARE(DateTimeUtil::formatSessionAge(text), shown);
    }

    void rowTexts()
    {
        // Exactly twenty characters, the longest title left whole. With one more, the title is cut
        // back to twenty and the dots are added after them, so a cut title is 23 characters long.
        const QString twenty = QStringLiteral("一二三四五六七八九十一二三四五六七八九十");
        QCOMPARE(cutSessionTitle(twenty), twenty);
        QCOMPARE(cutSessionTitle(twenty + QStringLiteral("多")), twenty + QStringLiteral("..."));
        // The time line takes its time as milliseconds written out as text. With `true` the hour
        // has two digits on a 24-hour clock, "09:05"; with `false` it is "9:05AM". Month and day
        // get no leading zero in either form.
        const QString stamp = QString::number(QDateTime(QDate(2026, 1, 3), QTime(9, 5)).toMSecsSinceEpoch());
        QCOMPARE(historyTimeLine(stamp, true), QStringLiteral("1/3 09:05"));
        QCOMPARE(historyTimeLine(stamp, false), QStringLiteral("1/3 9:05AM"));
    }

    void keywordRuns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keyword");
        // Runs are written as flat pairs: {0, 4, 9, 4} means four characters from 0 and four from
        // 9, the two places "plan" occurs in "Plan the PLAN" when case is ignored.
        QTest::addColumn<QList<int>>("runs");  // start, length, ...
        QTest::newRow("case ignored") << "Plan the PLAN" << "plan" << QList<int>{0, 4, 9, 4};
        QTest::newRow("back to back") << "abab" << "ab" << QList<int>{0, 2, 2, 2};
        // After the match at 0 the search goes on from 2, where a single "a" is left. Going on
        // from 1 would find a second run that overlaps the first.
        QTest::newRow("no overlap") << "aaa" << "aa" << QList<int>{0, 2};
        QTest::newRow("none") << "周末爬山" << "读书" << QList<int>{};
        QTest::newRow("empty keyword") << "x" << "" << QList<int>{};
    }
    void keywordRuns()
    {
        QFETCH(QString, text);
        QFETCH(QString, keyword);
        QFETCH(QList<int>, runs);
        QList<int> flat;
        for (const ui::TextRun &r : ui::keywordRuns(text, keyword))
            flat << r.start << r.length;
        QCOMPARE(flat, runs);
    }

    // ---- views ----------------------------------------------------------------------------

    // The panel in a dialog: a picked row answers its id; the close button answers nothing;
    // a refused delete toasts its reason.
    void panelAnswersPickedSession()
    {
        // The outer optional tells whether the dialog has ended, the inner one what it answered:
        // an id for a picked row, nullopt for the close button. A single optional could not tell
        // "still open" from "closed without a pick".
        std::optional<std::optional<QString>> answer;
        // This lambda captures `answer`, and its coroutine reads the capture through the lambda
        // after resuming. It is therefore a named local that lives to the end of the case, not a
        // temporary called on the spot.
        auto show = [&answer](QWidget *page) -> QCoro::Task<> {
            answer = co_await PlatformUtils::showPageByPlatform<QString>(page);
        };
        auto *view = new ChatHistoryView(kCode);
        show(view);
        QTRY_COMPARE(view->content()->rows()->model()->rowCount(), 10);
        const QModelIndex third = view->content()->rows()->model()->index(2, 0);
        const QRect rect = view->content()->rows()->visualRect(third);
        // Item views take mouse events on their viewport, and visualRect() is in the viewport's
        // coordinates. Row 2 is expected to answer "s-AV1001-2", as the sample ids count from 0.
        QTest::mouseClick(view->content()->rows()->viewport(), Qt::LeftButton, {}, rect.center());
        QTRY_VERIFY(answer);
        QCOMPARE(*answer, QStringLiteral("s-AV1001-2"));

        answer.reset();
        auto *again = new ChatHistoryView(kCode);
        show(again);
        QTRY_COMPARE(again->content()->rows()->model()->rowCount(), 10);
        // The newest session's delete is refused: from the hovered row's button, then with
        // the Delete key on the current row.
        SessionRowListView *rows = again->content()->rows();
        const QPoint onRow = rows->visualRect(rows->model()->index(0, 0)).center();
        // The delete button belongs to the hovered row, so its rectangle can be asked for only
        // after the view has noticed the pointer.
        QTest::mouseMove(rows->viewport(), onRow);
        QTRY_COMPARE(rows->hoveredRow(), 0);
        const QRect button = rows->hoverDeleteRect(0);
        QVERIFY(!button.isEmpty());
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, button.center());
        QTRY_VERIFY(testing_support::toastMessages(host).contains(QStringLiteral("删除失败: 会话正在使用中")));
        QCOMPARE(rows->model()->rowCount(), 10);
        QVERIFY(!answer);  // the button is not a pick
        // The Delete key acts on the current row, which hovering and pressing the button are not
        // relied on to set.
        rows->setCurrentIndex(rows->model()->index(0, 0));
        QTest::keyClick(rows, Qt::Key_Delete);
        // Both refusals give the same text, so the toasts are counted; looking for the text alone
        // would be satisfied by the first one.
        QTRY_COMPARE(testing_support::toastMessages(host).count(QStringLiteral("删除失败: 会话正在使用中")), 2);
        QTest::mouseClick(again->frame()->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(answer);
        QCOMPARE(*answer, std::nullopt);
    }

    // The panel's search pill opens the search with the keyboard in its field.
    void panelSearchTakesTheKeyboard()
    {
        // A widget can hold the keyboard only in an active window, so this comes before anything
        // is opened.
        window->activateWindow();
        auto *view = new ChatHistoryView(kCode);
        [](QWidget *page) -> QCoro::Task<> { co_await PlatformUtils::showPageByPlatform<QString>(page); }(view);
        HistorySearchPill *pill = nullptr;
        QTRY_VERIFY((pill = view->findChild<HistorySearchPill *>()) && pill->isVisible());
        QTest::mouseClick(pill, Qt::LeftButton);
        HistoryChatSearchScreen *search = nullptr;
        QTRY_VERIFY((search = window->findChild<HistoryChatSearchScreen *>()) && search->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), search->bar()->field());
        // The keys go to whichever widget has the focus, not to the field by name, so the text
        // arriving in the field shows where typing really lands.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Weekly"));
        QCOMPARE(search->bar()->field()->text(), QStringLiteral("Weekly"));
    }

    // On the desktop a picked session opens in the frame's chat pane (the bus's request to
    // open a chat), with no page of its own; each sample session has its own messages.
    void pickedSessionOpensInTheFramesPane()
    {
        std::shared_ptr<const UserAvatarConversationResponse> asked;
        // Declared after `asked`, so it is destroyed first and the handler's target outlives the
        // listener.
        QObject listener;
        EventBus::instance()->follow<SwitchToConversationEvent>(
            &listener, [&](const SwitchToConversationEvent &e) { asked = e.conversation; });
        AiChatSession session;
        session.id = QStringLiteral("s-AV1001-2");
        session.avatarCode = kCode;
        session.businessType = 1;
        openHistorySession(session, kCode);
        // The bus does not deliver during the call, so the request has to be waited for.
        QTRY_VERIFY(asked);
        QCOMPARE(asked->avatarCode, std::optional<QString>(kCode));
        QCOMPARE(asked->lastSessionId, std::optional<QString>(QStringLiteral("s-AV1001-2")));

        const QJsonArray two = fakeservice::samples::historySessionTurns(QStringLiteral("s-AV1001-2"));
        const QJsonArray three = fakeservice::samples::historySessionTurns(QStringLiteral("s-AV1001-3"));
        QVERIFY(!two.isEmpty());
        QVERIFY(two != three);
    }

    // A chat page pushed over the frame hides the frame's pane: a session picked while it is
    // on top opens over it as a pushed chat page; with the frame on top, in the pane.
    void pickedSessionOverAPushedChatOpensOnTop()
    {
        // A plain widget stands at "/mainPage" in place of the frame, which is enough because the
        // choice under test depends on what lies on top of the router. The redirect callback
        // returns nothing, so each location is taken as given.
        AppRouter router({{QStringLiteral("/mainPage"), [](const RouteState &, RouteScope &) { return new QWidget; }},
                          {QStringLiteral("/chat"),
                           [](const RouteState &state, RouteScope &) -> QWidget * {
                               return new ChatPage(ChatPage::argsFromRoute(state));
                           }}},
                         [](const QString &) { return std::optional<QString>(); }, QStringLiteral("/mainPage"));
        router.view()->setParent(window.get());
        router.view()->resize(900, 700);
        router.view()->show();
        router.start();
        AppRouter::setRoot(&router);
        // Unsets the root router on every way out, including the early return of a failed check.
        // Being declared after the router, the guard runs before the router is destroyed.
        const auto unset = qScopeGuard([] { AppRouter::setRoot(nullptr); });
        int asked = 0;
        QObject listener;
        EventBus::instance()->follow<SwitchToConversationEvent>(&listener, [&](const SwitchToConversationEvent &) { ++asked; });
        AiChatSession session;
        session.id = QStringLiteral("s-AV1001-2");
        session.avatarCode = kCode;
        session.businessType = 1;

        QVERIFY(router.push(QStringLiteral("/chat?avatarCode=") + kCode));
        openHistorySession(session, kCode);
        // The frame, the pushed chat and the picked session's chat make three. The location is
        // checked as well, since the page on top is a ChatPage even if the pick opened nothing.
        QCOMPARE(router.depth(), 3);
        QVERIFY(qobject_cast<ChatPage *>(router.currentPage()));
        const QUrlQuery query(QUrl(router.currentLocation()).query());
        QCOMPARE(query.queryItemValue(QStringLiteral("sessionId")), session.id);
        QCOMPARE(query.queryItemValue(QStringLiteral("avatarCode")), kCode);

        // The bus delivers in order: once the pane's request is heard, the first one would
        // have been heard before it.
        QVERIFY(router.pop() && router.pop());
        openHistorySession(session, kCode);
        QTRY_COMPARE(asked, 1);
        QCOMPARE(router.depth(), 1);
    }

    // The signed-out holder is handed to the view ready made, since the app itself is signed in.
    // The panel then shows its list with no rows, not an error or an endless loading view.
    void panelSignedOutShowsEmptyList()
    {
        auto cubit = std::make_unique<ChatHistoryCubit>(kCode, false, newRepo<AiChatRepository>());
        ChatHistoryView view(kCode, std::move(cubit));
        view.resize(824, 560);
        view.show();
        QTest::qWait(50);
        QVERIFY(view.content()->list()->showsList());
        QCOMPARE(view.content()->rows()->model()->rowCount(), 0);
        QCOMPARE(service.count("POST", path(kCode, "/ai/session/find-page-by-param")), 0);
    }

    // The chat page's history button: the panel opens, and a picked session loads.
    void chatPageOpensPanelAndLoadsPick()
    {
        ChatPageArgs args;
        args.avatarCode = kCode;
        args.conversationType = 1;
        args.conversationId = 7;
        auto page = std::make_unique<ChatPage>(args, ChatPageHolders{}, window.get());
        page->resize(900, 700);
        page->show();
        // The actions bar is not expected to be there as soon as the page is shown, so the case
        // waits for the header to become one before it looks for the button.
        QTRY_VERIFY(qobject_cast<ui::DesktopActionsBar *>(page->header()));
        auto *bar = qobject_cast<ui::DesktopActionsBar *>(page->header());
        QTest::mouseClick(bar->action(QStringLiteral("history")), Qt::LeftButton);
        ChatHistoryView *panel = nullptr;
        QTRY_VERIFY((panel = window->findChild<ChatHistoryView *>()));
        QTRY_COMPARE(panel->content()->rows()->model()->rowCount(), 10);
        // Emptied once the panel has its rows, so that the history request found below comes from
        // the pick and not from the page's own opening.
        service.clearLog();
        const QRect rect = panel->content()->rows()->visualRect(panel->content()->rows()->model()->index(1, 0));
        QTest::mouseClick(panel->content()->rows()->viewport(), Qt::LeftButton, {}, rect.center());
        // The panel has to close on a pick; the request that follows then carries the id of row 1,
        // "s-AV1001-1".
        QTRY_VERIFY(!window->findChild<ChatHistoryView *>());
        QTRY_VERIFY(service.lastRequest("GET", path(kCode, "/saa/chat/history")));
        QCOMPARE(service.lastRequest("GET", path(kCode, "/saa/chat/history"))->query.queryItemValue("sessionId"),
                 QStringLiteral("s-AV1001-1"));
    }

    // With conversation type 2 and a group id, the same "history" button opens the group's screen
    // instead of the avatar's panel, and the group id of the page goes into the request.
    void groupPageOpensGroupHistory()
    {
        ChatPageArgs args;
        args.avatarCode = kCode;
        args.conversationType = 2;
        args.conversationId = 9;
        args.groupId = QStringLiteral("g1");
        auto page = std::make_unique<ChatPage>(args, ChatPageHolders{}, window.get());
        page->resize(900, 700);
        page->show();
        QTRY_VERIFY(qobject_cast<ui::DesktopActionsBar *>(page->header()));
        QTRY_VERIFY(qobject_cast<ui::DesktopActionsBar *>(page->header())->action(QStringLiteral("history")));
        QTest::mouseClick(qobject_cast<ui::DesktopActionsBar *>(page->header())->action(QStringLiteral("history")),
                          Qt::LeftButton);
        GroupChatHistoryScreen *sheet = nullptr;
        QTRY_VERIFY((sheet = window->findChild<GroupChatHistoryScreen *>()));
        QTRY_COMPARE(sheet->content()->rows()->model()->rowCount(), 6);
        QCOMPARE(bodyOf(*service.lastRequest("POST", QStringLiteral("/api/v2/1/ai/session/group-session-history")))["groupId"],
                 "g1");
        QTest::mouseClick(sheet->frame()->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!window->findChild<GroupChatHistoryScreen *>());
    }

    // The desktop pages: no avatar, no search box and the empty texts; a new avatar's page
    // shows only its own list.
    void desktopPagesFollowAvatar()
    {
        HistoryPage none(std::nullopt);
        KeyMemoryPage noMemories(std::nullopt);
        QCOMPARE(none.searchEntry(), nullptr);
        QTest::qWait(50);
        QCOMPARE(none.list()->stateView()->shown(), ui::StateHandlerWidget::Shown::empty);
        QCOMPARE(noMemories.list()->stateView()->shown(), ui::StateHandlerWidget::Shown::empty);

        service.route("POST", path("OLD", "/ai/session/page-list"), [](const Request &r) {
            Response answer = slowPageAnswer(r, 400);
            return answer;
        });
        auto old = std::make_unique<HistoryPage>(QStringLiteral("OLD"));
        QVERIFY(old->searchEntry());
        // The page is destroyed while its answer is still 400 ms away, so that answer arrives when
        // the next page is already on show.
        old.reset();
        HistoryPage current(kCode);
        QTRY_COMPARE(current.cards()->rowCount(), 20);
        // 500 ms is past the old page's answer. That answer holds one record, so if it reached the
        // new list the count would no longer be 20.
        QTest::qWait(500);
        QCOMPARE(current.cards()->rowCount(), 20);
        // The line above a card carries the date in the form historyTimeLine() gives, such as
        // "1/3".
        QVERIFY(current.cards()->at(0).above.contains(u'/'));
    }

    void memoryDetailTexts()
    {
        const MemoryItem named(QJsonObject{{"name", "生日"}, {"content", "三月十二日"}, {"type_name", "个人信息"}});
        // Has neither a name nor a type: the card falls back to a general title, and its type line
        // stays empty instead of showing a label with nothing after it.
        const MemoryItem bare(QJsonObject{{"content", "只有内容"}});
        MemoryDetailCard a(named), b(bare);
        QCOMPARE(a.title(), QStringLiteral("生日"));
        QCOMPARE(a.typeLine(), QStringLiteral("类型: 个人信息"));
        QCOMPARE(b.title(), QStringLiteral("记忆详情"));
        QCOMPARE(b.typeLine(), QString());

        KeyMemoryPage page(kCode);
        page.resize(600, 600);
        page.show();
        QTRY_COMPARE(page.cards()->rowCount(), 4);
        const QModelIndex first = page.list()->listView()->model()->index(0, 0);
        QTest::mouseClick(page.list()->listView()->viewport(), Qt::LeftButton, {},
                          page.list()->listView()->visualRect(first).center());
        MemoryDetailCard *card = nullptr;
        QTRY_VERIFY((card = window->findChild<MemoryDetailCard *>()));
        QCOMPARE(card->title(), QStringLiteral("生日"));
        // The button is found by its object name, so renaming "memoryDetailClose" in the card
        // breaks this lookup.
        QTest::mouseClick(card->findChild<QPushButton *>(QStringLiteral("memoryDetailClose")), Qt::LeftButton);
        QTRY_VERIFY(!window->findChild<MemoryDetailCard *>());
    }

    // The search screen's body follows its state; a hit opens its session.
    void chatSearchScreenBody()
    {
        HistoryChatSearchScreen screen(kCode);
        screen.resize(824, 560);
        screen.show();
        // The body goes from "hint" to "results", back to "hint" on clearing and to "noMatch" for
        // a keyword without hits. Changes that depend on an answer are waited for; clearing has to
        // act at once and is checked directly.
        QCOMPARE(screen.shown(), QStringLiteral("hint"));
        QVERIFY(screen.bar()->clearButton()->isHidden());
        QTest::keyClicks(screen.bar()->field(), QStringLiteral("Weekly"));
        // The clear button follows the field's text, not the search: it is there right after
        // typing, before the 500 ms pause has ended.
        QVERIFY(!screen.bar()->clearButton()->isHidden());
        QTRY_COMPARE(screen.shown(), QStringLiteral("results"));
        QVERIFY(screen.cards()->rowCount() > 0);
        QCOMPARE(screen.cards()->at(0).keyword, QStringLiteral("Weekly"));
        QCOMPARE(screen.cards()->at(0).matched.size(), 2);
        QTest::mouseClick(screen.bar()->clearButton(), Qt::LeftButton);
        QCOMPARE(screen.bar()->field()->text(), QString());
        QCOMPARE(screen.shown(), QStringLiteral("hint"));
        QTest::keyClicks(screen.bar()->field(), QStringLiteral("zzz"));
        QTRY_COMPARE(screen.shown(), QStringLiteral("noMatch"));
        QCOMPARE(screen.message()->text(), QStringLiteral("未找到相关历史对话"));
    }

    // A failed search shows the kit's error view; its "重试" asks again for the same keyword.
    void chatSearchScreenFailure()
    {
        // The handler reads the flag at each request, so switching it changes the next answer
        // without registering the route again.
        auto failing = std::make_shared<bool>(true);
        service.route("POST", path("SFAIL", "/ai/session/search-content"), [failing](const Request &) {
            return *failing ? Response::envelope(QJsonValue::Null, 500, QStringLiteral("忙"))
                            : Response::envelope(QJsonArray{});
        });
        HistoryChatSearchScreen screen(QStringLiteral("SFAIL"));
        screen.resize(824, 560);
        screen.show();
        QTest::keyClicks(screen.bar()->field(), QStringLiteral("Weekly"));
        QTRY_COMPARE(screen.shown(), QStringLiteral("error"));
        QVERIFY(screen.failureView()->isVisible());
        QVERIFY(!screen.failureView()->message().isEmpty());
        *failing = false;
        screen.failureView()->retryButton()->click();
        // The retry succeeds with an empty list, so the screen moves from "error" to "noMatch".
        // Nothing was typed in between, and the two requests counted below are the failed search
        // and its repeat.
        QTRY_COMPARE(screen.shown(), QStringLiteral("noMatch"));
        QCOMPARE(service.requests("POST", path("SFAIL", "/ai/session/search-content")).size(), 2);
    }

};

// Creates the application object and runs the private slots in order, calling each "_data" slot to
// fill the rows of the case it is named after. The include below is needed because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(HistoryTest)
#include "history_test.moc"
