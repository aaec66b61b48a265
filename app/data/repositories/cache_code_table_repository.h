#pragma once
// The avatar categories ("fs_type") as last read from the service, kept one day in the
// expiring cache so the explore page can show them before asking. Sends no request.
// Misses answer 404 ("缓存已过期" when too old or never written, "缓存中无分类数据"
// when the list is gone), an unreadable entry 500.
#include "app/data/entity/code_table_entity.h"
#include "app/data/repositories/base_repository.h"

#include <QList>
#include <QString>

#include <chrono>

namespace app {

class CacheCodeTableRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    static inline const QString homeCategoriesKey = QStringLiteral("home:categories:fs_type");
    // An entry exactly this old is still fresh.
    static constexpr std::chrono::seconds maxAge{86400};

    // The entries in the order given, then the write time; a failure of the store ends it with its error.
    static QCoro::Task<> cacheHomeCategories(QList<CodeTableRespVO> categories);
    static QCoro::Task<Result<QList<CodeTableRespVO>>> getV2CodeTablesByCode();
};

}  // namespace app
