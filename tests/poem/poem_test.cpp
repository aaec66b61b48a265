// Today's poem: one successful fetch per run, closing only after the seen report, and the
// card's two looks.
#include "app/core/config/app_settings.h"
#include "app/data/repositories/soul_repository.h"
#include "app/presentation/poem/daily_poem_cubit.h"
#include "app/presentation/poem/daily_poem_widget.h"
#include "fakeservice/fake_service.h"
#include "tests/poem/poem_tests.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <qcoro/qcorotask.h>

using namespace app;
using fakeservice::Response;

namespace {

QString todayPath() { return QStringLiteral("/api/v2/soul/daily-poem/today"); }
QString clickPath() { return QStringLiteral("/api/v2/soul/daily-poem/update-click-status"); }

// Builds the poem part of an answer. The id is sent as text although the tests expect the number
// 42, so reading it has to include the conversion.
QJsonObject poemJson(bool clicked, QJsonValue imageUrl = QStringLiteral("/files/p.png"))
{
    QJsonObject o{{QStringLiteral("id"), QStringLiteral("42")},
                  {QStringLiteral("poem"), QStringLiteral("远方的路")},
                  {QStringLiteral("isClicked"), clicked}};
    // Undefined leaves the key out, while Null is inserted as an explicit null. The visibility
    // rows rely on this to cover both cases separately.
    if (!imageUrl.isUndefined())
        o.insert(QStringLiteral("imageUrl"), imageUrl);
    return o;
}

}  // namespace

