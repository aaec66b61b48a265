// The inspiration page: its holder against scripted answers of the fake service (the
// request bodies, paging, failures, answers of a tab no longer chosen) and the page
// offscreen (columns by width, the content by state, the tabs, the detail dialog).
#include "app/core/config/app_settings.h"
#include "app/core/utils/platform_utils.h"
#include "app/di/service_locator.h"
#include "app/presentation/frame/frame_neighbours.h"
#include "app/presentation/inspire/inspire_page.h"
#include "app/presentation/inspire/inspire_page_cubit.h"
#include "app/presentation/inspire/inspire_widgets.h"
#include "app/ui/kit/custom_tab_bar.h"
#include "fakeservice/fake_service.h"
#include "tests/support/focus_walk.h"
#include "tests/support/task_support.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace app;
using fakeservice::Request;
using fakeservice::Response;

namespace {

const QString kTypesPath = QStringLiteral("/api/v2/quimb/tool/types");
const QString kPagePath = QStringLiteral("/api/v2/quimb/tool/page");

// Builds one record as the tool page endpoint returns it. With bare set, the three descriptive
// members are left out altogether instead of sent empty, so a test can see them arrive as nullopt.
QJsonObject toolJson(qint64 id, qint64 type, bool bare = false)
{
    QJsonObject tool{{QStringLiteral("id"), id}, {QStringLiteral("title"), QStringLiteral("工具 %1").arg(id)},
                     {QStringLiteral("toolType"), type}};
    if (!bare) {
        tool.insert(QStringLiteral("description"), QStringLiteral("把零散的想法整理成清单"));
        tool.insert(QStringLiteral("sceneIntro"), QStringLiteral("写周报、做计划"));
        tool.insert(QStringLiteral("promptExample"), QStringLiteral("请把以下要点整理成周报：\n1. …"));
    }
    return tool;
}

}  // namespace

class InspireTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The order matters: the service must be running before its base URL can be put in the
    // environment, and the settings are reloaded last so that they are read with the variable
    // already set.
    void initTestCase()
    {
        m_fake = std::make_unique<fakeservice::FakeService>();
        QVERIFY(m_fake->start());
        qputenv("MIRELO_SERVICE_URL", m_fake->baseUrl().toString().toUtf8());
        AppSettings::reload();
    }
    void init()
    {
        // Clearing the log makes every test count its requests from zero; checks such as "one page
        // request so far" rely on it.
        m_fake->clearRoutes();
        m_fake->clearLog();
        m_pages = 3;
        m_failPages = false;
        m_slowType = -1;
        m_fake->route("GET", kTypesPath,
                      Response::envelope(QJsonArray{QJsonObject{{QStringLiteral("type"), 1}, {QStringLiteral("typeName"), QStringLiteral("写作")}},
                                                    QJsonObject{{QStringLiteral("type"), 2}, {QStringLiteral("typeName"), QStringLiteral("学习")}}}));
        // The handler runs for each request and reads the member flags then, so a test can change
        // the service's behaviour halfway through without registering the route again.
        m_fake->route("POST", kPagePath, [this](const Request &request) { return pageAnswer(request); });
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 720);
        m_window->show();
        // The detail dialog is later looked up among this window's children, so the root widget
        // has to be set before a test opens one.
        PlatformUtils::setRootWidget(m_window.get());
    }
    void cleanup()
    {
        // Runs the event loop briefly so that late events and deferred deletions are handled while
        // the window still exists. The root pointer is then cleared before the window goes, so it
        // never points at a destroyed widget.
        QTest::qWait(20);
        PlatformUtils::setRootWidget(nullptr);
        m_window.reset();
    }

    void requestBodies();
    void hasMoreByPages_data();
    void hasMoreByPages();
    void failedTypesLeaveOneTab();
    void failedPageShowsRetry();
    void answersOfAnEarlierTabAreDropped();
    void columnsByWidth_data();
    void columnsByWidth();
    void choosingATabLoadsItsType();
    void scrollingToTheEndLoadsTheNextPage();
    void bareToolAndTheUseButton();
    void theFrameBuildsAFreshPage();

