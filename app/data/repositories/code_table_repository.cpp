/*
 * Fetches a code table and parses its entries in the order received. For one particular code the
 * parser also starts a cache write as a side effect, and the caller gets its list whatever becomes
 * of that write.
 */
#include "app/data/repositories/code_table_repository.h"
#include "app/core/utils/trace_log.h"

#include "app/data/repositories/cache_code_table_repository.h"

#include <QDebug>

namespace app {

namespace {

QString fsType() { return QStringLiteral("fs_type"); }

// Starts the cache write and lets it run on its own; its failure changes nothing.
void cacheCategories(QList<CodeTableRespVO> categories)
{
    // The list is a parameter, not a capture, so it lives in the coroutine frame; the lambda
    // object itself is gone once this statement ends, while the write may still be running.
    [](QList<CodeTableRespVO> list) -> QCoro::Task<> {
        try {
            co_await CacheCodeTableRepository::cacheHomeCategories(std::move(list));
        } catch (const std::exception &e) {
            qCDebug(app::lcTrace).noquote() << "[CodeTableRepository] cache write failed:" << e.what();
        }
    }(std::move(categories));
}

}  // namespace

QCoro::Task<Result<QList<CodeTableRespVO>>> CodeTableRepositoryImpl::getV2CodeTablesByCode(QString code)
{
    const bool cached = code == fsType();
    return handleResponse<QList<CodeTableRespVO>>(
        QStringLiteral("/code-table/list/by-code"),
        [cached](const QJsonValue &data) {
            QList<CodeTableRespVO> out;
            for (const QJsonValue &item : json::asArray(data))
                out.append(CodeTableRespVO::fromJson(json::asObject(item)));
            // Reached only after every entry has parsed, so a partial list is never cached.
            if (cached)
                cacheCategories(out);
            return out;
        },
        {.queryParameters = {{QStringLiteral("code"), code}}});
}

}  // namespace app
