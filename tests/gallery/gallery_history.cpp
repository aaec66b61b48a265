// The history screens: the chat page's history panels (avatar and group) over the window,
// the chat history's content search, the avatar history and its search, the key memories,
// and the desktop history and key-memory pages with the memory detail dialog.

#include "tests/gallery/gallery.h"

#include "app/core/network/http_client.h"
#include "app/core/utils/clock.h"
#include "app/core/utils/page_dialog.h"
#include "app/presentation/history/history_rows.h"
#include "app/presentation/history/history_views.h"
#include "fakeservice/fake_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

using namespace app;

namespace gallery_history {

// The dialogs of the window scenes are mostly 824 by 560. Centred in 1000 by 700, that leaves 88
// on the left and right and 70 above and below.
const QSize kWindow(1000, 700);
const QSize kPhone(390, 760);
const QSize kDesktopPage(760, 640);

// Points at a loopback port where normally nothing listens. Scenes built on it take their content
// from the state emitted by hand, not from a reply, and each call makes its own client.
std::shared_ptr<HttpClient> nowhere() { return std::make_shared<HttpClient>(QStringLiteral("http://127.0.0.1:9/api/v2")); }

// The content search's service: hits for any keyword but "失败" (a failure) and "等待" (no answer).
QString searchService()
{
    // One service is started on the first call and shared by all the search scenes. It is not
    // deleted, so the returned address stays usable for as long as the process runs.
    static fakeservice::FakeService *service = nullptr;
    if (!service) {
        service = new fakeservice::FakeService;
        service->start();
        service->route("POST", QStringLiteral("/api/v2/*/ai/session/search-content"), [](const fakeservice::Request &r) {
            // A body without a string keyword yields an empty string here. That matches none of
            // the special words below, so it gets the normal hits.
            const QString keyword = r.json().toObject().value(QStringLiteral("keyword")).toString();
            if (keyword == QStringLiteral("失败"))
                return fakeservice::Response::envelope(QJsonValue::Null, 500, QStringLiteral("搜索服务暂时不可用，请稍后再试"));
            // A third special word: the request succeeds but its list is empty, which keeps
            // "nothing found" distinct from the failure above.
            if (keyword == QStringLiteral("无结果"))
                return fakeservice::Response::envelope(QJsonArray{});
            if (keyword == QStringLiteral("等待")) {
                // This r hides the request parameter of the same name, which is no longer needed
                // because the keyword has already been read.
                fakeservice::Response r;
                r.stall = true;
                return r;
            }
            // The title doubles as the session id, so two hits need different titles to have
            // different ids. The summary sits one level deeper, under summaryContent and then
            // content.
            auto hit = [](const QString &title, const QString &summary, QJsonArray messages) {
                return QJsonObject{{QStringLiteral("session"), QJsonObject{{QStringLiteral("id"), title},
                                                                           {QStringLiteral("title"), title},
                                                                           {QStringLiteral("summaryContent"),
                                                                            QJsonObject{{QStringLiteral("content"), summary}}}}},
                                   {QStringLiteral("messages"), messages}};
            };
            auto message = [](const QString &text) { return QJsonObject{{QStringLiteral("content"), text}}; };
            // The hits differ in what there is to highlight and to cut off. The first has the word
            // in several cases and inside longer words such as "planned" and "planner", the second
            // has it at the very end of a long title, and the third has an empty summary and no
            // messages.
            return fakeservice::Response::envelope(QJsonArray{
                hit(QStringLiteral("Plan the launch: planning notes and the PLAN"),
                    QStringLiteral("We planned the launch week by week; the plan keeps the team on one page, "
                                   "and the planner tracks every open question until the release goes out. ")
                        + gallery::longEnglish(),
                    {message(QStringLiteral("Can you help me plan the launch?")),
                     message(QStringLiteral("Here is a plan in three steps: plan, review, ship. ") + gallery::longEnglish())}),
                hit(gallery::longChinese() + QStringLiteral("（plan）"), gallery::longChinese() + gallery::longChinese(),
                    {message(QStringLiteral("周末的 plan 是去爬山"))}),
                hit(QStringLiteral("没有摘要的 plan"), QString(), {})});
        });
    }
    // The prefix belongs to the base address, as it does in nowhere(), and together with the
    // request path it has to match the route registered above.
    return service->baseUrl().toString() + QStringLiteral("/api/v2");
}

// The age is counted back from now, so relative times look the same on whatever day the gallery
// runs. An empty summaryTitle is not assigned, which leaves the field absent instead of present
// and blank.
AiChatSession session(int n, const QString &title, qint64 ageMinutes, const QString &summaryTitle = QString())
{
    AiChatSession s;
    s.id = QStringLiteral("s%1").arg(n);
    s.title = title;
    // Minutes become seconds: an age of 12 moves the time back by 720 seconds. The result is local
    // time, written below as text without a zone.
    const QDateTime at = QDateTime::currentDateTime().addSecs(-ageMinutes * 60);
    s.createTime = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!summaryTitle.isEmpty())
        s.summaryTitle = summaryTitle;
    return s;
}