private:
    // Answers a page request from its own body: the page number and the type asked for decide the
    // ids, so a test can tell from the tools it holds which request they came from.
    Response pageAnswer(const Request &request)
    {
        const QJsonObject body = request.json().toObject();
        if (m_failPages)
            return Response::envelope(QJsonValue::Null, 500, QStringLiteral("维护中"));
        const qint64 page = body.value(QStringLiteral("pageNo")).toInteger();
        // The tab without a type sends no toolType, which reads as 0 here, so its tools carry type
        // 0.
        const qint64 type = body.value(QStringLiteral("toolType")).toInteger(0);
        QJsonArray records;
        // A page always has 20 records, even beyond the last page, so the holder must stop asking
        // by itself. Ids follow type, page and index: type 2, page 1 gives 2100 to 2119, and no
        // type, page 2 gives 200 to 219.
        for (int i = 0; i < 20; ++i)
            records.append(toolJson(type * 1000 + page * 100 + i, type, i == 0 && m_bareFirst));
        QJsonObject data{{QStringLiteral("records"), records}, {QStringLiteral("current"), page}};
        if (m_pages >= 0)
            data.insert(QStringLiteral("pages"), m_pages);
        Response response = Response::envelope(data);
        // The default of -1 slows nothing, because the types asked for in these tests are 0 when
        // absent and 1 or 2 otherwise.
        if (type == m_slowType)
            response.delayMs = 300;
        return response;
    }
    // The parsed bodies of the page requests in the order they were logged; tests use last() for
    // the most recent one.
    QList<QJsonObject> pageBodies() const
    {
        QList<QJsonObject> bodies;
        for (const Request &r : m_fake->requests("POST", kPagePath))
            bodies.append(r.json().toObject());
        return bodies;
    }
    // The exact body a page request should have. Without a type the toolType key is absent, not
    // null, and since whole objects are compared, an extra or missing key fails the test.
    static QJsonObject body(qint64 page, std::optional<qint64> type = std::nullopt)
    {
        QJsonObject b{{QStringLiteral("pageNo"), page}, {QStringLiteral("pageSize"), 20}};
        if (type)
            b.insert(QStringLiteral("toolType"), *type);
        return b;
    }
    // A page over a holder of the test's, loaded from the start.
    std::unique_ptr<InspirePage> loadedPage(int width = 1000)
    {
        // The window is the page's parent, yet the test owns the page: the returned pointer is a
        // local of the test, so the page is deleted and leaves its parent before cleanup()
        // destroys the window.
        auto page = std::make_unique<InspirePage>(new InspirePageCubit(std::make_shared<InspireToolRepositoryImpl>()),
                                                  m_window.get());
        page->resize(width, 700);
        page->show();
        // The load is started but not awaited, so the page comes back before any answer has
        // arrived. Callers have to wait with QTRY_ checks before they read tools, tabs or content.
        page->cubit()->loadInitialData();
        return page;
    }

    // Declared before the window and so destroyed after it.
    std::unique_ptr<fakeservice::FakeService> m_fake;
    std::unique_ptr<QWidget> m_window;
    int m_pages = 3;  // negative: no "pages"
    bool m_failPages = false;
    bool m_bareFirst = false;
    qint64 m_slowType = -1;
};

void InspireTest::requestBodies()
{
    InspirePageCubit cubit(std::make_shared<InspireToolRepositoryImpl>());
    testing_support::run(cubit.loadInitialData());
    testing_support::run(cubit.loadContent(2));
    testing_support::run(cubit.loadContent(std::nullopt));
    // Choosing a tab starts at page 1 each time, and going back to the tab without a type drops
    // the toolType key again instead of keeping 2.
    QCOMPARE(pageBodies(), (QList<QJsonObject>{body(1), body(1, 2), body(1)}));
    QCOMPARE(cubit.state().toolTypes.size(), 2);
    QCOMPARE(cubit.state().selectedToolType, std::nullopt);
}

