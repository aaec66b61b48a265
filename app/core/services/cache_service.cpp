/*
 * Keeps JSON values in a file-backed store, each with the time it was written. Reads and writes
 * share one storage object, opened by whichever operation comes first and held until reset.
 * Reading a value does not look at its age; isExpired judges that separately and counts a missing
 * time or a failure as expired.
 */
#include "app/core/services/cache_service.h"

#include "app/core/storage/file_kv_storage.h"
#include "app/core/storage/storage_paths.h"
#include "app/core/utils/clock.h"

#include <QDir>

#include <memory>

namespace app {

namespace {

std::shared_ptr<FileKVStorage> &box()
{
    static std::shared_ptr<FileKVStorage> instance;
    return instance;
}

// Opens the box on first use; a failure leaves nothing behind, so the next
// operation tries again.
QCoro::Task<std::shared_ptr<FileKVStorage>> ensureOpen()
{
    if (!box()) {
        const QString dir = StoragePaths::dataDir();
        if (!QDir().mkpath(dir))
            throw StorageError(QStringLiteral("[CacheService] cannot create %1").arg(dir).toStdString());
        auto storage = std::make_shared<FileKVStorage>(dir);
        co_await storage->init();
        // Another operation may have opened the box while this one was suspended in init. The
        // first storage stays and this one is dropped, so callers share a single instance.
        if (!box())
            box() = storage;
    }
    co_return box();
}

QString cacheKey(const QString &key)
{
    return QStringLiteral("cache:") + key;
}

QString timestampKey(const QString &key)
{
    return QStringLiteral("timestamp:") + key;
}

QCoro::Task<> store(QString key, QJsonValue value)
{
    const auto storage = co_await ensureOpen();
    // The time is written only once the value has been stored. If that second write fails, the new
    // value stays beside the old time, or none, and the caller gets the exception.
    if (!co_await storage->putJson(cacheKey(key), value) || !co_await storage->setInt(timestampKey(key), Clock::nowMs()))
        throw StorageError(QStringLiteral("[CacheService] cannot write \"%1\"").arg(key).toStdString());
}

}  // namespace

QCoro::Task<> CacheService::setJson(QString key, QJsonObject value)
{
    return store(std::move(key), std::move(value));
}

QCoro::Task<> CacheService::setJsonList(QString key, QJsonArray list)
{
    return store(std::move(key), std::move(list));
}

QCoro::Task<std::optional<QJsonObject>> CacheService::getJson(QString key)
{
    const auto storage = co_await ensureOpen();
    co_return storage->getJson(cacheKey(key));
}

QCoro::Task<std::optional<QJsonArray>> CacheService::getJsonList(QString key)
{
    const auto storage = co_await ensureOpen();
    co_return storage->getJsonList(cacheKey(key));
}

QCoro::Task<bool> CacheService::isExpired(QString key, std::chrono::milliseconds maxAge)
{
    try {
        const auto storage = co_await ensureOpen();
        const std::optional<qint64> timestamp = storage->getInt(timestampKey(key));
        if (!timestamp)
            co_return true;
        // An entry exactly at the limit is still fresh: with a maxAge of 1000, an age of 1000
        // gives false and 1001 gives true.
        co_return Clock::nowMs() - *timestamp > maxAge.count();
    } catch (...) {
        co_return true;
    }
}

QCoro::Task<> CacheService::remove(QString key)
{
    const auto storage = co_await ensureOpen();
    co_await storage->remove(cacheKey(key));
    co_await storage->remove(timestampKey(key));
}

void CacheService::reset()
{
    // Operations already running hold their own shared pointer and finish on the old storage.
    box().reset();
}

}  // namespace app