// Sessions whose createTime is epoch milliseconds, as the avatar history reads it.
AiChatSession stamped(int n, const QString &title, qint64 ageMinutes, const QString &summaryTitle = QString(),
                      const QString &summary = QString())
{
    AiChatSession s = session(n, title, ageMinutes, summaryTitle);
    // Replaces the formatted text that session() wrote with milliseconds as a decimal string. An
    // age of 30 minutes subtracts 1800000.
    s.createTime = QString::number(QDateTime::currentMSecsSinceEpoch() - ageMinutes * 60000);
    // As with the summary title, an empty summary leaves the field unset, so a scene can show a
    // row that has none.
    if (!summary.isEmpty())
        s.summaryContent = SessionSummaryContentDTO{summary, std::nullopt, std::nullopt};
    return s;
}

QList<AiChatSession> panelSessions()
{
    // The ages run from now through 12 minutes, 3 hours and 2 days to 40 days, so the rows fall
    // into different time ranges. The fifth is 7 days and 60 minutes old, which puts it just past
    // a full week. The sixth has a title that is present but empty.
    return {session(1, QStringLiteral("周末去哪里爬山"), 0),
            session(2, gallery::longChinese(), 12),
            session(3, gallery::longEnglish(), 60 * 3),
            session(4, QStringLiteral("一二三四五六七八九十一二三四五六七八九十"), 60 * 24 * 2),
            session(5, QStringLiteral("Weekly planning for the product launch"), 60 * 24 * 7 + 60),
            session(6, QString(), 60 * 24 * 30),
            session(7, QStringLiteral("读书会的下一本书"), 60 * 24 * 40)};
}

QList<AiChatSession> historySessions()
{
    // Built with stamped() because this screen reads createTime as milliseconds. The rows go from
    // newest to oldest, and the last one passes an empty summary title, so it has none.
    return {stamped(1, QStringLiteral("周末去哪里爬山"), 30, QStringLiteral("总结：两条路线，周六出发")),
            stamped(2, gallery::longChinese(), 60 * 5, gallery::longChinese()),
            stamped(3, gallery::longEnglish(), 60 * 24, gallery::longEnglish()),
            [] {
                // stamped() would leave an empty title in place. Resetting it makes the title
                // absent, which is a different case from the blank title in panelSessions().
                AiChatSession s = stamped(4, QString(), 60 * 24 * 3);
                s.title.reset();
                return s;
            }(),
            stamped(5, QStringLiteral("学习日语的计划"), 60 * 24 * 9, QString())};
}

QList<AiChatSession> searchSessions()
{
    // The first row contains the searched word 周末 in its title, summary title and summary. The
    // second has a summary but no summary title. The scene that uses these states a total of 3, so
    // the two must be changed together.
    return {stamped(1, QStringLiteral("周末去哪里爬山"), 30, QStringLiteral("总结：周末爬山的两条路线"),
                    QStringLiteral("我们比较了两条路线：一条适合新手，一条风景更好；最后决定周六早上七点出发。")),
            stamped(2, gallery::longEnglish(), 60, QString(), gallery::longEnglish() + QStringLiteral(" ") + gallery::longEnglish()),
            stamped(3, gallery::longChinese(), 90, gallery::longChinese(), gallery::longChinese() + gallery::longChinese())};
}