void InspireTest::hasMoreByPages_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QList<qint64>>("askedPages");
    QTest::newRow("one page") << 1 << QList<qint64>{1};
    QTest::newRow("three pages") << 3 << QList<qint64>{1, 2, 3};
    // Without a page count the holder must treat the first page as the last, although it came back
    // full with 20 records.
    QTest::newRow("no pages member") << -1 << QList<qint64>{1};
}

void InspireTest::hasMoreByPages()
{
    QFETCH(int, pages);
    QFETCH(QList<qint64>, askedPages);
    m_pages = pages;
    InspirePageCubit cubit(std::make_shared<InspireToolRepositoryImpl>());
    testing_support::run(cubit.loadContent(1));
    // Four further calls are more than any row has pages. With three pages, the first two fetch
    // pages 2 and 3 and the other two must send nothing, leaving 60 tools.
    for (int i = 0; i < 4; ++i)
        testing_support::run(cubit.loadMore());
    QList<qint64> asked;
    for (const QJsonObject &b : pageBodies()) {
        asked.append(b.value(QStringLiteral("pageNo")).toInteger());
        QCOMPARE(b.value(QStringLiteral("toolType")).toInteger(), qint64(1));
    }
    QCOMPARE(asked, askedPages);
    QCOMPARE(cubit.state().hasMore, false);
    QCOMPARE(cubit.state().tools.size(), askedPages.size() * 20);
    QCOMPARE(cubit.state().currentPage, askedPages.last());
}

void InspireTest::failedTypesLeaveOneTab()
{
    // Replaces the answer that init() registered for the types; the page request still succeeds.
    m_fake->route("GET", kTypesPath, Response::envelope(QJsonValue::Null, 500, QStringLiteral("类型不可用")));
    auto page = loadedPage();
    QTRY_COMPARE(page->shownContent(), 3);
    // A failure of the types alone is not reported: the tools are shown, under the one tab that
    // needs no type from the service.
    QCOMPARE(page->cubit()->state().errorMessage, std::nullopt);
    QCOMPARE(page->tabBar()->labels(), QStringList{QStringLiteral("全部灵感")});
}

void InspireTest::failedPageShowsRetry()
{
    m_failPages = true;
    auto page = loadedPage();
    // In these tests shownContent() is 1 after a failed page, when the retry button is used, and 3
    // once there are tools to list.
    QTRY_COMPARE(page->shownContent(), 1);
    QCOMPARE(page->cubit()->state().errorMessage, std::optional<QString>(QStringLiteral("维护中")));
    QCOMPARE(page->tabBar()->labels().size(), 3);  // the types arrived
    // Selects a type while the service still fails, so that the retry below has a selection to
    // keep.
    testing_support::run(page->cubit()->loadContent(2));
    QTRY_COMPARE(page->shownContent(), 1);
    // Takes effect at the next request, because pageAnswer() reads the flag each time it is
    // called.
    m_failPages = false;
    QTest::mouseClick(static_cast<QAbstractButton *>(page->retryButton()), Qt::LeftButton);
    QTRY_COMPARE(page->shownContent(), 3);
    QCOMPARE(pageBodies().last(), body(1, 2));  // the selected type again
}