// Runs the poem state holder against a local fake service and checks both its state and the
// requests that arrived. The service is shared by the whole class, but each test builds its own
// cubit, so the rule of one fetch per run starts afresh every time. The last test leaves the
// service aside and looks at the card widget alone.
class PoemTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_fake = std::make_unique<fakeservice::FakeService>();
        QVERIFY(m_fake->start());
        // The address is taken after start() and put into the environment before the settings are
        // reloaded; a reload before that would miss it.
        qputenv("MIRELO_SERVICE_URL", m_fake->baseUrl().toString().toUtf8());
        AppSettings::reload();
    }
    void init()
    {
        // Runs before each test function and each data row, so the request counts in the checks
        // start from 0.
        m_fake->clearRoutes();
        m_fake->clearLog();
        // A default answer for the seen report. A test that needs another one registers its own
        // for the same path.
        m_fake->route("POST", clickPath(), Response::envelope(QJsonValue::Null));
    }

    void fetchesOncePerRun()
    {
        m_fake->route("POST", todayPath(), Response::envelope(poemJson(false)));
        DailyPoemCubit cubit(std::make_shared<SoulRepositoryImpl>());
        // An empty avatar code ends without a request. It must not use up the fetch of this run
        // either, as the next call shows by sending one.
        QVERIFY(poemtest::finish(cubit.fetchTodayPoem(QString())));
        QCOMPARE(m_fake->requests("POST", todayPath()).size(), 0);

        QVERIFY(poemtest::finish(cubit.fetchTodayPoem(QStringLiteral("A1"))));
        const auto sent = m_fake->requests("POST", todayPath());
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json().toObject().value(QStringLiteral("avatarCode")).toString(), QStringLiteral("A1"));
        QVERIFY(cubit.state().hasFetchedTodayPoem);
        QCOMPARE(cubit.state().dailyPoem->id, 42);
        QVERIFY(cubit.state().cardVisible());

        // A different avatar code makes no difference: after one success the count stays at 1.
        QVERIFY(poemtest::finish(cubit.fetchTodayPoem(QStringLiteral("A2"))));
        QCOMPARE(m_fake->requests("POST", todayPath()).size(), 1);
    }

    void failedFetchLeavesRetry_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<int>("code");
        // Two kinds of failure: an error code that arrives with a perfectly good poem, and a
        // success code with an object that holds none.
        QTest::newRow("service error") << poemJson(false) << 500;
        QTest::newRow("empty poem object") << QJsonObject() << 0;
    }
    void failedFetchLeavesRetry()
    {
        QFETCH(QJsonObject, data);
        QFETCH(int, code);
        m_fake->route("POST", todayPath(), Response::envelope(data, code));
        DailyPoemCubit cubit(std::make_shared<SoulRepositoryImpl>());
        QSignalSpy changed(&cubit, &StateHolder::changed);
        QVERIFY(poemtest::finish(cubit.fetchTodayPoem(QStringLiteral("A1"))));
        // A failed fetch is silent. No state change is signalled, so listeners see nothing happen.
        QCOMPARE(changed.size(), 0);

        // From here on the same path answers with a poem. The log is not cleared, so the 2 below
        // counts the failed request and the successful one.
        m_fake->route("POST", todayPath(), Response::envelope(poemJson(false)));
        QVERIFY(poemtest::finish(cubit.fetchTodayPoem(QStringLiteral("A1"))));
        QCOMPARE(m_fake->requests("POST", todayPath()).size(), 2);
        QVERIFY(cubit.state().cardVisible());
    }

    void cardVisibility_data()
    {
        QTest::addColumn<bool>("clicked");
        QTest::addColumn<QJsonValue>("imageUrl");
        // "shown" is the flag alone and follows whether the poem was seen; "visible" also needs an
        // address. An empty address counts as present and gives the grey card, while a missing or
        // null one leaves shown true but visible false.
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("visible");
        QTest::newRow("unseen with picture") << false << QJsonValue(QStringLiteral("/p.png")) << true << true;
        QTest::newRow("already seen") << true << QJsonValue(QStringLiteral("/p.png")) << false << false;
        QTest::newRow("empty address: grey card") << false << QJsonValue(QString()) << true << true;
        QTest::newRow("missing address") << false << QJsonValue(QJsonValue::Undefined) << true << false;
        QTest::newRow("null address") << false << QJsonValue(QJsonValue::Null) << true << false;
    }
    void cardVisibility()
    {
        QFETCH(bool, clicked);
        QFETCH(QJsonValue, imageUrl);
        QFETCH(bool, shown);
        QFETCH(bool, visible);
        m_fake->route("POST", todayPath(), Response::envelope(poemJson(clicked, imageUrl)));
        DailyPoemCubit cubit(std::make_shared<SoulRepositoryImpl>());
        QVERIFY(poemtest::finish(cubit.fetchTodayPoem(QStringLiteral("A1"))));
        QVERIFY(cubit.state().dailyPoem.has_value());
        QCOMPARE(cubit.state().showDailyPoem, shown);
        QCOMPARE(cubit.state().cardVisible(), visible);
    }

    // The card stays until the seen report has been answered, also when it failed.
    void closeAwaitsTheReport_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("accepted") << 0;
        QTest::newRow("refused") << 500;
    }
    void closeAwaitsTheReport()
    {
        QFETCH(int, code);
        m_fake->route("POST", todayPath(), Response::envelope(poemJson(false)));
        Response slow = Response::envelope(QJsonValue::Null, code);
        // The delay leaves a gap between the request arriving and its answer, in which the card
        // must still be there.
        slow.delayMs = 300;
        m_fake->route("POST", clickPath(), slow);
        DailyPoemCubit cubit(std::make_shared<SoulRepositoryImpl>());
        QVERIFY(poemtest::finish(cubit.fetchTodayPoem(QStringLiteral("A1"))));

        // Uses start() and not finish(), because the test has to look at the state while the close
        // is still waiting.
        auto done = poemtest::start(cubit.closeDailyPoem());
        QVERIFY(QTest::qWaitFor([&] { return m_fake->requests("POST", clickPath()).size() == 1; }));
        // The service has the request but has not answered yet, so the task is unfinished and the
        // card is still up.
        QVERIFY(!*done);
        QVERIFY(cubit.state().cardVisible());
        QVERIFY(QTest::qWaitFor([&] { return *done; }));

        const QJsonObject body = m_fake->requests("POST", clickPath()).first().json().toObject();
        // toInteger() gives 0 for a JSON string or bool, so these two checks also require that
        // both values are sent as numbers: 42, and 1 rather than true.
        QCOMPARE(body.value(QStringLiteral("id")).toInteger(), 42);
        QCOMPARE(body.value(QStringLiteral("isClicked")).toInteger(), 1);
        QVERIFY(!cubit.state().showDailyPoem);
        // The poem held in the state is marked as seen with its text kept, and this happens for
        // the refused report too.
        QVERIFY(cubit.state().dailyPoem->isClicked);
        QCOMPARE(cubit.state().dailyPoem->poem, QStringLiteral("远方的路"));
        QVERIFY(!cubit.state().cardVisible());

        // Seen now: a second close reports nothing.
        QVERIFY(poemtest::finish(cubit.closeDailyPoem()));
        QCOMPARE(m_fake->requests("POST", clickPath()).size(), 1);
    }

    void closingASeenPoemSendsNothing()
    {
        m_fake->route("POST", todayPath(), Response::envelope(poemJson(true)));
        DailyPoemCubit cubit(std::make_shared<SoulRepositoryImpl>());
        QVERIFY(poemtest::finish(cubit.closeDailyPoem()));  // no poem yet
        QVERIFY(poemtest::finish(cubit.fetchTodayPoem(QStringLiteral("A1"))));
        QVERIFY(poemtest::finish(cubit.closeDailyPoem()));
        // Covers both closes above: the one without a poem and the one with a poem that had
        // already been seen.
        QCOMPARE(m_fake->requests("POST", clickPath()).size(), 0);
        QVERIFY(!cubit.state().showDailyPoem);
    }

    void cardLooks()
    {
        int closes = 0;
        DailyPoemWidget grey(QString(), QStringLiteral("远方的路"), [&] { ++closes; });
        grey.resize(390, 844);
        grey.show();
        // An empty address gives the grey look, which has no picture and no poem label but still
        // has a working close button.
        QVERIFY(!grey.hasPicture());
        QVERIFY(!grey.findChild<QLabel *>(QStringLiteral("poemText")));
        // A 44 pixel square, 16 from the top and 16 from the right edge: x is 390 - 16 - 44 = 330.
        QCOMPARE(grey.closeButton()->geometry(), QRect(390 - 16 - 44, 16, 44, 44));
        QTest::mouseClick(grey.closeButton(), Qt::LeftButton);
        QCOMPARE(closes, 1);

        DailyPoemWidget full(QStringLiteral("http://127.0.0.1:1/p.png"), QStringLiteral("远方的路"), {});
        full.resize(390, 844);
        full.setTopInset(47);
        full.show();
        // True before any picture could have arrived, so this depends on the address being there
        // and not on a finished download.
        QVERIFY(full.hasPicture());
        auto *text = full.findChild<QLabel *>(QStringLiteral("poemText"));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("远方的路"));
        // The top inset is added to the normal margin: 47 + 16 = 63.
        QCOMPARE(full.closeButton()->y(), 47 + 16);
        const QWidget *block = text->parentWidget();
        QCOMPARE(block->width(), 275);
        // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge. The
        // block ends at 744, which is 100 above the lower edge.
        QCOMPARE(block->geometry().bottom() + 1, 844 - 100);
        QTest::mouseClick(full.closeButton(), Qt::LeftButton);  // no action given: nothing happens
    }

private:
    std::unique_ptr<fakeservice::FakeService> m_fake;
};

int runPoemTests(int argc, char **argv)
{
    PoemTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "poem_test.moc"