QList<MemoryItem> memories()
{
    // Empty arguments are left out of the JSON object instead of being inserted as blank strings,
    // so the item is built as if the service had not sent that key.
    auto memory = [](const QString &name, const QString &content, const QString &type) {
        QJsonObject o;
        if (!name.isEmpty())
            o.insert(QStringLiteral("name"), name);
        if (!content.isEmpty())
            o.insert(QStringLiteral("content"), content);
        if (!type.isEmpty())
            o.insert(QStringLiteral("type_name"), type);
        return MemoryItem(o);
    };
    // The order matters to the detail scenes, which pick by index: 1 has long text in name and
    // content, and 2 has no name. The last item has no type. Scenes showing the full list give 4
    // as the total.
    return {memory(QStringLiteral("生日"), QStringLiteral("用户的生日是三月十二日"), QStringLiteral("个人信息")),
            memory(gallery::longChinese(), gallery::longChinese() + gallery::longChinese(), QStringLiteral("兴趣")),
            memory(QString(), QStringLiteral("提到过下个月要搬家到杭州"), QStringLiteral("计划")),
            memory(gallery::longEnglish(), gallery::longEnglish() + QStringLiteral(" ") + gallery::longEnglish(), QString())};
}

// The window with a page dialog over it.
QWidget *overWindow(QWidget *page, QSize box)
{
    auto *window = new QWidget;
    // With auto fill on, Qt paints the palette's Window colour behind the dialog, so the grey set
    // below becomes the backdrop.
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(0xF4, 0xF5, 0xF7));
    window->setPalette(pal);
    // The window is the dialog's parent, so the caller receives one widget that owns the rest.
    auto *dialog = new PageDialog(window, page, box);
    dialog->show();
    return window;
}

// A row index of -1 means no gesture. The state is emitted before the view is built, so the view
// starts from it, while slide and hover are replayed later because they need rows that already
// exist.
QWidget *panel(ChatHistoryState state, int slideRow = -1, int hoverRow = -1, bool phone = false)
{
    auto cubit = std::make_unique<ChatHistoryCubit>(QStringLiteral("AV1"), true, std::make_shared<AiChatRepositoryImpl>(nowhere()));
    cubit->emit(std::move(state));
    auto *view = new ChatHistoryView(QStringLiteral("AV1"), std::move(cubit));
    if (slideRow >= 0) {
        SessionRowListView *rows = view->content()->rows();
        // A zero timer runs once control is back in the event loop, after this function has placed
        // the view in its window. Passing rows as the context drops the call if the list is
        // destroyed first.
        QTimer::singleShot(0, rows, [rows, slideRow] {
            ui::SlideController *slide = rows->slide(slideRow);
            // Replays a swipe: the move comes first and then the release, both negative and so in
            // the same direction. The slide is used directly, so slideRow has to be a row of the
            // given sessions.
            slide->dragUpdate(-90);
            slide->dragEnd(-800);
        });
    }
    if (hoverRow >= 0) {
        SessionRowListView *rows = view->content()->rows();
        QTimer::singleShot(0, rows, [rows, hoverRow] {
            // The row's rectangle is in viewport coordinates and is only meaningful once the list
            // has been laid out, hence the delay. Its centre serves as the pointer position.
            const QPoint at = rows->visualRect(rows->model()->index(hoverRow, 0)).center();
            QMouseEvent move(QEvent::MouseMove, at, rows->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            // The event goes straight to the viewport, where a list view receives its mouse input,
            // and the real pointer does not move. sendEvent returns only after delivery, so an
            // event on the stack is enough.
            QCoreApplication::sendEvent(rows->viewport(), &move);
        });
    }
    // Both forms get the same box size; the phone form asks for a sheet instead of the centred
    // window scene.
    if (phone)
        return gallery::overPhoneWindow(view, {824, 560}, PageDialogForm::sheet);
    return overWindow(view, {824, 560});
}

QWidget *groupPanel(GroupChatHistoryState state, bool phone = false)
{
    // The group cubit needs two repositories, and each gets its own client. As in panel(), the
    // state is set while the cubit is still held here, before ownership passes to the screen.
    auto cubit = std::make_unique<GroupChatHistoryCubit>(std::make_shared<AiChatRepositoryImpl>(nowhere()), QStringLiteral("g1"),
                                                         std::make_shared<GroupChatRepositoryImpl>(nowhere()));
    cubit->emit(std::move(state));
    auto *screen = new GroupChatHistoryScreen(QStringLiteral("g1"), std::move(cubit));
    if (phone)
        return gallery::overPhoneWindow(screen, {824, 560}, PageDialogForm::sheet);
    return overWindow(screen, {824, 560});
}

QWidget *contentSearch(const QString &typed)
{
    // Unlike the other builders, this one emits no state. It talks to the local search service, so
    // results, errors and loading come from the cubit's own work.
    auto cubit = std::make_unique<HistoryChatSearchCubit>(
        std::make_shared<AiChatRepositoryImpl>(std::make_shared<HttpClient>(searchService())), QStringLiteral("AV1"));
    HistoryChatSearchCubit *c = cubit.get();
    auto *screen = new HistoryChatSearchScreen(QStringLiteral("AV1"), std::move(cubit));
    // The text is set after the screen exists, so the change arrives as typing would. With an
    // empty string the field is left untouched, which is what the hint scene needs.
    if (!typed.isEmpty())
        c->controller()->setText(typed);
    return overWindow(screen, {824, 560});
}

QWidget *avatarHistory(HistoryState state)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    // The cubit is a child of the holder and the screen gets a plain pointer to it, so both go
    // away together with the returned widget. historyPage() differs in that it hands the cubit
    // over.
    auto *cubit = new HistoryCubit(std::make_shared<AiChatRepositoryImpl>(nowhere()), holder);
    cubit->emit(std::move(state));
    layout->addWidget(new HistoryScreen(QStringLiteral("AV1"), cubit));
    return holder;
}