void InspireTest::answersOfAnEarlierTabAreDropped()
{
    InspirePageCubit cubit(std::make_shared<InspireToolRepositoryImpl>());
    // A first page of tab 1 answering after tab 2's.
    m_slowType = 1;
    // Not awaited on purpose: the request for tab 1 has to be under way while tab 2 is chosen and
    // answered.
    cubit.loadContent(1);
    testing_support::run(cubit.loadContent(2));
    // Longer than the 300 ms delay, so the late answer has had time to arrive before the state is
    // checked. Twenty tools of type 2 mean that it neither replaced the list nor was added to it.
    QTest::qWait(400);
    QCOMPARE(cubit.state().selectedToolType, std::optional<qint64>(2));
    QCOMPARE(cubit.state().tools.first().toolType, std::optional<qint64>(2));
    QCOMPARE(cubit.state().tools.size(), 20);

    // A further page of tab 2 answering after tab 1 was chosen.
    m_slowType = 2;
    cubit.loadMore();
    // The flag is already up when the call returns, before any answer, which is what lets the
    // holder turn away a second request.
    QVERIFY(cubit.state().isLoadingMore);
    m_slowType = -1;
    testing_support::run(cubit.loadContent(1));
    QTRY_VERIFY(!cubit.state().isLoadingMore);
    QCOMPARE(cubit.state().tools.size(), 20);
    QCOMPARE(cubit.state().tools.last().toolType, std::optional<qint64>(1));
    // Still page 1 of the new tab: a further page of the old one must not move the page count on
    // either.
    QCOMPARE(cubit.state().currentPage, qint64(1));

    // Nothing reaches a closed holder.
    m_slowType = 1;
    cubit.loadMore();
    cubit.close();
    // Waits beyond the delay so that the answer would have come by now. The state can still be
    // read after close() and must be as it was.
    QTest::qWait(400);
    QCOMPARE(cubit.state().tools.size(), 20);
}

void InspireTest::columnsByWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("scrolls");
    // Below the minimum width the page keeps its 560 pixels and scrolls sideways, so the columns
    // are worked out from 560 and not from 500.
    QTest::newRow("500: shown at 560") << 500 << 2 << true;
    QTest::newRow("700") << 700 << 2 << false;
    QTest::newRow("750") << 750 << 3 << false;
}

void InspireTest::columnsByWidth()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(bool, scrolls);
    auto page = loadedPage(width);
    QTRY_COMPARE(page->shownContent(), 3);
    QCOMPARE(page->grid()->columns(), columns);
    QCOMPARE(page->horizontalScroll()->horizontalScrollBar()->maximum() > 0, scrolls);
    // The content takes the page's width but never less than the minimum: 500 gives 560, while 700
    // stays 700.
    QCOMPARE(page->horizontalScroll()->widget()->width(), std::max(width, InspirePage::minimumPageWidth));
    const QRect first = page->grid()->cellRect(0);
    QCOMPARE(first.topLeft(), QPoint(24, 16));
    QCOMPARE(first.height(), 170);
    // The cell whose index equals the number of columns is the first of the second row, so its top
    // is the upper margin of 16, one card of 170 and a gap of 20, which makes 206.
    QCOMPARE(page->grid()->cellRect(columns).top(), 16 + 170 + 20);
    // Only the rows near the view have cards.
    QVERIFY(page->grid()->activeCards() < 20);
    testing_support::grabToPng(page.get(), QStringLiteral("inspire_%1").arg(width));
}

void InspireTest::choosingATabLoadsItsType()
{
    auto page = loadedPage();
    QTRY_COMPARE(page->tabBar()->labels().size(), 3);
    QTRY_COMPARE(page->shownContent(), 3);
    ui::TabController *controller = page->tabController();
    QCOMPARE(m_fake->count("POST", kPagePath), 1);  // the new controller loaded nothing
    // Index 0 is the tab for all tools, so index 2 is the second type the service listed, type 2.
    QTest::mouseClick(static_cast<QAbstractButton *>(page->tabBar()->tab(2)), Qt::LeftButton);
    // The request must have reached the log before the last body is read, or the check would see
    // the first load's.
    QTRY_COMPARE(m_fake->count("POST", kPagePath), 2);
    QCOMPARE(pageBodies().last(), body(1, 2));
    // Only a change of the tab list may replace the controller; choosing a tab keeps it.
    QCOMPARE(page->tabController(), controller);
    // The tab change emptied the list before it asked: the next list is the new type's.
    QTRY_VERIFY_WITH_TIMEOUT(!page->cubit()->state().tools.isEmpty(), 30000);
    QCOMPARE(page->cubit()->state().tools.first().toolType, std::optional<qint64>(2));
}

