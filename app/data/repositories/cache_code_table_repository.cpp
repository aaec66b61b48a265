/*
 * Keeps the home categories as one JSON array under a single key and rebuilds the typed list on
 * reading. A read checks the age first, then fetches the array, then converts it, and each stage
 * has its own failure.
 */
#include "app/data/repositories/cache_code_table_repository.h"

#include "app/core/services/cache_service.h"

#include <QJsonArray>

namespace app {

namespace {

Failure expired() { return Failure(404, QStringLiteral("缓存已过期")); }
Failure missing() { return Failure(404, QStringLiteral("缓存中无分类数据")); }

// All or nothing: if the second of three entries throws, the whole read is a 500 and the first is
// dropped. An empty array succeeds with an empty list.
Result<QList<CodeTableRespVO>> readCategories(const QJsonArray &stored)
{
    try {
        QList<CodeTableRespVO> out;
        for (const QJsonValue &item : stored)
            out.append(CodeTableRespVO::fromJson(json::asObject(item)));
        return Success<QList<CodeTableRespVO>>{out};
    } catch (...) {
        return Failure(500, QStringLiteral("缓存数据解析失败: ") + errorText(std::current_exception()));
    }
}

}  // namespace

QCoro::Task<> CacheCodeTableRepository::cacheHomeCategories(QList<CodeTableRespVO> categories)
{
    QJsonArray list;
    for (const CodeTableRespVO &entry : categories)
        list.append(entry.toJson());
    co_await CacheService::setJsonList(homeCategoriesKey, std::move(list));
}

QCoro::Task<Result<QList<CodeTableRespVO>>> CacheCodeTableRepository::getV2CodeTablesByCode()
{
    if (co_await CacheService::isExpired(homeCategoriesKey, maxAge))
        co_return expired();
    std::optional<QJsonArray> stored;
    try {
        stored = co_await CacheService::getJsonList(homeCategoriesKey);
    } catch (...) {
        // A stored value that is not a list reads as no entry.
    }
    // Tests for an absent array, not an empty one; a getJsonList that threw also ends here.
    if (!stored)
        co_return missing();
    co_return readCategories(*stored);
}

}  // namespace app