QWidget *avatarSearch(const QString &typed, HistorySearchState state)
{
    auto cubit = std::make_unique<HistorySearchCubit>(std::make_shared<AiChatRepositoryImpl>(nowhere()), QStringLiteral("AV1"));
    // The text is set first and the state emitted second, so whatever the text change does to the
    // state at once is overwritten by the one the scene asks for.
    cubit->controller()->setText(typed);
    cubit->emit(std::move(state));
    return new HistorySearchView(QStringLiteral("AV1"), std::move(cubit));
}

// The same cubit and state feed either layout; desktop only decides which widget takes ownership
// of them.
QWidget *keyMemories(KeyMemoryState state, bool desktop)
{
    auto cubit = std::make_unique<KeyMemoryCubit>(std::make_shared<MemoryRepositoryImpl>(nowhere()));
    cubit->emit(std::move(state));
    if (desktop)
        return new KeyMemoryPage(QStringLiteral("AV1"), std::move(cubit));
    return new KeyMemoryView(QStringLiteral("AV1"), std::move(cubit));
}

// A missing code stands for no avatar being chosen, which is a separate case from an avatar with
// no records.
QWidget *historyPage(std::optional<QString> code, HistoryState state)
{
    auto cubit = std::make_unique<HistoryCubit>(std::make_shared<AiChatRepositoryImpl>(nowhere()));
    cubit->emit(std::move(state));
    return new HistoryPage(code, std::move(cubit));
}

HistoryState historyWith(QList<AiChatSession> records, bool loading = false, QString error = {})
{
    HistoryState s;
    // Read before the move on the next line, since a moved-from list no longer has a reliable
    // size. The total is 5 above the loaded count: five records give 10, so more seem to remain,
    // and an empty list still gives 5.
    s.total = records.size() + 5;
    s.records = std::move(records);
    s.isLoading = loading;
    s.error = std::move(error);
    return s;
}