void InspireTest::scrollingToTheEndLoadsTheNextPage()
{
    auto page = loadedPage();
    QTRY_COMPARE(page->shownContent(), 3);
    QScrollBar *bar = page->grid()->verticalScrollBar();
    // Without this much to scroll, the position set next would be negative and would be clamped to
    // the top, already within the near-end distance.
    QVERIFY(bar->maximum() > InspireToolGrid::nearEndDistance);
    bar->setValue(bar->maximum() - InspireToolGrid::nearEndDistance - 10);  // not yet near the end
    // Gives an unwanted request time to show up in the log before it is counted.
    QTest::qWait(50);
    QCOMPARE(m_fake->count("POST", kPagePath), 1);
    bar->setValue(bar->maximum());
    QTRY_COMPARE(page->cubit()->state().tools.size(), 40);
    QCOMPARE(pageBodies().last(), body(2));
}

void InspireTest::bareToolAndTheUseButton()
{
    m_bareFirst = true;
    auto page = loadedPage();
    // Cards are built only for rows near the view, so the first one has to be waited for.
    QTRY_VERIFY(page->grid()->cardAt(0));
    const InspireTool bare = page->grid()->cardAt(0)->tool();
    QCOMPARE(bare.description, std::nullopt);
    testing_support::grabToPng(page.get(), QStringLiteral("inspire_bare_card"));
    const int before = m_fake->requests().size();

    bool closed = false;
    // The tool and the flag are passed as parameters and not captured: a coroutine keeps its
    // parameters in its frame, while the captures of a temporary lambda are gone once the full
    // expression ends. The flag is set only after the dialog's show() finishes.
    [](InspireTool tool, bool *closed) -> QCoro::Task<> {
        co_await InspireToolDetailDialog::show(std::move(tool));
        *closed = true;
    }(bare, &closed);
    InspireToolDetailDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = m_window->findChild<InspireToolDetailDialog *>()));
    // A tool without the optional texts gets no section boxes at all, not empty ones.
    QCOMPARE(dialog->findChildren<QWidget *>(QStringLiteral("inspireSectionBox")).size(), 0);
    // The window is 720 high, so the dialog may take up to 640 and leaves at least 80 free.
    QVERIFY(dialog->height() <= 720 - 80);
    QCOMPARE(testing_support::unnamedTabStops(dialog), QStringList());
    QCOMPARE(testing_support::unnamedTabStops(page.get()), QStringList());
    testing_support::grabToPng(m_window.get(), QStringLiteral("inspire_dialog_bare"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("inspireUse")), Qt::LeftButton);
    QTRY_VERIFY(closed);
    // Opening the dialog and pressing its button costs no request of any kind, so the whole log is
    // compared and not only the page route.
    QCOMPARE(m_fake->requests().size(), before);
}

void InspireTest::theFrameBuildsAFreshPage()
{
    // No repository is handed to the frame's page here, so the factory has to be registered before
    // the page is built.
    serviceLocator().registerFactory<InspireToolRepository>([]() -> std::unique_ptr<InspireToolRepository> {
        return std::make_unique<InspireToolRepositoryImpl>();
    });
    std::unique_ptr<QWidget> first(FrameNeighbours::current().inspirePage());
    auto *page = qobject_cast<InspirePage *>(first.get());
    QVERIFY(page);
    QTRY_COMPARE(page->shownContent(), 3);  // it loads by itself
    // A QPointer turns null when its object is destroyed, which shows that the holder goes away
    // together with its page.
    QPointer<InspirePageCubit> holder(page->cubit());
    first.reset();
    QVERIFY(!holder);
    std::unique_ptr<QWidget> second(FrameNeighbours::current().inspirePage());
    QTRY_COMPARE(m_fake->count("POST", kPagePath), 2);  // a new holder loads from the start
    // Its answer is in before the test ends: a request in flight at exit races the network
    // thread against the application's teardown.
    QTRY_COMPARE(qobject_cast<InspirePage *>(second.get())->shownContent(), 3);
}

QTEST_MAIN(InspireTest)
#include "inspire_test.moc"
