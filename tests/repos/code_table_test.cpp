/*
 * Checks how code tables are fetched from the service and how the "fs_type" table is kept in a
 * cache for one day. served() asks a repository that talks to the fake service, and cached() asks
 * the cache repository; both turn the result into one line of text. The link between them is the
 * static storage and cache state, which init() points at an empty directory, together with a clock
 * that the test sets by hand.
 */
#include "app/core/services/cache_service.h"
#include "app/core/storage/secret_store.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_paths.h"
#include "app/core/utils/clock.h"
#include "app/data/repositories/cache_code_table_repository.h"
#include "app/data/repositories/code_table_repository.h"
#include "tests/network/net_support.h"
#include "tests/repos/repos_tests.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace app;
using namespace nettest;
using fakeservice::FakeService;
using fakeservice::Response;

namespace {

// Gives a task without a result the value true, so that a test can check through run() that it
// finished and did not throw.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

constexpr qint64 kWritten = 1767225600000;  // the pinned clock when the list is stored
constexpr qint64 kDay = 86400000;

QString described(const Result<QList<CodeTableRespVO>> &r)
{
    if (r.isFailure())
        return QStringLiteral("fail %1 %2").arg(r.error().code).arg(r.error().message);
    QStringList entries;
    // Each entry becomes value:sort, with "?" or -1 for what is absent.
    for (const CodeTableRespVO &e : r.data())
        entries << e.value.value_or("?") + QLatin1Char(':') + QString::number(e.sort.value_or(-1));
    return QStringLiteral("ok ") + entries.join(QLatin1Char(','));
}

}  // namespace

class CodeTableTest : public QObject {
    Q_OBJECT
private:
    FakeService service;
    std::unique_ptr<QTemporaryDir> dir;
    qint64 now = kWritten;

    QString cached() { return described(*run(CacheCodeTableRepository::getV2CodeTablesByCode()).value); }
    QString served(const QString &code)
    {
        // A new repository for each call, so a list found later by cached() cannot come from this
        // object.
        CodeTableRepositoryImpl tables(std::make_shared<HttpClient>(apiBase(service)));
        return described(*run(tables.getV2CodeTablesByCode(code)).value);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(service.start()); }

    void init()
    {
        service.clearRoutes();
        dir = std::make_unique<QTemporaryDir>();
        StoragePaths::setDataDir(dir->path());
        StorageFactory::setSecretStore(std::make_shared<MemorySecretStore>());
        // Reset after the new directory and secret store are set, so that nothing opened for an
        // earlier test is used again.
        StorageFactory::reset();
        CacheService::reset();
        now = kWritten;
        // Reads the member at each call, so assigning now moves the time. cleanup() must remove
        // the source, as it captures this object.
        Clock::setSource([this] { return now; });
    }

    void cleanup() { Clock::setSource({}); }

    // The service's list lands in the cache with its sort position; its age decides.
    void fsTypeIsCachedForOneDay()
    {
        QCOMPARE(cached(), QStringLiteral("fail 404 缓存已过期"));
        // With both fields present sortOrder wins, giving life:3. The second entry has only sort
        // and gives travel:5.
        const QJsonArray list{QJsonObject{{"id", 1}, {"value", "life"}, {"sortOrder", 3}, {"sort", 5}},
                              QJsonObject{{"id", 2}, {"value", "travel"}, {"sort", 5}}};
        service.route("GET", "/api/v2/code-table/list/by-code?code=fs_type", Response::envelope(list));
        QCOMPARE(served("fs_type"), QStringLiteral("ok life:3,travel:5"));
        // Polled, because the answer may be returned before the cache entry is written.
        QTRY_COMPARE(cached(), QStringLiteral("ok life:3,travel:5"));

        // An age of exactly one day still counts as fresh; one millisecond more does not.
        now = kWritten + kDay;
        QCOMPARE(cached(), QStringLiteral("ok life:3,travel:5"));
        now = kWritten + kDay + 1;
        QCOMPARE(cached(), QStringLiteral("fail 404 缓存已过期"));

        // A failed read leaves the entry as it was.
        now = kWritten;
        service.route("GET", "/api/v2/code-table/list/by-code?code=fs_type", Response::envelope(QJsonArray{QJsonObject{{"name", 1}}}));
        QVERIFY(served("fs_type").startsWith(QStringLiteral("fail -1 数据解析失败: ")));
        // Leaves time for a write that should not happen, which would otherwise slip past the
        // check below.
        QTest::qWait(50);
        QCOMPARE(cached(), QStringLiteral("ok life:3,travel:5"));

        // An empty list is a list too.
        service.route("GET", "/api/v2/code-table/list/by-code?code=fs_type", Response::envelope(QJsonArray{}));
        QCOMPARE(served("fs_type"), QStringLiteral("ok "));
        QTRY_COMPARE(cached(), QStringLiteral("ok "));
    }

    void otherTablesAreNotCached()
    {
        service.route("GET", "/api/v2/code-table/list/by-code", Response::envelope(QJsonArray{QJsonObject{{"value", "x"}}}));
        QCOMPARE(served("other"), QStringLiteral("ok x:-1"));
        QCOMPARE(service.requests().constLast().query.queryItemValue("code"), QStringLiteral("other"));
        QTest::qWait(50);
        QCOMPARE(cached(), QStringLiteral("fail 404 缓存已过期"));
    }

    void unreadableEntries()
    {
        QVERIFY(run(finished(CacheService::setJsonList(CacheCodeTableRepository::homeCategoriesKey,
                                                       QJsonArray{QJsonObject{{"value", "a"}}, 7}))).value);
        // The 7 is no record, and it spoils the whole list, not just its own place.
        const QString broken = cached();
        QVERIFY2(broken.startsWith(QStringLiteral("fail 500 缓存数据解析失败: ")), qPrintable(broken));

        // A stored value that is not a list reads as no list.
        QVERIFY(run(finished(CacheService::setJson(CacheCodeTableRepository::homeCategoriesKey, QJsonObject{}))).value);
        QCOMPARE(cached(), QStringLiteral("fail 404 缓存中无分类数据"));
    }
};

QObject *makeCodeTableTest() { return new CodeTableTest; }

#include "code_table_test.moc"