const bool added = [] {
    // Scenes capture this text by copy. It is local to the registering function, so a reference
    // would dangle in a builder called after that function has returned.
    const QString longError = QStringLiteral("网络连接失败，请检查网络设置后重试（错误代码 503）");
    // The avatar chat history panel.
    gallery::add("history", "panel_first_load", kWindow, [] { return panel(ChatHistoryState{}.copyWith({.isRefreshing = true})); });
    // No sessions are supplied, so this shows the isLoading flag by itself, as the scene before it
    // does for isRefreshing.
    gallery::add("history", "panel_loading_more", kWindow, [] { return panel(ChatHistoryState{}.copyWith({.isLoading = true})); }, 100);
    gallery::add("history", "panel_error", kWindow, [longError] {
        return panel(ChatHistoryState{}.copyWith({.hasError = true, .error = longError}));
    });
    gallery::add("history", "panel_data", kWindow, [] { return panel(ChatHistoryState{}.copyWith({.sessions = panelSessions()})); });
    gallery::add("history", "panel_row_slid", kWindow,
                 [] { return panel(ChatHistoryState{}.copyWith({.sessions = panelSessions()}), 1); }, 400);
    // The first -1 leaves the slide out, and 2 hovers the third row, the one with the long English
    // title.
    gallery::add("history", "panel_row_hovered", kWindow,
                 [] { return panel(ChatHistoryState{}.copyWith({.sessions = panelSessions()}), -1, 2); }, 100);
    // The group's history sheet.
    gallery::add("history", "group_empty", kWindow, [] { return groupPanel({}); });
    // Only the flag is set, with no text, whereas the avatar panel's error scene supplies a
    // message as well.
    gallery::add("history", "group_error", kWindow, [] { return groupPanel(GroupChatHistoryState{}.copyWith({.hasError = true})); });
    gallery::add("history", "group_data", kWindow, [] {
        QList<GroupChatHistorySession> rows;
        // The group rows are converted from the avatar panel's sessions, so both panels show the
        // same titles and ages. With hasMore false there is no further page to ask for.
        for (const AiChatSession &s : panelSessions())
            rows.append(GroupChatHistorySession::fromSession(s));
        return groupPanel(GroupChatHistoryState{}.copyWith({.sessions = rows, .hasMore = false}));
    });
    gallery::add("history", "phone_panel_sheet", gallery::kPhoneWindow,
                 [] { return panel(ChatHistoryState{}.copyWith({.sessions = panelSessions()}), -1, -1, true); });
    gallery::add("history", "phone_group_sheet", gallery::kPhoneWindow, [] {
        QList<GroupChatHistorySession> rows;
        for (const AiChatSession &s : panelSessions())
            rows.append(GroupChatHistorySession::fromSession(s));
        return groupPanel(GroupChatHistoryState{}.copyWith({.sessions = rows, .hasMore = false}), true);
    });
    // The content search.
    gallery::add("history", "search_hint", kWindow, [] { return contentSearch(QString()); });
    // Each waits for the answer to its word (or, loading, for the request to go out).
    const auto searched = [](const QString &word, auto answered) {
        // The word and the check are captured by value because the returned function is called
        // later, possibly many times, after searched() has returned.
        return [word, answered](QWidget *view) {
            const auto *screen = gallery::find<HistoryChatSearchScreen>(view);
            const HistoryChatSearchState &s = screen->cubit()->state();
            // The keyword is compared first, so a state left from before the search, or from
            // another word, does not count as ready.
            return s.keyword == word && answered(s);
        };
    };
    // Says only that nothing is loading; the keyword comparison in searched() is what ties it to
    // the right search.
    const auto done = [](const HistoryChatSearchState &s) { return !s.isLoading; };
    // The text is typed with spaces around it but awaited as "plan", so the scene becomes ready
    // only if the cubit trims the keyword.
    gallery::addWhenReady("history", "search_hits", kWindow, [] { return contentSearch(QStringLiteral(" plan ")); },
                          searched(QStringLiteral("plan"), [](const HistoryChatSearchState &s) { return !s.results.isEmpty(); }), 100);
    // The service gives no answer to this word, so waiting for loading to end would not succeed.
    // The scene is ready as soon as loading has begun.
    gallery::addWhenReady("history", "search_loading", kWindow, [] { return contentSearch(QStringLiteral("等待")); },
                          searched(QStringLiteral("等待"), [](const HistoryChatSearchState &s) { return s.isLoading; }), 100);
    gallery::addWhenReady("history", "search_error", kWindow, [] { return contentSearch(QStringLiteral("失败")); },
                          searched(QStringLiteral("失败"), [](const HistoryChatSearchState &s) {
                              // The message is optional, so its presence is tested before it is
                              // read.
                              return s.errorMessage && !s.errorMessage->isEmpty();
                          }), 100);
    gallery::addWhenReady("history", "search_no_match", kWindow, [] { return contentSearch(QStringLiteral("无结果")); },
                          searched(QStringLiteral("无结果"), done), 100);
    // The avatar history, phone layout.
    gallery::add("history", "avatar_history_loading", kPhone, [] { return avatarHistory(historyWith({}, true)); }, 100);
    gallery::add("history", "avatar_history_empty", kPhone, [] { return avatarHistory(historyWith({})); });
    gallery::add("history", "avatar_history_error", kPhone, [longError] { return avatarHistory(historyWith({}, false, longError)); });
    gallery::add("history", "avatar_history_data", kPhone, [] { return avatarHistory(historyWith(historySessions())); });
    gallery::add("history", "avatar_search_empty", kPhone, [] { return avatarSearch(QString(), {}); });
    gallery::add("history", "avatar_search_data", kPhone, [] {
        // The keyword appears twice, once as the text in the field and once in the state, because
        // nothing here performs the search that would link them.
        return avatarSearch(QStringLiteral("周末"), HistorySearchState{}.copyWith({.records = searchSessions(), .total = 3,
                                                                                   .keyword = QStringLiteral("周末")}));
    });
    gallery::add("history", "avatar_search_loading", kPhone, [] {
        return avatarSearch(QStringLiteral("周末"), HistorySearchState{}.copyWith({.isLoading = true, .keyword = QStringLiteral("周末")}));
    }, 100);
    gallery::add("history", "avatar_search_error", kPhone, [longError] {
        return avatarSearch(QStringLiteral("周末"), HistorySearchState{}.copyWith({.errorMessage = longError, .keyword = QStringLiteral("周末")}));
    });
    gallery::add("history", "key_memory_loading", kPhone, [] { return keyMemories({.isLoading = true}, false); }, 100);
    gallery::add("history", "key_memory_error", kPhone, [longError] { return keyMemories({.error = longError}, false); });
    gallery::add("history", "key_memory_empty", kPhone, [] { return keyMemories({}, false); });
    gallery::add("history", "key_memory_data", kPhone, [] {
        // The total equals the number of items in memories(), so the list counts as complete.
        return keyMemories({.records = memories(), .total = 4}, false);
    });
    // The desktop pages.
    gallery::add("history", "page_no_avatar", kDesktopPage, [] { return historyPage(std::nullopt, {}); });
    gallery::add("history", "page_loading", kDesktopPage, [] { return historyPage(QStringLiteral("AV1"), historyWith({}, true)); }, 100);
    gallery::add("history", "page_error", kDesktopPage, [longError] {
        return historyPage(QStringLiteral("AV1"), historyWith({}, false, longError));
    });
    gallery::add("history", "page_data", kDesktopPage, [] { return historyPage(QStringLiteral("AV1"), historyWith(historySessions())); });
    gallery::add("history", "memory_page_empty", kDesktopPage, [] { return keyMemories({}, true); });
    gallery::add("history", "memory_page_loading", kDesktopPage, [] { return keyMemories({.isLoading = true}, true); }, 100);
    gallery::add("history", "memory_page_error", kDesktopPage, [longError] { return keyMemories({.error = longError}, true); });
    gallery::add("history", "memory_page_data", kDesktopPage, [] { return keyMemories({.records = memories(), .total = 4}, true); });
    gallery::add("history", "memory_detail", kWindow, [] {
        // The item is copied, because at() returns a reference into a temporary list that is gone
        // after this statement. The card and its preferred height are then computed from the same
        // item, so the box fits the text.
        const MemoryItem m = memories().at(1);
        return overWindow(new MemoryDetailCard(m), {400, MemoryDetailCard::preferredHeight(m)});
    });
    gallery::add("history", "memory_detail_untitled", kWindow, [] {
        // Index 2 is the item built without a name, which gives the detail card its untitled form.
        const MemoryItem m = memories().at(2);
        return overWindow(new MemoryDetailCard(m), {400, MemoryDetailCard::preferredHeight(m)});
    });
    return true;
}();

}  // namespace gallery_history
